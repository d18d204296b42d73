#include "scanner/ui/services_finder.hpp"

#include "scanner/ui/result_grid.hpp"
#include "scanner/ui/services_dialog.hpp"
#include "services/service_list_file.hpp"
#include "services/service_probe.hpp"
#include "ui_kit/qt_text.hpp"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <unordered_set>

namespace vorlan {
namespace {

// The grid's labels that carry the services tooltip: No., Ping and TTL, which
// have none of their own.
constexpr int TipColumns[] = {0, 2, 5};
constexpr int IpColumn = 1;

} // namespace

// What the thread hands back: the hosts, and the list's problems.
struct ServicesFinder::Outcome {
    std::vector<HostServices> hosts;
    std::vector<std::string> problems;
    bool cancelled = false;
};

std::vector<std::string> ServicesTargets(const ScanResults& results, const std::string& selected) {
    std::vector<std::string> targets;
    for (const HostRecord& r : results)
        if (HostAnswered(r) && r.texts.ip == selected) return {selected};
    std::unordered_set<std::string> taken;
    for (const HostRecord& r : results)
        if (HostAnswered(r) && taken.insert(r.texts.ip).second) targets.push_back(r.texts.ip);
    return targets;
}

ServicesFinder::ServicesFinder(QWidget* window, ResultGrid* grid, MessageBoxes prompts)
    : QObject(window), window_(window), grid_(grid), prompts_(std::move(prompts)) {
    for (int row = 0; row < TableRows; ++row)
        for (int column : TipColumns) grid_->rowLabel(column, row)->installEventFilter(this);
}

ServicesFinder::~ServicesFinder() {
    cancel();
    join();
}

QAction* ServicesFinder::showAction(QObject* parent, const std::string& address) {
    auto* action = new QAction("Show Services", parent);
    action->setObjectName("mnuShowServices");
    action->setEnabled(!running() && servicesOf(address));
    connect(action, &QAction::triggered, this, [this, address] { show(address); });
    return action;
}

void ServicesFinder::show(const std::string& address) {
    const HostServices* host = servicesOf(address);
    if (!host || running()) return;
    if (!dialog_) makeDialog();
    dialog_->showResults({*host}, false);
    dialog_->show();
    dialog_->raise();
}

void ServicesFinder::makeDialog() {
    dialog_ = new ServicesDialog(window_);
    connect(dialog_, &ServicesDialog::cancelRequested, this, &ServicesFinder::cancel);
}

bool ServicesFinder::find(std::vector<std::string> addresses) {
    if (running() || addresses.empty()) return false;
    join();
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        prompts_.error(window_, "Cannot find services: no pipe for the probe's stop.");
        return false;
    }
    if (!dialog_) makeDialog();
    ended_ = false;
    // The list is read on the thread too: its file is the user's, on any disk.
    dialog_->showRunning(addresses.size(), 0);
    dialog_->show();
    dialog_->raise();
    const int stop = stopPipe_[0];
    thread_ = std::thread([this, stop, addresses = std::move(addresses)] {
        auto outcome = std::make_shared<Outcome>();
        ServiceListFile list = LoadServiceList();
        outcome->problems = std::move(list.problems);
        QMetaObject::invokeMethod(
            this,
            [this, hosts = addresses.size(), ports = list.ports.size()] {
                if (dialog_ && !ended_) dialog_->showRunning(hosts, ports);
            },
            Qt::QueuedConnection);
        outcome->hosts = ProbeServices(addresses, list.ports, stop);
        pollfd stopped{stop, POLLIN, 0};
        outcome->cancelled = ::poll(&stopped, 1, 0) > 0;
        // Queued to this object: dropped by Qt if the finder is gone by then,
        // which the destructor's join keeps from happening before this returns.
        QMetaObject::invokeMethod(
            this, [this, outcome] { ended(outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void ServicesFinder::cancel() {
    if (stopPipe_[1] >= 0 && running()) {
        const char byte = 1;
        (void)!::write(stopPipe_[1], &byte, 1);
    }
}

void ServicesFinder::join() {
    if (thread_.joinable()) thread_.join();
    for (int& fd : stopPipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void ServicesFinder::ended(const std::shared_ptr<Outcome>& outcome) {
    ended_ = true;
    join();
    for (const HostServices& host : outcome->hosts) found_[host.address] = host;
    if (dialog_) dialog_->showResults(outcome->hosts, outcome->cancelled);
    if (!outcome->problems.empty()) {
        QString text = "The service list has problems; the other ports were tried:";
        for (const std::string& problem : outcome->problems) text += "\n" + ToQString(problem);
        prompts_.notice(window_, text);
    }
    Q_EMIT finished();
}

ServicesDialog* ServicesFinder::dialog() const { return dialog_; }

const HostServices* ServicesFinder::servicesOf(const std::string& address) const {
    const auto at = found_.find(address);
    return at == found_.end() ? nullptr : &at->second;
}

QString ServicesFinder::tooltipOf(const std::string& address) const {
    const HostServices* host = servicesOf(address);
    if (!host) return {};
    QString tip = ToQString("Services of " + address + ":");
    for (const FoundService& s : host->open) tip += "\n" + ToQString(ServiceText(s));
    if (host->open.empty()) tip += host->unfinished > 0 ? " not finished" : " no open port";
    return tip;
}

bool ServicesFinder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
    for (int row = 0; row < TableRows; ++row)
        for (int column : TipColumns) {
            QLabel* label = grid_->rowLabel(column, row);
            if (label != watched) continue;
            const QString tip = tooltipOf(ToStdString(grid_->rowLabel(IpColumn, row)->text()));
            if (tip.isEmpty()) return false;
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), LiteralText(tip), label);
            return true;
        }
    return false;
}

} // namespace vorlan
