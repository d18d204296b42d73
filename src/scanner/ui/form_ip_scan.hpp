// The scanner window: probes every address of an IPv4 range by handing the
// addresses, one or three at a time, to worker processes, and shows their reports
// in the 26-row result table, which can be scrolled and filtered after the scan.
// The program's shell loads it hidden at the monitor window's first activation,
// and the two switch by their tabs.
#pragma once

#include "platform/spawn.hpp"
#include "scanner/result_table.hpp"
#include "scanner/scan_range.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/scan_run.hpp"
#include "scanner/ui/device_label_dialog.hpp"
#include "scanner/ui/row_menu.hpp"
#include "scanner/ui/scan_repeat.hpp"
#include "scanner/ui/scanner_state.hpp"
#include "ui_kit/message_boxes.hpp"
#include "ui_kit/shared_or_own.hpp"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QTimer;

namespace vorlan {

class EntryField;
class FormOptions;
class Link6Watch;
class ResultWatch;
class ResultGrid;
class ScanExport;
class ScanHistory;
class ScannerAddressBook;
class ServicesFinder;
class WindowCommands;
struct ReceivedMessage;
struct WorkerGroup;

// What a FormIPScan is made with (outside the class, so that its defaults serve as
// the constructor's default argument).
struct FormIPScanOptions {
    // Starts a worker: its file, its name and its one argument text. Empty: StartProgram.
    ProcessStarter starter;
    MessageBoxes prompts; // the window's, its address book's and its exports' boxes
    // The route of result messages, shared with the monitor window, and this
    // window's own lasting values, both kept by the program's shell; they outlive
    // this window. Null: the window keeps its own.
    ResultRoute* route = nullptr;
    ScannerState* state = nullptr;
    // The echo helper the workers' ICMP notice names (the monitor's). Empty: where
    // one would stand beside this program (EchoHelperPathFor).
    std::string echoHelperPath{};
    // The result rows' menu: its seams (the monitor's Ping, the handlers' starter,
    // ...); its boxes are the window's.
    RowMenuOptions rowMenu{};
    // Asks for a device's name (Name This Device…). Empty: AskDeviceNameInDialog.
    AskDeviceName askDeviceName{};
    // Scan Again Every…'s question and the new devices' notices. Empty:
    // AskScanRepeatInDialog and DesktopNotice::send.
    AskScanRepeat askScanRepeat{};
    SendNotice sendNotice{};
};

class FormIPScan : public QMainWindow {
    Q_OBJECT
public:
    using Options = FormIPScanOptions;

    // `monitor` is the window the tab switches back to and whose place this one
    // takes at each activation.
    explicit FormIPScan(QWidget* monitor, Options options = {});
    ~FormIPScan() override;

    // Commands, also reached through the buttons, menus and keys.
    void startCommand();
    void stopCommand();
    void refreshStep();
    void applyFilter(FilterMode mode);
    // Changes Only: the last scan's entries that changed since the scans before
    // (the scan history), gone addresses with their dead rows.
    void applyChangesFilter();
    void showFilterMenu();
    void showOptions();
    void switchToMonitor();
    // The monitor gives its place at each of its activations.
    void placeAt(QPoint topLeft);
    // A result message, from this window's endpoint or the monitor's, taken into
    // the scan run by ReceiveCopyData (where it goes is RouteResultMessage's rule);
    // after a scan report the status line shows the outstanding count.
    void receiveMessage(const ReceivedMessage& message);

    ScannerAddressBook* addressBook() const { return book_; }
    // The result rows' menu, to which other parts add their entries.
    RowMenu& rowMenu() const { return *rowMenu_; }
    ScanRepeat& scanRepeat() const { return *repeat_; }
    ResultRoute& route() const { return *route_; }
    ScannerState& state() const { return *state_; }
    // The scan run this window drives: its records, counters, progress and snapshot.
    const ScanRun& run() const { return run_; }
    const ScanProgress& progress() const { return run_.progress(); }
    const ScanResults& snapshot() const { return run_.snapshot(); }
    bool stopRequested() const { return run_.stopRequested(); }
    int stopTicks() const { return run_.stopTicks(); }
    const QString& lastFocus() const { return lastFocus_; }
    uint32_t handle() const;
    // Worker processes started and not reaped yet.
    size_t unreapedWorkers() const { return workers_.size(); }
    // The scan history still stores or clears what it was given (ScanHistory::pending).
    bool historyPending() const;

Q_SIGNALS:
    // The finish, as its box is shown: the elapsed whole seconds.
    void scanFinished(qint64 seconds);
    void activated();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildRangeRow();
    void buildScanButtons();
    void buildTimers();
    void buildMenus();
    void load();
    void activate();
    void onFocusWindowChanged(QWindow* window);
    void quit();

    // Scan run.
    bool addressIsValid(QLineEdit* field, std::string& normalised);
    void dispatch();
    void resolveAhead();
    // Starts one worker, retrying while the system is out of processes; false
    // after any other failure (the failure box was shown) or a stop meanwhile.
    bool startWorker(const WorkerGroup& group);
    void reapWorkers();
    void viewRefresh();
    void drawRows();
    // What the cells and exports show: the menu's setting (mnuLinkDetails).
    ShownDetails shownDetails() const;
    void finish();
    // Once both the scan and its all-nodes echo are over: the hosts known only by
    // IPv6, or why there are no IPv6 addresses, in a notice after the scan's box.
    void noteLink6Hosts();
    void graceTick();
    void restoreLinkCaption();
    void userScrolled();
    // The menu of the entry that row `row` of the table shows; none for an unused row.
    void showRowMenu(int row, QPoint globalPos);
    void setScanButtonsEnabled(bool enabled);

    QWidget* monitor_;
    ProcessStarter starter_;
    MessageBoxes prompts_;
    SharedOrOwn<ResultRoute> route_;
    SharedOrOwn<ScannerState> state_;
    std::string echoHelperPath_;
    AskDeviceName askDeviceName_;
    std::unique_ptr<ResultWatch> watch_;
    ScannerAddressBook* book_ = nullptr;
    RowMenu* rowMenu_ = nullptr;
    QPointer<FormOptions> options_;
    WindowCommands* windowCommands_ = nullptr; // clipboard commands, help, about, link label
    std::unique_ptr<ScanExport> exports_;
    std::unique_ptr<ScanHistory> history_;
    ScanRepeat* repeat_ = nullptr;       // Scan Again Every…
    ServicesFinder* services_ = nullptr; // Find Services, from the row menu
    std::unique_ptr<Link6Watch> link6_;  // the all-nodes echo of the scan that runs or ran last
    bool scanOver_ = false;              // the last scan finished with its box shown
    bool link6ProblemTold_ = false;      // why there are no IPv6 addresses, told once
    ScanBox scanBox_;                    // the box of the scan that runs or ran last
    int64_t scanStarted_ = 0;            // its start, seconds since the epoch

    // The scan: the window paints, pauses and keeps the timers; the run decides.
    ScanRun run_;
    std::vector<int> workers_; // started, not reaped yet

    QString lastFocus_;
    QPointer<QWindow> lastFocusWindow_;

    // Controls by role; the comments give their objectNames.
    QWidget* background_ = nullptr;                // Picture2
    EntryField* firstField_ = nullptr;             // TextIP
    EntryField* lastField_ = nullptr;              // TextIP2
    QAbstractButton* addRangeButton_ = nullptr;    // Command3
    QAbstractButton* deleteRangeButton_ = nullptr; // Command4
    QAbstractButton* copyFieldButton_ = nullptr;   // Command8
    QAbstractButton* startButton_ = nullptr;       // CommandPing
    QAbstractButton* stopButton_ = nullptr;        // CommandStop
    QAbstractButton* filterButton_ = nullptr;      // Command7
    QListWidget* rangeList_ = nullptr;             // List1
    ResultGrid* table_ = nullptr;                  // Picture1
    QLabel* linkLabel_ = nullptr;                  // Text2, the status line while scanning
    QTimer* refreshTimer_ = nullptr;               // Timer1
    QTimer* graceTimer_ = nullptr;                 // Timer3
    QTimer* reapTimer_ = nullptr;

    QAction* addRangeAction_ = nullptr;    // mnuAddIP
    QAction* deleteRangeAction_ = nullptr; // mnuDelIP
    QMenu* filterMenu_ = nullptr;          // mnuFilter
    QAction* changesAction_ = nullptr;     // mnuShowChanges
    QAction* keepHistoryAction_ = nullptr; // mnuKeepHistory
    QAction* repeatAction_ = nullptr;      // mnuScanRepeat
    QAction* linkDetailsAction_ = nullptr; // mnuLinkDetails
};

} // namespace vorlan
