// The ping log of the monitor window: the menu "&Auto.Save.Ping.Log", starting and
// stopping a log, the record filter of a run and the block that Stop appends.
//
// Wiring in FormMain (the window creates the menu; this fills it or takes the
// items it holds):
//   log_ = new PingLog(mnuExportPing, this, TextIP, this);
//   run start (Ping command):      if (!log_->openLogForRun()) { end the command }
//       (false: the warning box has been shown; no run starts, the list is untouched)
//   each reply line (ProcessEcho): log_->writeLogRecord(replyLine);
//   Stop command:                  log_->writeLogStopBlock(twelveSummaryLines);
#pragma once

#include "addressbook/prompts.hpp"
#include "monitor/ping_log.hpp"
#include "monitor/ping_log_file.hpp"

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

    static LogDialogs Standard();
    LogDialogs Complete() const;
};

class PingLog : public QObject {
    Q_OBJECT
public:
    // mnuExportPing: the top menu. Items the window already put there are found by
    // their names (mnuStartLog, mnuExpAll, ...) and given their commands; when it
    // is empty they are made here. textIP: the monitor's address field, whose text
    // proposes the file name.
    PingLog(QMenu* mnuExportPing, QWidget* window, QLineEdit* textIP, QObject* parent = nullptr);

    void setPrompts(const Prompts& prompts) { prompts_ = prompts.Complete(); }
    void setDialogs(const LogDialogs& dialogs) { dialogs_ = dialogs.Complete(); }

    // LogFileName: the active log, empty when none.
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

    QMenu* mnuStartLog() const { return mnuStartLog_; }
    QAction* mnuExpAll() const { return mnuExpAll_; }
    QAction* mnuExpTimeout() const { return mnuExpTimeout_; }
    QAction* mnuExpSucceed() const { return mnuExpSucceed_; }
    QAction* mnuStopLog() const { return mnuStopLog_; }
    QAction* mnuOpenPingLog() const { return mnuOpenPingLog_; }

private:
    void showChecks();
    bool prepareFile(const QString& path);

    QMenu* mnuExportPing_;
    QWidget* window_;
    QLineEdit* textIP_;
    QMenu* mnuStartLog_;
    QAction* mnuExpAll_;
    QAction* mnuExpTimeout_;
    QAction* mnuExpSucceed_;
    QAction* mnuStopLog_;
    QAction* mnuOpenPingLog_;
    // The checked mode item; the check marks mirror it (Qt toggles a checkable
    // item by itself before a command could refuse the change).
    QAction* checked_ = nullptr;
    QString logFileName_;
    LogStream stream_;
    Prompts prompts_;
    LogDialogs dialogs_;
};

} // namespace vorlan
