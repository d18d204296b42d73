#include "scanner/ui/row_menu.hpp"

#include "console/piped_child.hpp"
#include "console/ui/child_reaper.hpp"
#include "history/history_store.hpp"
#include "ui_kit/qt_text.hpp"
#include "wake/wake_sender.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSocketNotifier>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/wait.h>

namespace vorlan {
namespace {

void CopyText(const std::string& text) { QGuiApplication::clipboard()->setText(ToQString(text)); }

// The user's history, read on the window thread: a copy that holds the write lock
// does not keep readers of a WAL database waiting, and should it, the menu goes
// on without the history's hardware address rather than wait.
std::optional<HardwareAddress> HistoryHardware(const IpAddress& address) {
    static const std::atomic<bool> noWait{true};
    std::string ignored;
    return KnownHardwareIn(HistoryPath(), address, ignored, &noWait);
}

} // namespace

RowMenu::RowMenu(QWidget* window, RowMenuOptions options)
    : QObject(window), window_(window), options_(std::move(options)) {
    if (!options_.starter) options_.starter = StartProgramInSession;
    if (!options_.historyHardware) options_.historyHardware = HistoryHardware;
    if (!options_.wake) options_.wake = SendWakePacket;
    addBuiltInEntries();
}

RowMenu::~RowMenu() = default;

void RowMenu::addBuiltInEntries() {
    using S = RowMenuSection;
    if (options_.pingInMonitor)
        entries_.push_back({"Ping in Monitor", "mnuRowPing", S::Open, [](const RowTarget&) { return true; },
                            [this](const RowTarget& t) { options_.pingInMonitor(t.address.text()); }});
    // One entry per web address, each naming its address; a row offers at most
    // this many.
    constexpr size_t MaxWebEntries = 8;
    for (size_t i = 0; i < MaxWebEntries; ++i) {
        auto webAddress = [i](const RowTarget& t) -> std::optional<std::string> {
            const std::vector<std::string> all = WebAddresses(t.address, t.webPorts);
            if (!HostAnswered(t.record) || i >= all.size()) return std::nullopt;
            return all[i];
        };
        entries_.push_back(
            {.text = "Open in Browser",
             .objectName = "mnuRowBrowser" + QString::number(i),
             .section = S::Open,
             .applies = [webAddress](const RowTarget& t) { return webAddress(t).has_value(); },
             .run = [this, webAddress](const RowTarget& t) { openAddress(*webAddress(t)); },
             .textOf =
                 [webAddress](const RowTarget& t) { return "Open in Browser (" + ToQString(*webAddress(t)) + ")"; }});
    }
    entries_.push_back({"Connect with SSH", "mnuRowSsh", S::Open,
                        [](const RowTarget& t) { return HostAnswered(t.record); },
                        [this](const RowTarget& t) { connectWithSsh(t); }});
    entries_.push_back({"Open File Shares", "mnuRowShares", S::Open,
                        [](const RowTarget& t) { return HostAnswered(t.record); },
                        [this](const RowTarget& t) { openAddress(ShareAddress(t.address)); }});
    entries_.push_back({"Copy Address", "mnuRowCopyAddress", S::Copy, [](const RowTarget&) { return true; },
                        [](const RowTarget& t) { CopyText(t.address.text()); }});
    entries_.push_back({"Copy Name", "mnuRowCopyName", S::Copy,
                        [](const RowTarget& t) { return !t.record.name.empty(); },
                        [](const RowTarget& t) { CopyText(t.record.name); }});
    entries_.push_back({"Copy Hardware Address", "mnuRowCopyHardware", S::Copy,
                        [](const RowTarget& t) { return t.hardware.has_value(); },
                        [](const RowTarget& t) { CopyText(t.hardware->text()); }});
    entries_.push_back({"Wake Up", "mnuRowWake", S::Host, [](const RowTarget& t) { return t.hardware.has_value(); },
                        [this](const RowTarget& t) { wakeUp(t); }});
}

void RowMenu::addEntry(RowMenuEntry entry) {
    // After the last entry of its section (stable: sections keep their order).
    const auto after = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const RowMenuEntry& e) { return e.section > entry.section; });
    entries_.insert(after, std::move(entry));
}

std::optional<RowTarget> RowMenu::targetOf(const HostRecord& record) const {
    const std::optional<IpAddress> address = RowAddress(record);
    if (!address || !address->isV4()) return std::nullopt;
    RowTarget target{record, *address, KnownHardware(record), {}};
    if (!target.hardware) target.hardware = options_.historyHardware(*address);
    if (options_.webPorts) target.webPorts = options_.webPorts(record);
    return target;
}

std::vector<const RowMenuEntry*> RowMenu::entriesFor(const RowTarget& target) const {
    std::vector<const RowMenuEntry*> applying;
    for (const RowMenuEntry& entry : entries_)
        if (entry.applies(target)) applying.push_back(&entry);
    return applying;
}

QMenu* RowMenu::popup(const HostRecord& record, QPoint globalPos) {
    const std::optional<RowTarget> target = targetOf(record);
    if (!target) return nullptr;
    const std::vector<const RowMenuEntry*> applying = entriesFor(*target);
    if (applying.empty()) return nullptr;
    auto* menu = new QMenu(window_);
    menu->setObjectName("mnuRow");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::optional<RowMenuSection> section;
    for (const RowMenuEntry* entry : applying) {
        if (section && *section != entry->section) menu->addSeparator();
        section = entry->section;
        const QString text = entry->textOf ? entry->textOf(*target) : entry->text;
        QAction* action = menu->addAction(text);
        action->setObjectName(entry->objectName);
        // Queued, on copies of the entry's handler and of the target: the menu is
        // gone by then, and a handler that yields (the monitor's Ping) runs
        // outside the menu's own code.
        connect(
            action, &QAction::triggered, this, [run = entry->run, t = *target] { run(t); }, Qt::QueuedConnection);
    }
    menu->popup(globalPos);
    return menu;
}

void RowMenu::startHandler(const QString& what, const std::string& program, const std::vector<std::string>& arguments,
                           const QString& hint, std::function<void(int exitStatus)> ended) {
    const std::string path = FindProgram(program, false);
    if (path.empty()) {
        options_.prompts.error(window_, "Cannot " + what + ": " + ToQString(program) + " was not found.", hint);
        return;
    }
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    StartedChild child;
    if (const int error = options_.starter({path, argv}, child); error != 0) {
        options_.prompts.error(window_, "Cannot " + what + ": " + ToQString(path) + " did not start.",
                               ToQString(std::strerror(error)));
        return;
    }
    watchHandler(std::move(child), std::move(ended));
}

void RowMenu::watchHandler(StartedChild child, std::function<void(int exitStatus)> ended) {
    if (child.pid <= 0) return;
    if (!child.pidfd) {
        ReapWhenEnded(std::move(child));
        return;
    }
    // The pidfd turns readable once the handler has ended; it stays this process's
    // child (a zombie) until reaped here, so its process id names no other.
    auto pidfd = std::make_shared<UniqueFd>(std::move(child.pidfd));
    auto* notifier = new QSocketNotifier(pidfd->get(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [notifier, pidfd, pid = child.pid, ended] {
        int status = 0;
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == 0) return;
        notifier->setEnabled(false);
        notifier->deleteLater();
        if (reaped == pid && WIFEXITED(status) && ended) ended(WEXITSTATUS(status));
    });
}

void RowMenu::openAddress(const std::string& address) {
    const QString text = ToQString(address);
    startHandler("open " + text, "xdg-open", {address},
                 "Install xdg-utils, which opens addresses in the desktop's applications.", [this, text](int status) {
                     // 3: xdg-open found no application for the address's kind.
                     if (status == 3)
                         options_.prompts.error(window_, "No application opened " + text + ".",
                                                "The desktop has no application for such addresses.");
                     else if (status != 0)
                         options_.prompts.error(window_, "No application opened " + text + ".",
                                                "xdg-open ended with exit status " + QString::number(status) + ".");
                 });
}

void RowMenu::connectWithSsh(const RowTarget& target) {
    const QString what = "connect to " + ToQString(target.address.text()) + " with SSH";
    if (FindProgram("ssh", false).empty()) {
        options_.prompts.error(window_, "Cannot " + what + ": ssh was not found.",
                               "Install openssh-client, which provides it.");
        return;
    }
    // The first terminal found; none: told with the name of the last one tried.
    const std::vector<std::string> candidates = TerminalCandidates(std::getenv("TERMINAL"));
    std::string terminal = candidates.back();
    for (const std::string& candidate : candidates)
        if (!FindProgram(candidate, false).empty()) {
            terminal = candidate;
            break;
        }
    std::vector<std::string> arguments = TerminalArguments(terminal, {"ssh", target.address.text()});
    arguments.erase(arguments.begin());
    startHandler(what, terminal, arguments,
                 "Set TERMINAL to your terminal program, or install a terminal that provides x-terminal-emulator.");
}

void RowMenu::wakeUp(const RowTarget& target) {
    const WakeOutcome outcome = options_.wake(*target.hardware, target.address);
    const QString who = ToQString(target.hardware->text() + " (" + target.address.text() + ")");
    if (!outcome.error.empty())
        options_.prompts.error(window_, "Cannot wake " + who + ".", ToQString(outcome.error));
    else
        options_.prompts.information(window_, "Wake-up packet for " + who + " sent on " +
                                                  ToQString(SentOnText(outcome.sentOn)) + ".");
}

} // namespace vorlan
