#include "console/console_runner.hpp"

#include "console/child_reaper.hpp"
#include "console/command_words.hpp"
#include "console/console_commands.hpp"
#include "console/piped_child.hpp"
#include "console/utf8_carry.hpp"
#include "periphery/program_state.hpp"
#include "periphery/qt_text.hpp"
#include "periphery/yield.hpp"
#include "periphery/yield_counts.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>

namespace vorlan {

namespace {

// Tells the runs that wait for output that a stop was asked for.
class StopSignal : public QObject {
    Q_OBJECT
public:
    static StopSignal& instance() {
        static StopSignal signal;
        return signal;
    }
Q_SIGNALS:
    void requested();
};

// Counts the stops requested, so that a reading loop knows whether one came since
// it last looked at ConsoleStop: a stop requested between that look and the wait
// for output must end the wait as well.
unsigned long StopRequests = 0;

// Counts the application's quit requests: Exit, the close of either window and the
// quit signals all end in QCoreApplication::quit, which hands the application a
// Quit event. A reading loop under the window's event loop never returns to it, so
// the loop itself must end when the application quits (no window of this program
// refuses its close, so a quit request always ends it).
unsigned long QuitRequests = 0;

class QuitWatch : public QObject {
public:
    static void install() {
        static QPointer<QuitWatch> watch;
        if (watch || !QCoreApplication::instance()) return;
        watch = new QuitWatch(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            ++QuitRequests;
            Q_EMIT StopSignal::instance().requested(); // wakes the runs that wait for output
        }
        return false;
    }

private:
    using QObject::QObject;
};

enum class Wake { Readable, Stop, Quit };

// Runs the event loop until the pipe has something to read (output or its end), a
// stop is requested, or the application quits; returns at once when a stop was
// requested since `seenStops`. The notifier is enabled only meanwhile: a run
// waiting further down, under a run started from inside this one's wait, must not
// be woken again and again by output it cannot read yet.
Wake WaitForOutput(QSocketNotifier& notifier, unsigned long seenStops) {
    if (StopRequests != seenStops) return Wake::Stop;
    QEventLoop loop;
    Wake wake = Wake::Quit;
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        notifier.setEnabled(false);
        if (wake == Wake::Quit) wake = Wake::Readable;
        loop.quit();
    });
    QObject::connect(&StopSignal::instance(), &StopSignal::requested, &loop, [&] {
        if (wake == Wake::Quit) wake = Wake::Stop;
        loop.quit();
    });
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
    const unsigned long seenQuits = QuitRequests;
    unsigned long seenStops = StopRequests;
    while (more) {
        long count = ReadPipe(readEnd, buffer, sizeof buffer);
        if (count == PipeEmpty) {
            const Wake wake = WaitForOutput(notifier, seenStops);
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
        if (Program().consoleStop || QuitRequests != seenQuits) break;
        seenStops = StopRequests;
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

void RequestConsoleStop() {
    Program().consoleStop = true;
    ++StopRequests;
    Q_EMIT StopSignal::instance().requested();
}

} // namespace vorlan

#include "console_runner.moc"
