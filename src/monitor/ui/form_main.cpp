// The monitor window's start-up, activation, ping run and quitting.
#include "monitor/ui/form_main.hpp"
#include "text/fields.hpp"

#include "addressbook/ui/address_book.hpp"
#include "console/ui/child_reaper.hpp"
#include "console/ui/console_panel.hpp"
#include "monitor/ui/ping_log_menu.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/ui/result_watch.hpp"

#include "monitor/ui/chart_window.hpp"
#include "monitor/ui/dialog_multi_buffer.hpp"
#include "monitor/ui/reply_surface.hpp"
#include "platform/echo_helper.hpp"
#include "platform/netinfo.hpp"
#include "platform/spawn.hpp"
#include "probe/address.hpp"
#include "probe/status.hpp"
#include "ui_kit/qt_text.hpp"
#include "ui_kit/twips.hpp"
#include "ui_kit/yield.hpp"
#include "ui_kit/yield_counts.hpp"
#include "window_commands/ui/link_label.hpp"
#include "window_commands/ui/window_commands.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <stdexcept>

static void InitMonitorResources() { Q_INIT_RESOURCE(monitor); }

namespace vorlan {

namespace {

// Texts are kept with CR LF line ends; text boxes show plain line breaks.
QString ForDisplay(const std::string& text) { return ToQString(text).replace("\r\n", "\n"); }

constexpr int StartMarkerInterval = 99; // the first echo of a run follows after 99 ms

} // namespace

FormMain::FormMain(Options options, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      starter_(std::move(options.starter)), prompts_(std::move(options.prompts)), route_(options.route),
      scanner_(options.scanner), workerPath_(options.workerPath) {
    InitMonitorResources();
    if (!starter_)
        starter_ = [](const StartRequest& request, StartedChild& child) {
            // Only the standard streams go to the copy, none of this window's
            // sockets and files; it is reaped whenever it ends.
            const int error = StartProgramInSession(request, child);
            if (error == 0) ReapWhenEnded(std::move(child));
            return error;
        };
    const std::string programFolder = ToStdString(QCoreApplication::applicationDirPath());
    const std::string helper = options.echoHelper.empty() ? FindEchoHelper(programFolder) : options.echoHelper;
    engine_.setHelperProgram(helper);
    echoHelperPath_ = helper.empty() ? EchoHelperBesideProgram(programFolder) : helper;
    setObjectName("FormMain");
    setWindowTitle("Vorlan 3.06");
    chart_ = std::make_unique<MonitorChart>();
    chart_->setPrompts(prompts_);
    buildControls();
    buildMenus();
    book_ = new MonitorAddressBook(this, addressList_, addressField_, this);
    book_->setPrompts(prompts_);
    book_->connectCommands(addAddressButton_, deleteAddressButton_, addAddressAction_, deleteAddressAction_);
    book_->setConsolePicker([this](const QStringList& entries) { consolePanel_->setAddresses(entries); });
    log_ = new PingLog(logMenu_, this, addressField_, this);
    log_->setPrompts(prompts_);
    consolePanel_->setPrompts(prompts_);
    setFixedSize(Px(11940), Px(8055) + menuBar()->sizeHint().height());
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &FormMain::onFocusWindowChanged);
    startUp(options.commandLine, options.startUpNotices);
}

FormMain::~FormMain() = default;

void FormMain::startUp(const QString& commandLine, const QStringList& notices) {
    installHook();
    chooseSize(1); // "32  Bytes"
    createConsoleRunner();
    statisticsLabels_->hide();
    statisticsValues_->hide();
    replySurface_->resize(replySurface_->width(), Px(99999));
    loadMonitorList();
    addressField_->setText(ToQString(LocalAddress()));
    statisticsLabels_->setPlainText(ForDisplay(StatsLabelsText()));
    showStartUpNotices(notices);
    multiBufferSizes_ = StartMultiSizes;
    fillConsoleCommands();
    if (const auto address = CommandLineAddress(ToStdString(commandLine))) {
        addressField_->setText(ToQString(*address));
        pingCommand();
    }
}

// A window of this program became the focus window. Activation runs when the monitor
// is shown first and when it takes over from another window of the program (the
// program's own windows and dialogs; not message boxes, file dialogs or menus), not
// when the user comes back from another application.
void FormMain::onFocusWindowChanged(QWindow* window) {
    QWindow* previous = lastFocusWindow_;
    lastFocusWindow_ = window;
    if (!window || window != windowHandle()) return;
    bool fromOwnWindow = false;
    if (previous)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == previous && w != this &&
                QByteArray(w->metaObject()->className()).startsWith("vorlan::") &&
                (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
                fromOwnWindow = true;
    if (activatedOnce_ && !fromOwnWindow) return;
    activatedOnce_ = true;
    activate();
}

void FormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Also where no window manager hands the first shown window the focus.
    if (!activatedOnce_)
        QTimer::singleShot(0, this, [this] {
            if (activatedOnce_ || !isVisible()) return;
            activatedOnce_ = true;
            activate();
        });
}

void FormMain::activate() {
    setWindowTitle("Vorlan 3.06");
    if (QScreen* s = screen()) {
        const QRect screenArea = s->geometry();
        const QSize outer = frameGeometry().size();
        const int left = (Twips(screenArea.width()) - Twips(outer.width())) / 2;
        const int top = (Twips(screenArea.height()) - Twips(outer.height())) / 2 - 100;
        move(screenArea.left() + Px(left), screenArea.top() + Px(top));
    }
    addressField_->setFocus();
    addressField_->setCursorPosition(22);
    lastFocusName_ = addressField_->objectName();
    Yield(ActivationYields);
    loadScannerWindow();
}

void FormMain::pingCommand() {
    try {
        run_.pingCommand(multiSizeChosen());
        route_->messageMode = MessageMode::Ping;
        if (run_.active()) {
            startSecondCopy();
            return;
        }

        const QColor menuText = QApplication::palette("QMenu").color(QPalette::WindowText);
        auto darken = [&menuText](QWidget* w) {
            QPalette p = w->palette();
            p.setColor(QPalette::Window, menuText);
            p.setColor(QPalette::Base, menuText);
            w->setPalette(p);
        };
        darken(replySurface_);
        darken(replyFrame_);
        Yield(ReplyListRepaintYields);
        darken(ipconfigText_);
        darken(statisticsLabels_);
        darken(statisticsValues_);
        runTimer_->stop();
        replySurface_->clear();
        replySurface_->setTopTwips(0);
        replySurface_->show();
        ipconfigText_->hide();
        statisticsLabels_->show();
        statisticsValues_->show();

        replySurface_->print("  ");
        replySurface_->print("   Checking IP address, Please wait ...");
        run_.reset();
        statisticsValues_->clear();
        Yield(CheckingNoticeYields);

        std::string target = TrimBlanks(ToStdString(addressField_->text()));
        if (CheckAddress(target) != HostNameMark) {
            route_->monitorHostText.clear();
        } else {
            route_->monitorHostText = target;
            const std::string resolved = ResolveHostName(target);
            if (resolved.empty()) {
                // "Unknow" and the double blanks on purpose: the line users know, not a typo to fix.
                replySurface_->print("  ");
                replySurface_->print(ToQString("  Unknow  host  " + target + " ."));
                return;
            }
            target = resolved;
        }
        replySurface_->clear();

        if (!openLogForRun()) return;
        replySurface_->print(ToQString(run_.begin(target, multiSizeChosen())));
        chart_->beginRun(ToQString(target));
        // The interval chosen in the menu, not the 99 ms start marker that a run
        // stopped before its first tick leaves behind.
        savedInterval_ = intervalSetting_;
        runTimer_->setInterval(StartMarkerInterval);
        runTimer_->start();
        statisticsLabels_->show();
        statisticsValues_->show();

        const QString typed = addressField_->text();
        appendPingedTarget(typed); // not when empty or listed exactly as typed
    } catch (const std::exception& failure) {
        showFailure(failure);
    }
}

void FormMain::startSecondCopy() {
    const QPoint position = pos();
    const QString argument =
        ToQString(SecondCopyArgument(ToStdString(addressField_->text()), Twips(position.x()), Twips(position.y())));
    // The program's own path, so that the copy is named as the program in ps and
    // pgrep; /proc/self/exe where the file has gone (removed or replaced).
    const QString program = QCoreApplication::applicationFilePath();
    const QFileInfo file(program);
    const std::string path = file.isFile() && file.isExecutable() ? ToStdString(program) : OwnProgramFile;
    StartedChild copy;
    if (starter_({path, {path, ToStdString(argument)}}, copy) != 0)
        throw std::runtime_error("Cannot start a second copy of Vorlan");
    move(position.x() - Px(450), position.y() - Px(450));
}

void FormMain::tick() {
    if (runTimer_->interval() == StartMarkerInterval) runTimer_->setInterval(savedInterval_);
    if (multiSizeChosen()) multiSizeStep();
    processEcho();
    if (run_.countReached(pingTimes_)) stopCommand();
}

void FormMain::processEcho() {
    try {
        // The run's target was trimmed (or resolved) when it began.
        const int32_t status = engine_.sendEcho(run_.target(), run_.payload(), *reply_);
        Q_EMIT echoSent(static_cast<int>(run_.payload().size()), reply_->dataSize, status);
        if (engine_.lastSocketKind() == IcmpSocketKind::None) showIcmpHintOnce();

        const Stamp stamp = StampNow();
        const PingRun::EchoLines lines = run_.recordEcho(status, reply_->roundTripTime, reply_->ttl, stamp);
        chart_->addEcho(status == Status::Success, reply_->roundTripUs);

        Yield(BetweenEchoesYields); // Stop, a new run or the next echo may come in here
        drawEchoLine(lines);
        replyScrollBar_->setRange(0, run_.pager().scrollMaximum());
        replyScrollBar_->setSingleStep(1);
        replyScrollBar_->setPageStep(20);
        rewriteStatistics();
        if (++linkRefreshCount_ >= 2) {
            linkRefreshCount_ = -5;
            refreshLinkLabel();
        }
    } catch (const std::exception& failure) {
        showFailure(failure);
    }
}

void FormMain::drawEchoLine(const PingRun::EchoLines& lines) {
    const ReplyPager::EchoStep step = run_.placeEcho();
    if (step.moveUp) replySurface_->moveUpOneLine();
    const QString shown = ToQString(lines.reply + "    _");
    const QString record = ToQString(lines.record);
    if (step.newPage) {
        replySurface_->clear();
        replySurface_->setTopTwips(0);
    }
    writeLogRecord(record);
    replySurface_->print(shown);
}

void FormMain::multiSizeStep() {
    const auto change = run_.multiSizeTick();
    if (!change) return;
    replySurface_->print("    ");
    if (change->step.moveUpForBlank) replySurface_->moveUpOneLine();
    if (change->step.moveUpForHeader) replySurface_->moveUpOneLine();
    replySurface_->print(ToQString(change->header + "    _"));
}

void FormMain::rewriteStatistics() {
    statisticsValues_->setPlainText(ForDisplay(run_.statisticsText(route_->monitorHostText)));
}

void FormMain::stopCommand() {
    runTimer_->stop();
    const std::vector<std::string> summary = run_.stop();
    replyScrollBar_->setValue(ScrollEndPosition(replyScrollBar_->maximum()));
    QStringList lines;
    for (const std::string& line : summary) lines << ToQString(line);
    writeLogStopBlock(lines);
}

void FormMain::pingAddress(const QString& address) {
    if (run_.active()) stopCommand();
    addressField_->setText(address);
    pingCommand();
}

void FormMain::copyPingResult() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Nothing sent: the loss rate, and so the text, does not exist.
    if (const auto text = SummaryClipboardText(run_.stats())) clipboard->setText(ToQString(*text));
}

void FormMain::showIcmpHintOnce() {
    if (icmpHintShown_) return;
    icmpHintShown_ = true;
    // The run goes on and shows the failures.
    showNonModalWarning(ToQString(IcmpAccessHint(engine_.pingOpenErrno(), engine_.rawOpenErrno(), echoHelperPath_,
                                                 workerPath_ ? *workerPath_ : std::string())));
}

void FormMain::showNonModalWarning(const QString& text) { prompts_.notice(this, text); }

void FormMain::showFailure(const std::exception& failure) {
    prompts_.warning(this, ToQString(std::string(failure.what()) + " ()"));
}

void FormMain::quit() { close(); }

void FormMain::closeEvent(QCloseEvent* event) {
    // A run that is going on ends without its summary.
    runTimer_->stop();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isWindow()) w->close();
    removeHook();
    event->accept();
    QCoreApplication::quit();
}

bool FormMain::eventFilter(QObject* watched, QEvent* event) {
    // The filter watches the address field, the statistics fields and the address list.
    if (event->type() == QEvent::FocusIn) {
        lastFocusName_ = watched->objectName();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == addressField_) {
        addressField_->selectAll();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Steps filled in by the pieces that own them.
// The monitor's endpoint hands its messages to the scanner's side, whose route
// (RouteResultMessage) takes a scan report to the scanner window's run once that
// window is loaded; without a scanner, the route is taken here.
void FormMain::installHook() {
    watch_ = InstallHook(this, [this](const ReceivedMessage& message) {
        if (scanner_)
            scanner_->receiveMessage(message);
        else
            RouteResultMessage(message.kind, message.payload, message.byteCount, *route_);
    });
}
void FormMain::removeHook() { RemoveHook(watch_); }
void FormMain::createConsoleRunner() { consolePanel_->createRunner(); }
void FormMain::loadMonitorList() { book_->loadMonitorList(); }
void FormMain::showStartUpNotices(const QStringList& notices) {
    for (const QString& text : notices) showNonModalWarning(text);
}
void FormMain::fillConsoleCommands() { consolePanel_->fillCommandList(); }
void FormMain::loadScannerWindow() {
    if (scanner_) scanner_->placeAt(pos());
}
void FormMain::switchToScanner() {
    if (!scanner_) return;
    scanner_->showScanner();
    hide();
}
void FormMain::appendPingedTarget(const QString& typedText) { book_->appendPingedTarget(typedText); }
bool FormMain::openLogForRun() { return log_->openLogForRun(); }
void FormMain::writeLogRecord(const QString& line) { log_->writeLogRecord(line); }
void FormMain::writeLogStopBlock(const QStringList& summaryLines) { log_->writeLogStopBlock(summaryLines); }
void FormMain::refreshLinkLabel() { windowCommands_->linkLabel().restoreCaption(); }

} // namespace vorlan
