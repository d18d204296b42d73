// The scanner window's life (load, activation, tabs, keyboard, quitting), the scan
// run (start, dispatch, refresh, finish, stop) and the table's refresh and filter.
#include "scanner/ui/form_ip_scan.hpp"

#include "addressbook/ui/address_book.hpp"
#include "addressbook/ui/form_add_ip.hpp"
#include "platform/link6.hpp"
#include "platform/neighbour.hpp"
#include "platform/netinfo.hpp"
#include "platform/spawn.hpp"
#include "probe/address.hpp"
#include "protocol/result_protocol.hpp"
#include "scanner/dispatch_plan.hpp"
#include "scanner/scan_range.hpp"
#include "scanner/ui/form_options.hpp"
#include "scanner/ui/link6_watch.hpp"
#include "scanner/ui/result_grid.hpp"
#include "scanner/ui/result_watch.hpp"
#include "scanner/ui/scan_export_commands.hpp"
#include "scanner/ui/scan_history.hpp"
#include "scanner/ui/services_finder.hpp"
#include "scanner/ui/worker_deploy.hpp"
#include "scanner/ui/worker_icmp.hpp"
#include "text/fields.hpp"
#include "ui_kit/qt_text.hpp"
#include "ui_kit/twips.hpp"
#include "ui_kit/yield.hpp"
#include "ui_kit/yield_counts.hpp"
#include "window_commands/ui/link_label.hpp"
#include "window_commands/ui/window_commands.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

static void InitScannerResources() { Q_INIT_RESOURCE(scanner); }

namespace vorlan {

namespace {

// A worker start that found the system out of processes is tried again after this
// pause, in which reports come in and ended workers are reaped.
constexpr int RetryStartMs = 20;
// At most this many addresses are asked for ahead of the dispatch: the kernel keeps
// some 1,024 neighbour entries (gc_thresh3) before it drops old ones.
constexpr int32_t ResolveAheadMax = 256;
// The window's rule for the end of a scan: the second refresh that finds its
// status line reading "OK" finishes it, as do the grace ticks after Stop.
constexpr FinishPolicy WindowFinish = FinishPolicy::SecondOkTick;

std::string Trimmed(const QString& text) { return TrimBlanks(ToStdString(text)); }

// The web servers among a host's services found: a port that answered HTTP, or
// that the list names for it; over TLS where it gave a certificate or is https.
std::vector<WebPort> WebPortsOf(const HostServices* found) {
    std::vector<WebPort> ports;
    if (!found) return ports;
    for (const FoundService& service : found->open) {
        const bool tls = !service.certificate.empty() || service.name.find("https") != std::string::npos;
        if (tls || !service.title.empty() || !service.server.empty() || service.name.find("http") != std::string::npos)
            ports.push_back({service.port, tls});
    }
    return ports;
}

} // namespace

FormIPScan::FormIPScan(QWidget* monitor, Options options)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      monitor_(monitor), starter_(std::move(options.starter)), prompts_(std::move(options.prompts)),
      route_(options.route), state_(options.state), echoHelperPath_(std::move(options.echoHelperPath)),
      askDeviceName_(std::move(options.askDeviceName)) {
    InitScannerResources();
    if (!starter_) starter_ = StartProgram;
    if (!askDeviceName_) askDeviceName_ = AskDeviceNameInDialog;
    setObjectName("FormIPScan");
    setWindowTitle(" IP Scanner");
    history_ = std::make_unique<ScanHistory>(this, prompts_);
    options.rowMenu.prompts = prompts_;
    if (!options.rowMenu.webPorts)
        options.rowMenu.webPorts = [this](const HostRecord& record) {
            return WebPortsOf(services_ ? services_->servicesOf(record.texts.ip) : nullptr);
        };
    rowMenu_ = new RowMenu(this, std::move(options.rowMenu));
    rowMenu_->addEntry({"Name This Device\u2026", "mnuNameDevice", RowMenuSection::Host,
                        [](const RowTarget& target) { return target.hardware.has_value(); },
                        [this](const RowTarget& target) {
                            NameThisDevice(this, *history_, target.hardware->text(), askDeviceName_, prompts_);
                        }});
    buildControls();
    // After the table: the notices take their vendors from its list.
    repeat_ = new ScanRepeat(this, *history_, table_->vendors(),
                             {[this] { startCommand(); },
                              [this] { return startButton_->isEnabled() && !QApplication::activeModalWidget(); },
                              std::move(options.askScanRepeat), std::move(options.sendNotice)},
                             prompts_);
    buildMenus();
    connect(history_.get(), &ScanHistory::marksArrived, this, [this] {
        changesAction_->setEnabled(true);
        drawRows();
    });
    connect(history_.get(), &ScanHistory::labelsArrived, this, &FormIPScan::drawRows);
    // Find Services and what it found, from the row menu: the row's address when
    // it answered or is present, else every such row's.
    services_ = new ServicesFinder(this, table_, prompts_);
    rowMenu_->addEntry(
        {"Find Services", "mnuRowFindServices", RowMenuSection::Host,
         [this](const RowTarget& target) {
             return !services_->running() && !ServicesTargets(run_.intake().results, target.record.texts.ip).empty();
         },
         [this](const RowTarget& target) {
             services_->find(ServicesTargets(run_.intake().results, target.record.texts.ip));
         },
         [](const RowTarget& target) -> QString {
             return HostAnswered(target.record) ? "Find Services" : "Find Services of Every Answering Host";
         }});
    rowMenu_->addEntry({"Show Services", "mnuRowShowServices", RowMenuSection::Host,
                        [this](const RowTarget& target) { return services_->servicesOf(target.record.texts.ip); },
                        [this](const RowTarget& target) { services_->show(target.record.texts.ip); }});
    // The table's row menu, at the row under the pointer.
    book_ = new ScannerAddressBook(this, rangeList_, firstField_, lastField_, this);
    book_->setPrompts(prompts_);
    book_->connectCommands(addRangeButton_, deleteRangeButton_, addRangeAction_, deleteRangeAction_, copyFieldButton_);

    // Enter in the first field moves on to the second; a blank second field takes
    // the first one's address; Enter there starts the scan (not while disabled).
    connect(firstField_, &EntryField::enterPressed, this, [this] {
        lastField_->setFocus();
        lastField_->selectAll();
    });
    connect(lastField_, &EntryField::focusReceived, this, [this] {
        if (!Trimmed(lastField_->text()).empty()) return;
        lastField_->setText(ToQString(Trimmed(firstField_->text())));
        lastField_->end(false);
    });
    connect(lastField_, &EntryField::enterPressed, this, [this] {
        if (startButton_->isEnabled()) startButton_->click();
    });

    setFixedSize(Px(11940), Px(8055) + menuBar()->sizeHint().height());
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &FormIPScan::onFocusWindowChanged);
    load();
}

FormIPScan::~FormIPScan() {
    if (watch_) RemoveHook(watch_);
}

uint32_t FormIPScan::handle() const { return watch_ ? watch_->handle() : 0; }

bool FormIPScan::historyPending() const { return history_->pending(); }

void FormIPScan::load() {
    watch_ = InstallHook(this, [this](const ReceivedMessage& message) { receiveMessage(message); });
    table_->clearRows();
    book_->loadScannerList();
    // The machine's own /24 is offered.
    firstField_->setText(ToQString(NetworkBaseAddress(LocalAddress())));
    lastField_->setText(ToQString(BroadcastAddress(ToStdString(firstField_->text()))));
}

// Activation runs each time the window is shown (a tab switch) and when it takes
// over from another window of the program, not when the user comes back from
// another application.
void FormIPScan::onFocusWindowChanged(QWindow* window) {
    QWindow* previous = lastFocusWindow_;
    lastFocusWindow_ = window;
    if (!window || window != windowHandle() || !previous) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == previous && w != this &&
            QByteArray(w->metaObject()->className()).startsWith("vorlan::"))
            return activate();
}

void FormIPScan::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        QTimer::singleShot(0, this, [this] {
            if (isVisible()) activate();
        });
}

void FormIPScan::activate() {
    if (monitor_) move(monitor_->pos());
    setWindowTitle("Vorlan 3.06");
    lastFocus_ = firstField_->objectName();
    Q_EMIT activated();
}

void FormIPScan::placeAt(QPoint topLeft) { move(topLeft); }

void FormIPScan::receiveMessage(const ReceivedMessage& message) {
    if (const auto outstanding = ReceiveCopyData(message.kind, message.payload, message.byteCount, *route_, run_))
        linkLabel_->setText(QString::number(*outstanding));
}

void FormIPScan::switchToMonitor() {
    if (!monitor_) return;
    monitor_->show();
    monitor_->raise();
    monitor_->activateWindow();
    hide();
}

bool FormIPScan::eventFilter(QObject* watched, QEvent* event) {
    // The filter watches the two range fields and the range list, for Copy and Paste.
    if (event->type() == QEvent::FocusIn) lastFocus_ = watched->objectName();
    return QMainWindow::eventFilter(watched, event);
}

void FormIPScan::quit() { close(); }

void FormIPScan::closeEvent(QCloseEvent* event) {
    // The whole program ends: a dispatch in progress leaves at its next check, and
    // workers already running go on until they have reported.
    run_.requestStop();
    refreshTimer_->stop();
    graceTimer_->stop();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isWindow()) w->close();
    RemoveHook(watch_);
    event->accept();
    QCoreApplication::quit();
}

// ---------------------------------------------------------------- scan run

void FormIPScan::setScanButtonsEnabled(bool enabled) {
    startButton_->setEnabled(enabled);
    filterButton_->setEnabled(enabled);
}

void FormIPScan::startCommand() {
    try {
        // A worker file removed since start-up is put back, or into the next folder.
        DeployWorkerAgainIfGone(*state_);
        // Refusals come before anything changes, the address list included.
        if (!state_->workerProblem.empty()) {
            prompts_.warning(this, ToQString("Scans cannot start. " + state_->workerProblem));
            return;
        }
        // Without its endpoint the window would dispatch workers whose reports
        // never arrive, and only Stop would end the scan.
        if (!watch_ || !watch_->isOpen()) {
            prompts_.warning(this, ToQString(std::string("Scans cannot start. The scanner window cannot receive the "
                                                         "workers' reports: its message endpoint in ") +
                                             (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
                                                  ? "$XDG_RUNTIME_DIR/vorlan/"
                                                  : "/tmp/vorlan-" + std::to_string(::getuid()) + "/") +
                                             " could not be made."));
            return;
        }
        const std::string tooLarge =
            ScanRangeRefusal(ToStdString(firstField_->text()), ToStdString(lastField_->text()));
        if (!tooLarge.empty()) {
            prompts_.warning(this, ToQString(tooLarge));
            return;
        }

        run_.begin(ScanClock::now());
        history_->forget();
        changesAction_->setEnabled(false);
        setScanButtonsEnabled(false);
        route_->messageMode = MessageMode::Scan;
        table_->clearRows();
        table_->setScrollRange({0, 0});
        table_->setScrollValue(0);
        Yield(ScanResetYields);
        run_.settle();
        graceTimer_->stop();
        table_->clearCounters();
        refreshTimer_->start();

        std::string start, end;
        if (!addressIsValid(firstField_, start) || !addressIsValid(lastField_, end)) return;
        const std::optional<ScanBox> box = ScanBoxFrom(start, end);
        if (!box || BoxCount(*box) > MaxScanAddresses) // the texts changed since the first check
            throw std::runtime_error(ScanRangeRefusal(start, end));

        const std::string range = start + std::string(40, ' ') + end;
        book_->addScannerRange(ToQString(range));

        run_.reset(*box);
        scanBox_ = *box;
        // The all-nodes echo goes on beside the scan; its addresses join the rows'
        // tooltips when it is over.
        scanOver_ = false;
        link6_ = std::make_unique<Link6Watch>(BoxAddresses(*box), [this](std::vector<Link6Address> seen) {
            run_.takeLink6Addresses(std::move(seen));
            drawRows();
            noteLink6Hosts();
        });
        scanStarted_ = QDateTime::currentSecsSinceEpoch();
        linkLabel_->setText("Scanning ...");
        if (const std::string notice = WorkerIcmpNoticeOnce(*state_, echoHelperPath_); !notice.empty())
            prompts_.notice(this, ToQString(notice));
        dispatch();
    } catch (const std::exception& failure) {
        run_.dispatchAbandoned();
        prompts_.warning(this, ToQString(std::string(failure.what()) + " ()"));
    }
}

// An empty result or a host name is refused with the error box, and the window is
// ready for another start.
bool FormIPScan::addressIsValid(QLineEdit* field, std::string& normalised) {
    normalised = CheckAddress(ToStdString(field->text()));
    if (!normalised.empty() && normalised != HostNameMark) return true;
    setScanButtonsEnabled(true);
    refreshTimer_->stop();
    prompts_.error(this, ToQString(Trimmed(field->text()) + "  is an invalid IP address  "));
    return false;
}

// The addresses about a second of the dispatch ahead (by the pause's pace) that are
// on the local link get one datagram each, so the kernel resolves them all at once
// and each worker finds its address's neighbour entry answered or unanswered.
// Addresses beyond a router, and this machine's own, get nothing.
void FormIPScan::resolveAhead() {
    const int scanPause = state_->scanPause;
    const int32_t ahead = scanPause > 0 ? std::clamp(1000 / scanPause, 3, ResolveAheadMax) : ResolveAheadMax;
    ResolveOnLink(run_.addressesToResolve(ahead));
}

void FormIPScan::dispatch() {
    while (run_.dispatching()) {
        resolveAhead();
        if (const auto group = run_.workerHere()) {
            if (!startWorker(*group)) {
                // A stop during a retry leaves before the entry: its worker never
                // started, so it is not passed and its reports are not awaited.
                if (run_.stopRequested()) {
                    run_.dispatchStopped();
                    return;
                }
                // The failure box was shown. The scan ends with the addresses given
                // out before, as after a stop: it finishes once they are in, at once
                // when there are none.
                if (run_.workerStartFailed()) finish();
                return;
            }
            refreshStep();
        }
        // The pause blocks the window, as the pace of the dispatch asks.
        if (state_->scanPause > 0) QThread::msleep(static_cast<unsigned long>(state_->scanPause));
        Yield(DispatchEntryYields);
        run_.entryPassed();
        Yield(DispatchCountedYields);
        if (run_.stopRequested()) {
            run_.dispatchStopped();
            return;
        }
    }
    run_.dispatchEnded();
}

bool FormIPScan::startWorker(const WorkerGroup& group) {
    // Built now, so a thread rate changed during the scan reaches the next worker.
    const std::string argument = run_.workerCommandLine(group, handle(), state_->threadRate);
    for (;;) {
        StartedChild child;
        const int error = starter_({state_->workerPath, {std::string(protocol::WorkerProgramName), argument}}, child);
        if (error == 0) {
            if (child.pid > 0) {
                workers_.push_back(child.pid);
                if (!reapTimer_->isActive()) reapTimer_->start();
            }
            return true;
        }
        if (error != EAGAIN) {
            prompts_.warning(this, ToQString("Cannot start the scan worker " + state_->workerPath + ": " +
                                             std::strerror(error) + " ()"));
            return false;
        }
        // Out of processes for now (a process limit, or too many workers at once):
        // a passing state. Reap the ended ones, let reports in, which lets waiting
        // workers end, and try again; the scan slows down instead of failing.
        reapWorkers();
        QEventLoop pause;
        QTimer::singleShot(RetryStartMs, &pause, &QEventLoop::quit);
        pause.exec();
        reapWorkers();
        if (run_.stopRequested()) return false;
    }
}

void FormIPScan::reapWorkers() {
    ReapEnded(workers_);
    if (workers_.empty()) reapTimer_->stop();
}

void FormIPScan::refreshStep() {
    if (run_.tick(WindowFinish) == ScanRun::Tick::Draw)
        viewRefresh();
    else
        finish();
}

void FormIPScan::viewRefresh() {
    const ScrollRange range = run_.scrollRange();
    table_->setScrollRange(range);
    if (!run_.progress().userScrolled) {
        table_->setScrollValue(range.maximum);
        Yield(FollowScrollYields);
    }
    drawRows();
}

void FormIPScan::drawRows() {
    try {
        const TableView view = run_.view(table_->scrollValue(), table_->scrollMaximum(), shownDetails());
        std::vector<RowMark> marks;
        for (const RowView& row : view.rows) marks.push_back(history_->markFor(row.ip));
        table_->showRows(view.rows, view.hostTips, marks);
        if (view.counters) table_->showCounters(*view.counters);
        if (view.showOk) linkLabel_->setText("OK");
    } catch (const std::exception& failure) {
        prompts_.warning(this, ToQString(std::string(failure.what()) + " (11)"));
    }
}

void FormIPScan::showRowMenu(int row, QPoint globalPos) {
    const ScanIntakeState& intake = run_.intake();
    const RowChoice choice =
        ChooseRows(table_->scrollValue(), table_->scrollMaximum(), run_.progress(), intake.results.size());
    if (row < 0 || row >= choice.count) return;
    rowMenu_->popup(intake.results[size_t(choice.first + row)], globalPos);
}

ShownDetails FormIPScan::shownDetails() const {
    return linkDetailsAction_ && linkDetailsAction_->isChecked() ? ShownDetails::WithLink : ShownDetails::Report;
}

void FormIPScan::finish() {
    restoreLinkCaption();
    refreshTimer_->stop();
    const int64_t seconds = run_.finish(ScanClock::now());
    // Stored and compared off the window's thread; the rows take their marks
    // when they come (marksArrived).
    history_->record(run_.snapshot(), scanBox_, scanStarted_, QDateTime::currentSecsSinceEpoch());
    setScanButtonsEnabled(true);
    Q_EMIT scanFinished(seconds);
    // A repeated scan finishes quietly: its news are the notices of new devices.
    const bool repeated = repeat_->repeatedScan();
    repeat_->scanFinished();
    if (!repeated) prompts_.information(this, ToQString(ScanFinishedText(seconds)));
    // A repeated scan tells no IPv6 hosts either.
    scanOver_ = !repeated;
    noteLink6Hosts();
}

void FormIPScan::noteLink6Hosts() {
    if (!scanOver_ || !link6_ || !link6_->finished()) return;
    if (!link6_->problem().empty()) {
        if (link6ProblemTold_) return;
        link6ProblemTold_ = true;
        std::string text = link6_->problem();
        text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
        prompts_.notice(this, ToQString(text + "."));
        return;
    }
    std::vector<HardwareAddress> known;
    for (const HostRecord& record : run_.intake().results)
        if (const std::optional<HardwareAddress> hardware = KnownHardware(record)) known.push_back(*hardware);
    const std::vector<Link6Host> hosts = Ipv6OnlyHosts(run_.intake().link6, link6_->wholeLinks(), known);
    if (hosts.empty()) return;
    prompts_.notice(this, ToQString(Link6HostsText(hosts)));
}

void FormIPScan::stopCommand() {
    run_.requestStop();
    graceTimer_->start();
    restoreLinkCaption();
}

void FormIPScan::graceTick() {
    if (run_.graceTick()) graceTimer_->stop();
}

void FormIPScan::restoreLinkCaption() { windowCommands_->linkLabel().restoreCaption(); }

// ---------------------------------------------------------------- table

void FormIPScan::userScrolled() {
    if (run_.userScrolled()) drawRows();
}

void FormIPScan::applyFilter(FilterMode mode) {
    try {
        if (!run_.applyFilter(mode)) return;
        const ScrollRange range = run_.scrollRange();
        table_->setScrollRange(range);
        table_->setScrollValue(range.maximum);
        drawRows();
    } catch (const std::exception&) {
        // The table keeps what it showed.
    }
}

void FormIPScan::applyChangesFilter() {
    if (!history_->compared()) return;
    try {
        if (!run_.applyEntries([this](const HostRecord& record) { return history_->changed(record.texts.ip); })) return;
        const ScrollRange range = run_.scrollRange();
        table_->setScrollRange(range);
        table_->setScrollValue(range.maximum);
        drawRows();
    } catch (const std::exception&) {
        // The table keeps what it showed.
    }
}

void FormIPScan::showFilterMenu() {
    // Its left edge 1750 twips left of the button's, its top 20 twips below it.
    filterMenu_->popup(filterButton_->mapToGlobal(QPoint(-Px(1750), filterButton_->height() + Px(20))));
}

void FormIPScan::showOptions() {
    if (!options_) options_ = new FormOptions(*state_, this);
    options_->show();
    options_->raise();
    options_->activateWindow();
}

} // namespace vorlan
