// The console's command runner: runs one command line as a child process, with no
// shell in front, its standard output and standard error joined in one pipe, and
// hands the output on in pieces while the command runs.
#pragma once

#include "periphery/message_boxes.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>

namespace vorlan {

// The most output bytes one piece carries.
inline constexpr size_t PieceBytes = 256;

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
    // All output of the current or the last run that started.
    QString outputs() const { return outputs_; }

    // Runs `commandLine` (when not empty it replaces the stored one first, else the
    // stored one runs) and returns when the reading has ended: with the outputs, or
    // with empty text when the run did not start (an error box was shown, no piece
    // was raised and the outputs are as they were).
    //
    // The words of the line (SplitCommandWords) name the program and its
    // arguments (PlanCommand). While it runs, each read of at most PieceBytes bytes
    // is decoded as UTF-8 (a character split between reads waits for its rest),
    // added to the outputs and raised as receiveOutputs, in order; the read that
    // meets the end of the output raises an empty piece. After each piece the window
    // yields ConsolePieceReadYields times, reads ConsoleStop (set: the reading
    // ends), and yields as often again.
    //
    // Waiting for output runs the event loop, so the window stays responsive while
    // the command is silent. A stop requested during such a wait (RequestConsoleStop)
    // ends it at once, as a read that brought nothing: an empty piece, then the stop
    // check. A ConsoleStop already set when a wait begins does not end it: the first
    // read of a run started with ConsoleStop set waits for output and is shown.
    // When the application is quitting, the wait ends the reading as the end of the
    // output does.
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

Q_SIGNALS:
    // One read's text; empty for a read that brought no bytes.
    void receiveOutputs(const QString& piece);

private:
    void readOutput(int readEnd);
    void showError(const QString& text, const QString& detail = {});

    QString commandLine_;
    QString outputs_;
    MessageBoxes prompts_;
    QPointer<QWidget> owner_;
    int childPid_ = -1;
};

// Sets ConsoleStop and wakes every run that waits for its command's output, so the
// stop takes effect at once, also while the command is silent.
void RequestConsoleStop();

} // namespace vorlan
