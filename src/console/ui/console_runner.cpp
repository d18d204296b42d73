#include "console/ui/console_runner.hpp"

#include "console/command_words.hpp"
#include "console/console_commands.hpp"
#include "console/piped_child.hpp"
#include "console/ui/child_reaper.hpp"
#include "console/utf8_carry.hpp"
#include "ui_kit/qt_text.hpp"
#include "ui_kit/yield.hpp"
#include "ui_kit/yield_counts.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>

namespace vorlan {

namespace {

// Counts the application's quit requests: Exit, the close of either window and the
// quit signals all end in QCoreApplication::quit, which hands the application a
// Quit event. A reading loop under the window's event loop never returns to it, so
// the loop itself must end when the application quits (no window of this program
// refuses its close, so a quit request always ends it). One watch per application
// object, its child.
class QuitWatch : public QObject {
    Q_OBJECT
public:
    static void install() {
        if (watch() || !QCoreApplication::instance()) return;
        watch() = new QuitWatch(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch());
    }
    // The application's watch; null before the first reading and without an application.
    static QuitWatch* instance() { return watch(); }
    // The quit requests seen so far; 0 without a watch.
    static unsigned long requests() { return watch() ? watch()->requests_ : 0; }

Q_SIGNALS:
    // Wakes the runs that wait for output.
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            ++requests_;
            Q_EMIT quitRequested();
        }
        return false;
    }

private:
    using QObject::QObject;
    static QPointer<QuitWatch>& watch() {
        static QPointer<QuitWatch> watch;
        return watch;
    }
    unsigned long requests_ = 0;
};

enum class Wake { Readable, Stop, Quit };

// Runs the event loop until the pipe has something to read (output or its end),
// `runner` is stopped, or the application quits. The notifier is enabled only
// meanwhile: a run waiting further down, under a run started from inside this
// one's wait, must not be woken again and again by output it cannot read yet.
Wake WaitForOutput(QSocketNotifier& notifier, ConsoleRunner& runner) {
    QEventLoop loop;
    Wake wake = Wake::Quit;
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        notifier.setEnabled(false);
        if (wake == Wake::Quit) wake = Wake::Readable;
        loop.quit();
    });
    // A quit wakes the wait as a stop does; the check after the piece ends the reading.
    const auto stopped = [&] {
        if (wake == Wake::Quit) wake = Wake::Stop;
        loop.quit();
    };
    QObject::connect(&runner, &ConsoleRunner::stopRequested, &loop, stopped);
    if (QuitWatch* watch = QuitWatch::instance()) QObject::connect(watch, &QuitWatch::quitRequested, &loop, stopped);
    notifier.setEnabled(true);
    loop.exec(); // returns at once when the application is quitting
    notifier.setEnabled(false);
    return wake;
}

} // namespace

ConsoleRunner::ConsoleRunner(QObject* parent) : QObject(parent) {}

void ConsoleRunner::showError(const QString& text, const QString& detail) {
    prompts_.error(owner_ ? owner_->window() : QApplication::activeWindow(), text, detail);
}

QString ConsoleRunner::executeCommand(const QString& commandLine) {
    if (!commandLine.isEmpty()) commandLine_ = commandLine;
    if (commandLine_.isEmpty()) {
        showError(CommandLineEmptyText);
        return {};
    }
    const CommandPlan plan = PlanCommand(SplitCommandWords(ToStdString(commandLine_)), FindProgram);
    OutputPipe pipe;
    // Without a pseudo-terminal to be had, a pipe: the output then comes in blocks.
    if (!plan.terminal || CreateTerminalOutput(pipe) != 0) {
        if (const int error = CreateOutputPipe(pipe)) {
            showError(PipeFailedText + QString::number(error));
            return {};
        }
    }
    StartedChild child;
    if (plan.path.empty() ||
        StartPipedChild({.path = plan.path, .argv = plan.argv, .outputFd = pipe.writeEnd.get()}, child) != 0) {
        showError(NotFoundText, ToQString(plan.missing));
        return {};
    }
    childPid_ = child.pid;
    ReapWhenEnded(std::move(child));
    // The pipe ends when the child, and whatever it started, have closed theirs.
    pipe.writeEnd.reset();
    outputs_.clear();
    QPointer<ConsoleRunner> self(this);
    readOutput(pipe.readEnd.get());
    return self ? outputs_ : QString();
}

void ConsoleRunner::readOutput(int readEnd) {
    QPointer<ConsoleRunner> self(this);
    QSocketNotifier notifier(readEnd, QSocketNotifier::Read);
    notifier.setEnabled(false);
    Utf8Carry carry;
    char buffer[PieceBytes];
    bool more = true;
    QuitWatch::install();
    const unsigned long seenQuits = QuitWatch::requests();
    // A stop asked for since the last look at stopAsked_ (between that look and a
    // wait) must end the wait as well; one asked for before the run began does not.
    unsigned long seenStops = stopRequests_;
    while (more) {
        long count = ReadPipe(readEnd, buffer, sizeof buffer);
        if (count == PipeEmpty) {
            const Wake wake = stopRequests_ != seenStops ? Wake::Stop : WaitForOutput(notifier, *this);
            if (wake == Wake::Readable) continue;
            count = 0;                 // a read that brought nothing
            more = wake == Wake::Stop; // the stop check below decides
        } else if (count <= 0) {
            more = false; // the end of the output, or a read error
        }
        std::string bytes = count > 0 ? carry.take(std::string_view(buffer, static_cast<size_t>(count))) : "";
        if (!more) bytes += carry.finish();
        const QString piece = QString::fromUtf8(bytes);
        outputs_ += piece;
        KeepNewestOutput(outputs_, outputLimit_);
        Q_EMIT receiveOutputs(piece);
        if (!self) return;
        YieldWhileBusy(ConsolePieceReadYields);
        if (!self) return;
        if (stopAsked_ || QuitWatch::requests() != seenQuits) break;
        seenStops = stopRequests_;
        YieldWhileBusy(ConsolePieceReadYields);
        if (!self) return;
    }
}

void KeepNewestOutput(QString& text, qsizetype limit) {
    if (text.size() <= limit) return;
    qsizetype cut = text.size() - (limit - limit / 8);
    if (text[cut - 1] != '\n') {
        const qsizetype lineEnd = text.indexOf('\n', cut);
        if (lineEnd >= 0 && lineEnd + 1 < text.size()) cut = lineEnd + 1;
    }
    text.remove(0, cut);
}

void ConsoleRunner::stop() {
    stopAsked_ = true;
    ++stopRequests_;
    Q_EMIT stopRequested();
}

} // namespace vorlan

#include "console_runner.moc"
