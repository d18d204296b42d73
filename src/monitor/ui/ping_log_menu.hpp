// The ping log of the monitor window: the menu "&Auto.Save.ping.Log", starting and
// stopping a log, the record filter of a run and the block that Stop appends.
//
// Wiring in FormMain (the window creates the empty menu; the ping log fills it):
//   log_ = new PingLog(logMenu_, this, addressField_, this);
//   run start (Ping command):      if (!log_->openLogForRun()) { end the command }
//       (false: the warning box has been shown; no run starts, the list is untouched)
//   each reply line (processEcho): log_->writeLogRecord(replyLine);
//   Stop command:                  log_->writeLogStopBlock(twelveSummaryLines);
#pragma once

#include "monitor/ping_log.hpp"
#include "monitor/ping_log_file.hpp"
#include "ui_kit/message_boxes.hpp"
#include "ui_kit/yield.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QWidget;

namespace vorlan {

// The file dialogs and the editor start, replaceable for tests.
struct LogDialogs {
    // Save dialog: returns the chosen path, or empty on Cancel.
    std::function<QString(QWidget* parent, const QString& proposedName)> save;
    // Open dialog: an existing file, or empty on Cancel.
    std::function<QString(QWidget* parent)> open;
    // Opens the file in the desktop's text editor and returns at once.
    std::function<bool(const QString& path)> openInEditor;

    static LogDialogs standard();
    LogDialogs complete() const;
};

class PingLog : public QObject {
    Q_OBJECT
public:
    // logMenu: the empty top menu, which gets its title and every item here.
    // addressField: the monitor's address field, whose text proposes the file name.
    PingLog(QMenu* logMenu, QWidget* window, QLineEdit* addressField, QObject* parent = nullptr);

    void setPrompts(const MessageBoxes& prompts) { prompts_ = prompts; }
    void setPauses(const Pauses& pauses) { pauses_ = pauses; }
    void setDialogs(const LogDialogs& dialogs) { dialogs_ = dialogs.complete(); }

    // The active log's file, empty when none.
    QString logFileName() const { return logFileName_; }
    bool active() const { return !logFileName_.isEmpty(); }
    LogMode mode() const;

    // At the start of a run: with a log active, opens the run's stream on the log
    // file, which must exist. False when that fails; the warning box has then been
    // shown. True without a log.
    bool openLogForRun();
    // One reply line of the run (leading blanks are dropped here); written when a
    // log is active and its mode takes it. Write failures are ignored.
    void writeLogRecord(const QString& replyLine);
    // The Stop command's part: with a log active, the dashed line, the twelve
    // summary lines and three lines " ", then the stream is closed, so a second
    // Stop writes nothing.
    void writeLogStopBlock(const QStringList& summaryLines);

    // The menu commands.
    void startLogSaving(QAction* modeItem);
    void stopLog();
    void openPingLogFile();

    QMenu* startLogMenu() const { return startLogMenu_; }
    QAction* saveAllAction() const { return saveAllAction_; }
    QAction* saveTimeoutsAction() const { return saveTimeoutsAction_; }
    QAction* saveSuccessesAction() const { return saveSuccessesAction_; }
    QAction* stopLogAction() const { return stopLogAction_; }
    QAction* openLogAction() const { return openLogAction_; }

private:
    void showChecks();
    bool prepareFile(const QString& path);

    QMenu* logMenu_;
    QWidget* window_;
    QLineEdit* addressField_;
    QMenu* startLogMenu_;
    QAction* saveAllAction_;
    QAction* saveTimeoutsAction_;
    QAction* saveSuccessesAction_;
    QAction* stopLogAction_;
    QAction* openLogAction_;
    // The checked mode item; the check marks mirror it (Qt toggles a checkable
    // item by itself before a command could refuse the change).
    QAction* checked_ = nullptr;
    QString logFileName_;
    LogStream stream_;
    MessageBoxes prompts_;
    Pauses pauses_;
    LogDialogs dialogs_;
};

} // namespace vorlan
