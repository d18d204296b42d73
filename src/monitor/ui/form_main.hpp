// The monitor window: pings one target continuously, one echo per tick of the run
// timer, with a scrolling reply list, a statistics panel and the ping settings menus.
#pragma once

#include "monitor/ping_run.hpp"
#include "monitor/ping_settings.hpp"
#include "platform/echo.hpp"
#include "platform/spawn.hpp"
#include "scanner/scan_results.hpp"
#include "ui_kit/message_boxes.hpp"
#include "ui_kit/shared_or_own.hpp"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class QTimer;

namespace vorlan {

class ConsolePanel;
class DialogMultiBuffer;
class ResultWatch;
class MonitorChart;
class MonitorAddressBook;
class PingLog;
class ReplySurface;
class WindowCommands;
struct ReceivedMessage;

// The scanner window as the monitor reaches it. The program's shell, which owns
// that window, gives it; the monitor never makes it.
class ScannerLink {
public:
    virtual ~ScannerLink() = default;
    // At each of the monitor's activations: the scanner window (made, hidden, the
    // first time) takes the monitor's place.
    virtual void placeAt(QPoint topLeft) = 0;
    // The monitor's tab: the scanner window shown and activated in its stead.
    virtual void showScanner() = 0;
    // A result message that the monitor's endpoint took.
    virtual void receiveMessage(const ReceivedMessage& message) = 0;
};

// What a FormMain is made with (outside the class, so that its defaults serve as
// the constructor's default argument).
struct FormMainOptions {
    QString commandLine; // the program's one argument text
    // Starts the second copy without waiting for it. Empty: StartProgramInSession,
    // and the copy reaped when it ends (ReapWhenEnded).
    ProcessStarter starter;
    // The boxes of the window and of everything it holds: its address book, ping
    // log and console panel; the shell hands the same boxes to the scanner window.
    MessageBoxes prompts;
    // The route of result messages, shared with the scanner window and owned by
    // the program's shell; it outlives the window. Null: the window keeps its own.
    ResultRoute* route = nullptr;
    // The scanner window, owned by the shell; it outlives the window. Null: the
    // tab leads nowhere, and the endpoint's messages are routed here alone.
    ScannerLink* scanner = nullptr;
    // The worker file that the ICMP hint names, kept by the shell, which places it
    // (the scanner may place it again). Null: none.
    const std::string* workerPath = nullptr;
    // Texts shown, each as a notice, at start-up after the address list is loaded
    // (the shell's: why there is no data folder, why the worker has no place).
    QStringList startUpNotices{};
    // The echo helper the monitor pings through where this process may open no
    // ICMP socket of its own. Empty: FindEchoHelper for this program's folder.
    std::string echoHelper{};
};

class FormMain : public QMainWindow {
    Q_OBJECT
public:
    using Options = FormMainOptions;

    explicit FormMain(Options options = {}, QWidget* parent = nullptr);
    ~FormMain() override;

    // Commands of the window, also reached through its buttons, menus and keys.
    void pingCommand();
    void stopCommand();
    void tick();
    void copyPingResult();
    // Pings `address` as if typed into the host box: a run that goes on is
    // stopped first (its summary written), so the new one is this window's.
    void pingAddress(const QString& address);

    bool runActive() const { return run_.active(); }
    const RunStats& runStats() const { return run_.stats(); }
    const ReplyPager& pager() const { return run_.pager(); }
    const std::string& sendBuffer() const { return run_.payload(); }
    const std::string& targetAddress() const { return run_.target(); }
    int16_t pingTimes() const { return pingTimes_; }
    const MultiSizes& multiBufferSizes() const { return multiBufferSizes_; }
    const QString& lastFocusName() const { return lastFocusName_; }
    ResultRoute& route() const { return *route_; }
    // The echo helper the hints name: the one the monitor pings through, or where
    // the user is told to put one (EchoHelperPathFor).
    const std::string& echoHelperPath() const { return echoHelperPath_; }
    // The latency chart of the run and its window (Operate > Latency Chart).
    MonitorChart& chart() const { return *chart_; }

Q_SIGNALS:
    // After each echo: the payload it carried and the bytes that came back.
    void echoSent(int payloadBytes, int echoedBytes, int status);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildReplyArea();
    void buildStatistics();
    void buildMenus();
    void startUp(const QString& commandLine, const QStringList& notices);
    void activate();
    void onFocusWindowChanged(QWindow* window);

    void startSecondCopy();
    void processEcho();
    void drawEchoLine(const PingRun::EchoLines& lines);
    void multiSizeStep();
    void rewriteStatistics();
    void showIcmpHintOnce();
    void showNonModalWarning(const QString& text);
    void showFailure(const std::exception& failure);

    void chooseInterval(size_t item);
    void chooseCount(size_t item);
    void chooseSize(size_t item);
    void chooseMultiSize();
    void openMultiBufferDialog();
    void commonSizeReset();
    bool multiSizeChosen() const;
    void quit();

    // Steps that belong to the address book, the ping log, the result watch, the
    // scanner, the console and the link label; they are filled in by those pieces.
    void installHook();
    void removeHook();
    void createConsoleRunner();
    void loadMonitorList();
    void showStartUpNotices(const QStringList& notices);
    void fillConsoleCommands();
    void loadScannerWindow();
    void switchToScanner();
    void appendPingedTarget(const QString& typedText);
    // Opens the log stream for a run when a log file is set; false when it is set
    // but cannot be opened (it tells the user why), and the run does not start.
    bool openLogForRun();
    // Per echo line; writes only while a log file is set.
    void writeLogRecord(const QString& line);
    // At Stop; writes the block and closes the stream only while a log file is set.
    void writeLogStopBlock(const QStringList& summaryLines);
    void refreshLinkLabel();

    ProcessStarter starter_;
    MessageBoxes prompts_;
    SharedOrOwn<ResultRoute> route_;
    ScannerLink* scanner_;
    const std::string* workerPath_;
    std::string echoHelperPath_;
    std::unique_ptr<ResultWatch> watch_;
    std::unique_ptr<MonitorChart> chart_; // its window is one of its own too
    MonitorAddressBook* book_ = nullptr;
    PingLog* log_ = nullptr;
    WindowCommands* windowCommands_ = nullptr; // clipboard commands, help, about, link label
    EchoEngine engine_{500};
    std::unique_ptr<EchoReply> reply_ = std::make_unique<EchoReply>();

    // The run: its figures, paging, payloads and sequence; the window keeps the
    // timer and what it draws.
    PingRun run_;
    int savedInterval_ = 0;
    int intervalSetting_ = StartInterval; // the interval chosen in the menu
    int16_t linkRefreshCount_ = 0;

    // Settings.
    int16_t pingTimes_ = 0;
    MultiSizes multiBufferSizes_{};

    QString lastFocusName_;
    bool activatedOnce_ = false;
    bool icmpHintShown_ = false; // the hint on allowing ICMP, told once
    QPointer<QWindow> lastFocusWindow_;

    // Controls by role; the comments give their objectNames, by which the tests and
    // the other windows find them.
    QWidget* background_ = nullptr;                  // Picture1
    QLineEdit* addressField_ = nullptr;              // TextIP
    QAbstractButton* addAddressButton_ = nullptr;    // Command3
    QAbstractButton* deleteAddressButton_ = nullptr; // Command4
    QListWidget* addressList_ = nullptr;             // List1
    QFrame* replyFrame_ = nullptr;                   // Text11
    ReplySurface* replySurface_ = nullptr;           // Text12
    QScrollBar* replyScrollBar_ = nullptr;           // VScroll1
    QPlainTextEdit* ipconfigText_ = nullptr;         // Text1, stays empty and hidden
    QPlainTextEdit* statisticsLabels_ = nullptr;     // Text5
    QPlainTextEdit* statisticsValues_ = nullptr;     // Text6
    QLabel* linkLabel_ = nullptr;                    // Text2
    ConsolePanel* consolePanel_ = nullptr;           // Text111
    QTimer* runTimer_ = nullptr;                     // Timer1

    QAction* addAddressAction_ = nullptr;    // mnuAddIP
    QAction* deleteAddressAction_ = nullptr; // mnuDelIP
    QMenu* logMenu_ = nullptr;               // mnuExportPing, filled by the ping log
    std::array<QAction*, IntervalItems.size()> intervalActions_{};
    std::array<QAction*, CountItems.size()> countActions_{};
    std::array<QAction*, SizeItems.size()> sizeActions_{};
    QAction* multiSizeAction_ = nullptr; // mnubm1
    QPointer<DialogMultiBuffer> multiBufferDialog_;
};

} // namespace vorlan
