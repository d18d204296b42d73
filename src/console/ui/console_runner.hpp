// The console's command runner: runs one command line as a child process, with no
// shell in front, its standard output and standard error joined in one pipe (a
// pseudo-terminal for a listed command that needs one), and hands the output on in
// pieces while the command runs.
#pragma once

#include "ui_kit/message_boxes.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>

namespace vorlan {

// The most output bytes one piece carries.
inline constexpr size_t PieceBytes = 256;

// The most characters of a run's output that are kept, by the runner and by the
// console panel's output box: a command that never ends must not grow the program
// without bound.
inline constexpr int KeptOutputCharacters = 1 << 20;

// Drops the oldest part of `text` once it holds more than `limit` characters, in one
// step down to seven eighths of the limit, so that the cost per piece stays flat:
// whole lines go, unless the cut lies in the last line. The newest output always
// stays whole.
void KeepNewestOutput(QString& text, qsizetype limit);

// The texts of the runner's three error boxes.
inline constexpr const char* CommandLineEmptyText = "Command Line empty";
inline constexpr const char* PipeFailedText = "CreatePipe failed. Error: "; // then the errno in decimal
inline constexpr const char* NotFoundText = "File or command not found";

class ConsoleRunner : public QObject {
    Q_OBJECT
public:
    explicit ConsoleRunner(QObject* parent = nullptr);

    QString commandLine() const { return commandLine_; }
    void setCommandLine(const QString& line) { commandLine_ = line; }
    // The output of the current or the last run that started: all of it, or its
    // newest part beyond outputLimit() characters (KeepNewestOutput).
    QString outputs() const { return outputs_; }
    qsizetype outputLimit() const { return outputLimit_; }
    void setOutputLimit(qsizetype characters) { outputLimit_ = characters; }

    // Runs `commandLine` (when not empty it replaces the stored one first, else the
    // stored one runs) and returns when the reading has ended: with the outputs, or
    // with empty text when the run did not start (an error box was shown, no piece
    // was raised and the outputs are as they were).
    //
    // The words of the line (SplitCommandWords) name the program and its
    // arguments (PlanCommand). While it runs, each read of at most PieceBytes bytes
    // is decoded as UTF-8 (a character split between reads waits for its rest),
    // added to the outputs (their newest outputLimit characters are kept) and
    // raised as receiveOutputs, in order; the read that
    // meets the end of the output raises an empty piece. After each piece the window
    // yields ConsolePieceReadYields times, looks at stopAsked() (set: the reading
    // ends), and yields as often again.
    //
    // Waiting for output runs the event loop, so the window stays responsive while
    // the command is silent. A stop requested during such a wait (stop()) ends it at
    // once, as a read that brought nothing: an empty piece, then the stop check. A
    // stop already asked for when a wait begins does not end it: the first read of
    // a run started with stopAsked() set waits for output and is shown.
    // When the application quits (Exit, the close of either window, a quit signal),
    // the reading ends at once, as after a stop: a wait ends as at the end of the
    // output, and a command that goes on writing is read no further than the piece
    // in hand, so the window's event loop can return and the program end.
    //
    // The child is never waited for: after a stop it goes on, unread, until it ends
    // or its next write fails; it is reaped when it ends (ReapWhenEnded). A run
    // started from inside a piece (by another Run or a help click) runs to its end
    // before this one goes on.
    QString executeCommand(const QString& commandLine = {});

    // The error boxes: the fixed text, and a line of detail under it where there is
    // one (which tool a listed command lacks). Their parent is the window of `owner`,
    // or without one the application's active window when the box is shown.
    void setPrompts(const MessageBoxes& prompts, QWidget* owner = nullptr) {
        prompts_ = prompts;
        owner_ = owner;
    }
    // The process id of the last child this runner started; -1 before the first.
    int childPid() const { return childPid_; }

    // The console's stop: sets stopAsked() and raises stopRequested, which wakes
    // every run of this runner that waits for its command's output (a run started
    // inside one of its pieces too), so the stop takes effect at once, also while
    // the command is silent.
    void stop();
    // Whether a stop was asked for since the last clearStop(); the console panel
    // clears it before each Run and each help run.
    bool stopAsked() const { return stopAsked_; }
    void clearStop() { stopAsked_ = false; }

Q_SIGNALS:
    // Raised by stop(): wakes the runs that wait for output.
    void stopRequested();
    // One read's text; empty for a read that brought no bytes.
    void receiveOutputs(const QString& piece);

private:
    void readOutput(int readEnd);
    void showError(const QString& text, const QString& detail = {});

    QString commandLine_;
    QString outputs_;
    qsizetype outputLimit_ = KeptOutputCharacters;
    MessageBoxes prompts_;
    QPointer<QWidget> owner_;
    int childPid_ = -1;
    bool stopAsked_ = false;
    // Counts the stops, so that a reading loop knows whether one came since it last
    // looked at stopAsked_.
    unsigned long stopRequests_ = 0;
};

} // namespace vorlan
