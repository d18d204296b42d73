// The monitor window's start-up, activation, ping run and quitting.
#include "monitor/form_main.hpp"
#include "text/fields.hpp"

#include "addressbook/address_book.hpp"
#include "monitor/ping_log_menu.hpp"
#include "scanner/message_hook.hpp"

#include "monitor/dialog_multi_buffer.hpp"
#include "monitor/reply_surface.hpp"
#include "periphery/program_state.hpp"
#include "periphery/qt_text.hpp"
#include "periphery/twips.hpp"
#include "periphery/yield.hpp"
#include "periphery/yield_counts.hpp"
#include "platform/netinfo.hpp"
#include "probe/address.hpp"
#include "probe/sockets.hpp"
#include "probe/status.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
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
      starter_(std::move(options.starter)) {
    InitMonitorResources();
    if (!starter_)
        starter_ = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    setObjectName("FormMain");
    setWindowTitle("Vorlan 3.06");
    buildControls();
    buildMenus();
    book_ = new MonitorAddressBook(this, list1_, textIP_, this);
    book_->connectCommands(findChild<QAbstractButton*>("Command3"), findChild<QAbstractButton*>("Command4"),
                           findChild<QAction*>("mnuAddIP"), findChild<QAction*>("mnuDelIP"));
    log_ = new PingLog(findChild<QMenu*>("mnuExportPing"), this, textIP_, this);
    setFixedSize(Px(11940), Px(8055) + menuBar()->sizeHint().height());
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &FormMain::onFocusWindowChanged);
    startUp(options.commandLine);
}

FormMain::~FormMain() = default;

void FormMain::startUp(const QString& commandLine) {
    installHook();
    Program().scanPause = 10;
    Program().threadRate = 350;
    chooseSize(1); // "32  Bytes"
    createConsoleRunner();
    text5_->hide();
    text6_->hide();
    text12_->resize(text12_->width(), Px(99999));
    loadMonitorList();
    textIP_->setText(ToQString(LocalAddress()));
    text5_->setPlainText(ForDisplay(StatsLabelsText()));
    deployWorker();
    multiBufferSizes_ = StartMultiSizes;
    fillConsoleCommands();
    if (const auto address = CommandLineAddress(ToStdString(commandLine))) {
        textIP_->setText(ToQString(*address));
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
    textIP_->setFocus();
    textIP_->setCursorPosition(22);
    lastFocusName_ = "TextIP";
    Yield(ActivationYields);
    loadScannerWindow();
}

void FormMain::pingCommand() {
    try {
        pager_.extraRows = 0;
        cycle_.pingCommand(multiSizeChosen());
        Program().messageMode = MessageMode::Ping;
        if (multiSizeChosen()) sendBuffer_ = multiBuffers_[0];
        if (runActive_) {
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
        darken(text12_);
        darken(text11_);
        Yield(ReplyListRepaintYields);
        darken(text1_);
        darken(text5_);
        darken(text6_);
        timer1_->stop();
        text12_->clear();
        text12_->setTopTwips(0);
        text12_->show();
        text1_->hide();
        text5_->show();
        text6_->show();

        text12_->print("  ");
        text12_->print("   Checking IP address, Please wait ...");
        ResetRunStats(stats_);
        text6_->clear();
        pager_.drawnLineCount = 0;
        Yield(CheckingNoticeYields);

        targetAddress_ = TrimBlanks(ToStdString(textIP_->text()));
        if (CheckAddress(targetAddress_) != HostNameMark) {
            Program().monitorHostText.clear();
        } else {
            Program().monitorHostText = targetAddress_;
            const std::string resolved = ResolveHostName(targetAddress_);
            if (resolved.empty()) {
                text12_->print("  ");
                text12_->print(ToQString("  Unknow  host  " + targetAddress_ + " ."));
                return;
            }
            targetAddress_ = resolved;
        }
        text12_->clear();

        bool socketsStarted = true;
        try {
            StartSockets();
        } catch (const SocketsError&) {
            socketsStarted = false; // no run, and nothing shown
        }
        if (socketsStarted) {
            sequenceNumber_ = 1;
            if (!openLogForRun()) return;
            const size_t payload = multiSizeChosen() ? multiBuffers_[0].size() : sendBuffer_.size();
            text12_->print(ToQString(" \n    Pinging  " + targetAddress_ + "  with " + std::to_string(payload) +
                                     " bytes of data:\n      ."));
            SetRunTarget(stats_, targetAddress_);
            // The interval chosen in the menu, not the 99 ms start marker that a run
            // stopped before its first tick leaves behind.
            savedInterval_ = intervalSetting_;
            timer1_->setInterval(StartMarkerInterval);
            timer1_->start();
            runActive_ = true;
            pager_.pageNumber = 1;
            stats_.minimumTime = NoReplyYet;
        }
        text5_->show();
        text6_->show();

        const QString typed = textIP_->text();
        Program().pendingAddress = ToStdString(typed);
        if (typed.isEmpty()) return;
        for (int i = 0; i < list1_->count(); ++i)
            if (list1_->item(i)->text() == typed) return;
        appendPingedTarget(typed);
    } catch (const std::exception& failure) {
        showFailure(failure);
    }
}

void FormMain::startSecondCopy() {
    const QPoint position = pos();
    const QString argument =
        ToQString(SecondCopyArgument(ToStdString(textIP_->text()), Twips(position.x()), Twips(position.y())));
    if (!starter_(QStringLiteral("/proc/self/exe"), {argument}))
        throw std::runtime_error("Cannot start a second copy of Vorlan");
    move(position.x() - Px(450), position.y() - Px(450));
}

void FormMain::tick() {
    if (timer1_->interval() == StartMarkerInterval) timer1_->setInterval(savedInterval_);
    if (multiSizeChosen()) multiSizeStep();
    processEcho();
    if (pingTimes_ > 0 && stats_.sent >= pingTimes_) stopCommand();
}

void FormMain::processEcho() {
    try {
        // targetAddress_ was trimmed (or resolved) when the run started.
        const int32_t status = engine_.SendEcho(targetAddress_, sendBuffer_, *reply_);
        Q_EMIT echoSent(static_cast<int>(sendBuffer_.size()), reply_->dataSize, status);
        if (engine_.lastSocketKind() == IcmpSocketKind::None) showIcmpHintOnce();

        const Stamp stamp = StampNow();
        EchoOutcome outcome;
        outcome.replied = status == Status::Success;
        outcome.roundTripTime = reply_->roundTripTime;
        outcome.ttl = reply_->ttl;
        outcome.statusText = StatusText(status);
        StopSockets();
        const std::string line = FitReplyLine(RecordEcho(stats_, sequenceNumber_, stamp, targetAddress_, outcome));

        Yield(BetweenEchoesYields);
        drawEchoLine(line);
        vScroll1_->setRange(0, pager_.scrollMaximum());
        vScroll1_->setSingleStep(1);
        vScroll1_->setPageStep(20);
        rewriteText6();
        ++sequenceNumber_;
        if (++linkRefreshCount_ >= 2) {
            linkRefreshCount_ = -5;
            refreshLinkLabel();
        }
    } catch (const std::exception& failure) {
        showFailure(failure);
    }
}

void FormMain::drawEchoLine(const std::string& replyLine) {
    const ReplyPager::EchoStep step = pager_.echoLine();
    if (step.moveUp) text12_->moveUpOneLine();
    const QString shown = ToQString(replyLine + "    _");
    const QString record = ToQString(replyLine.substr(std::min(replyLine.find_first_not_of(' '), replyLine.size())));
    if (step.newPage) {
        text12_->clear();
        text12_->setTopTwips(0);
    }
    writeLogRecord(record);
    text12_->print(shown);
}

void FormMain::multiSizeStep() {
    const auto index = cycle_.tick();
    if (!index) return;
    const ReplyPager::MultiSizeStep step = pager_.multiSizeLines();
    text12_->print("    ");
    if (step.moveUpForBlank) text12_->moveUpOneLine();
    sendBuffer_ = multiBuffers_[*index];
    const std::string header = FitReplyLine(MultiSizeHeader(sendBuffer_.size()));
    if (step.moveUpForHeader) text12_->moveUpOneLine();
    text12_->print(ToQString(header + "    _"));
}

void FormMain::rewriteText6() { text6_->setPlainText(ForDisplay(StatsValuesText(stats_, Program().monitorHostText))); }

void FormMain::stopCommand() {
    timer1_->stop();
    runActive_ = false;
    vScroll1_->setValue(ScrollEndPosition(vScroll1_->maximum()));
    QStringList lines;
    for (const std::string& line : SummaryLines(stats_)) lines << ToQString(line);
    writeLogStopBlock(lines);
}

void FormMain::copyPingResult() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Nothing sent: the loss rate, and so the text, does not exist.
    if (const auto text = SummaryClipboardText(stats_)) clipboard->setText(ToQString(*text));
}

void FormMain::showIcmpHintOnce() {
    static bool shown = false;
    if (shown) return;
    shown = true;
    auto* box = new QMessageBox(QMessageBox::Warning, "Vorlan",
                                ToQString(IcmpAccessHint(engine_.pingOpenErrno(), engine_.rawOpenErrno())),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal); // the run goes on and shows the failures
    box->show();
}

void FormMain::showFailure(const std::exception& failure) {
    QMessageBox::warning(this, "Vorlan", ToQString(std::string(failure.what()) + " ()"));
}

void FormMain::quit() { close(); }

void FormMain::closeEvent(QCloseEvent* event) {
    // A run that is going on ends without its summary.
    timer1_->stop();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isWindow()) w->close();
    removeHook();
    event->accept();
    QCoreApplication::quit();
}

bool FormMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == textIP_)
            lastFocusName_ = "TextIP";
        else if (watched == text5_)
            lastFocusName_ = "Text5";
        else if (watched == text6_)
            lastFocusName_ = "Text6";
        else if (watched == list1_)
            lastFocusName_ = "List1";
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == textIP_) {
        textIP_->selectAll();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Steps filled in by the pieces that own them.
void FormMain::installHook() { hook_ = InstallHook(this); }
void FormMain::removeHook() { RemoveHook(hook_); }
void FormMain::createConsoleRunner() {}
void FormMain::loadMonitorList() { book_->loadMonitorList(); }
void FormMain::deployWorker() {}
void FormMain::fillConsoleCommands() {}
void FormMain::loadScannerWindow() {}
void FormMain::switchToScanner() {}
void FormMain::appendPingedTarget(const QString& typedText) { book_->appendPingedTarget(typedText); }
bool FormMain::openLogForRun() { return log_->openLogForRun(); }
void FormMain::writeLogRecord(const QString& line) { log_->writeLogRecord(line); }
void FormMain::writeLogStopBlock(const QStringList& summaryLines) { log_->writeLogStopBlock(summaryLines); }
// Sets the link label to its stored caption, unscrambled, once the scrambler exists.
void FormMain::refreshLinkLabel() {}

} // namespace vorlan
