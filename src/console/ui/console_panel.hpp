// The console panel of the monitor window: the user picks one of the listed
// commands or types any command line, can add an address from the address list,
// runs it and reads its output in the panel while the command runs.
#pragma once

#include "console/ui/console_runner.hpp"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vorlan {

class ConsolePanel : public QWidget {
    Q_OBJECT
public:
    // The most characters the output box keeps, as many as the runner keeps. Beyond
    // it the oldest lines go, in steps of an eighth of the limit so that the cost
    // per piece stays flat; the newest output always stays whole.
    static constexpr int StandardOutputLimit = KeptOutputCharacters;

    // Made hidden, with its controls at their places; the window places the panel.
    explicit ConsolePanel(QWidget* parent = nullptr);
    ~ConsolePanel() override;

    // Start-up steps of the window: the first runner, and the command list.
    void createRunner();
    void fillCommandList();
    // The address picker's entries, after each load of the address list.
    void setAddresses(const QStringList& entries);

    // The panel's commands (its buttons, lists and keys reach these too).
    void open(); // show the panel and bring it to the front
    void run();
    void stop();
    void quit(); // hide the panel and stop, also for X
    void copyOutput();
    // "Copy IPconfig Result" of the Edit menu: the output, trimmed; with no output
    // the clipboard is left empty.
    void copyResult();
    void showCommandHelp(const QString& command);
    void pickAddress(const QString& address);
    void showCommandPicker();
    void showAddressPicker();
    void clearCommandLine();

    // The window's current runner.
    ConsoleRunner* runner() const { return runner_.get(); }

    // The window's message boxes: the runners' error boxes and the warning box of a
    // failed Run (its text is the failure's description + " ()"), all parented to
    // the panel's window. The standard ones by default.
    void setPrompts(const MessageBoxes& prompts);
    // Replaceable for tests.
    void setOutputLimit(int characters) { outputLimit_ = characters; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // How the output view moves as pieces arrive: follow the end, or stay at the start.
    enum class ScrollMode { None, End, Start };

    void newRunner();
    void forEachRunner(const std::function<void(ConsoleRunner&)>& step);
    void showPiece(const QString& piece);
    void showHeldOutput();
    void addOutput(const QString& piece);
    void takeOutput();
    void moveCaret();
    void emptyOutput();
    void setBusyPointer(bool busy);
    void setClearColour(const QColor& colour);

    std::shared_ptr<ConsoleRunner> runner_;             // a run in progress holds its own as well
    std::vector<std::weak_ptr<ConsoleRunner>> runners_; // every runner made, while it lives
    MessageBoxes prompts_;
    ScrollMode scrollMode_ = ScrollMode::None;
    int outputLimit_ = StandardOutputLimit;
    bool pendingCarriageReturn_ = false; // a piece ended between CR and LF
    // The box's text as the pieces make it, each one appended and the oldest lines
    // cut beyond the limit. The box takes it at most every ShowIntervalMs, and after
    // a costly take waits longer (showPiece), since each take lays out and paints
    // the box anew, and a long line as a whole.
    QString shownText_;
    qsizetype takenLength_ = 0;    // the characters of shownText_ at the last take
    qsizetype addedSinceTake_ = 0; // added to its end since
    qsizetype cutSinceTake_ = 0;   // cut from its front since
    qsizetype lastLineStart_ = 0;  // where its newest line starts
    QElapsedTimer sinceTaken_;     // invalid: the next piece is taken at once
    qint64 holdMs_ = 0;            // how long pieces wait after the last take
    QTimer takeTimer_;             // takes what waits when no further piece comes

    // Controls by role; the comments give their objectNames.
    QLabel* prompt_ = nullptr;             // Label2
    QLineEdit* commandLine_ = nullptr;     // TextDosCmd
    QLabel* clearLabel_ = nullptr;         // Label3
    QPushButton* commandPicker_ = nullptr; // CommandSel
    QPushButton* addressPicker_ = nullptr; // Command8
    QPushButton* closeButton_ = nullptr;   // CommandQuit2
    QPushButton* runButton_ = nullptr;     // CommandRun
    QPushButton* stopButton_ = nullptr;    // CommandStop2
    QPushButton* copyButton_ = nullptr;    // CommandCopy
    QPushButton* quitButton_ = nullptr;    // CommandQuit
    QPlainTextEdit* output_ = nullptr;     // txtOutputs
    QListWidget* commandList_ = nullptr;   // ListCmd
    QListWidget* addressList_ = nullptr;   // List2
};

} // namespace vorlan
