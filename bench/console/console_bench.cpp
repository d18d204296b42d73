// Output through the console: for a text file of each size, `cat` of the file
// read from a pipe without the console (in 64 KiB reads and in 256-byte reads), the
// runner alone (pieces with their yields, shown nowhere), and the panel in the
// shown monitor window, with the time per piece over each tenth of the run (it must
// stay flat as the shown text grows), the longest gap between the ticks of a 10 ms
// timer (the window's responsiveness) and the resident memory.
// usage: console_bench [MiB...]                      (default: 1 10 5L)
//            a size with an L (5L, 0.5L) is one line of that size
//        console_bench --screenshot FILE cmd|ip|none COMMAND...
//            runs COMMAND in the panel, shows that picker and grabs the screen
#include "console/piped_child.hpp"
#include "console/ui/console_panel.hpp"
#include "console/ui/console_runner.hpp"
#include "monitor/ui/form_main.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace vorlan;

namespace {

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Lines of 64 bytes up to `bytes`; or, with `oneLine`, one line of `bytes` bytes.
void WriteTextFile(const QString& path, long bytes, bool oneLine) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    if (oneLine) {
        const std::string text = "the quick brown fox jumps over the lazy dog ";
        for (long n = 0; n < bytes - 1; ++n) out << text[static_cast<size_t>(n) % text.size()];
        out << '\n';
        return;
    }
    for (long n = 0; n * 64 < bytes; ++n) {
        std::string line = std::to_string(n) + " the quick brown fox jumps over the lazy dog";
        line.resize(63, '.');
        out << line << '\n';
    }
}

// Seconds for `cat path` into a pipe read in `chunk`-byte reads, with no yields.
double CatIntoPipe(const QString& path, size_t chunk) {
    QElapsedTimer clock;
    clock.start();
    OutputPipe pipe;
    CreateOutputPipe(pipe);
    StartedChild child;
    StartPipedChild({FindProgram("cat", false), {"cat", path.toStdString()}, pipe.writeEnd.get()}, child);
    pipe.writeEnd.reset();
    std::vector<char> buffer(chunk);
    int fd = pipe.readEnd.get();
    ::fcntl(fd, F_SETFL, 0); // blocking reads here
    while (ReadPipe(fd, buffer.data(), chunk) > 0) {
    }
    while (!ReapChild(child.pid)) ::usleep(100);
    return clock.nsecsElapsed() / 1e9;
}

// Watches the event loop: the longest gap between two ticks of a 10 ms timer.
struct Responsiveness {
    QTimer timer;
    QElapsedTimer since;
    qint64 longestNs = 0;
    Responsiveness() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestNs = std::max(longestNs, since.nsecsElapsed());
            since.restart();
        });
    }
    void start() {
        longestNs = 0;
        since.start();
        timer.start();
    }
    double stopMs() {
        timer.stop();
        return longestNs / 1e6;
    }
};

void Report(const char* what, long bytes, double seconds, const std::vector<qint64>& pieceEnds, double gapMs) {
    const size_t pieces = pieceEnds.size();
    std::printf("  %-34s %7.2f s  %6zu pieces  %6.1f us/piece  longest tick gap %6.1f ms  resident %ld KiB\n", what,
                seconds, pieces, pieces ? seconds / pieces * 1e6 : 0.0, gapMs, ResidentKiB());
    if (pieces < 20) return;
    std::printf("  %-34s", "  us/piece per tenth of the run:");
    for (int tenth = 0; tenth < 10; ++tenth) {
        const size_t from = pieces * tenth / 10, to = pieces * (tenth + 1) / 10 - 1;
        std::printf(" %6.1f", (pieceEnds[to] - pieceEnds[from]) / 1e3 / double(to - from));
    }
    std::printf("\n");
    (void)bytes;
}

// The address list the picker shows in the screenshot, in the private data folder
// of the test network.
void WriteScreenshotAddresses() {
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/vorlan";
    QDir().mkpath(folder);
    std::ofstream list((folder + "/VorlanIPsList.txt").toStdString(), std::ios::binary);
    list << "127.0.0.1\r\n127.0.0.2\r\n127.0.0.200\r\n198.18.0.2\r\n \r\n";
}

// picker: "cmd" or "ip" shows that list over the output after the run.
int Screenshot(const QString& file, const QString& picker, const QString& command) {
    if (qEnvironmentVariableIsSet("VORLAN_TESTNET")) WriteScreenshotAddresses();
    FormMain window;
    window.show();
    auto* panel = window.findChild<ConsolePanel*>("Text111");
    panel->setPrompts(vorlan::MessageBoxes([](const vorlan::MessageBox& box) {
        if (box.kind != vorlan::MessageBox::Kind::Error) return vorlan::MessageBoxes().show(box);
        std::printf("error box: %s\n", qPrintable(box.text));
        return true;
    }));
    QTimer::singleShot(500, &window, [&] {
        panel->open();
        panel->findChild<QLineEdit*>("TextDosCmd")->setText(command);
        panel->run();
        if (picker == "cmd") panel->findChild<QPushButton*>("CommandSel")->click();
        if (picker == "ip") panel->findChild<QPushButton*>("Command8")->click();
        QTimer::singleShot(500, &window, [&] {
            window.screen()->grabWindow(0).save(file);
            std::printf("screenshot: %s\n", qPrintable(file));
            QCoreApplication::quit();
        });
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() >= 4 && args[0] == "--screenshot") return Screenshot(args[1], args[2], args.mid(3).join(' '));
    if (args.isEmpty()) args = {"1", "10", "5L"};

    QTemporaryDir folder;
    FormMain window;
    window.show();
    auto* panel = window.findChild<ConsolePanel*>("Text111");
    panel->open();
    Responsiveness watch;

    for (QString size : args) {
        const bool oneLine = size.endsWith('L');
        if (oneLine) size.chop(1);
        const long bytes = static_cast<long>(size.toDouble() * 1024 * 1024);
        const QString path = folder.filePath(QString("output-%1MiB%2.txt").arg(size, oneLine ? "-line" : ""));
        WriteTextFile(path, bytes, oneLine);
        std::printf("%s MiB of output (%ld bytes)%s:\n", qPrintable(size), bytes, oneLine ? " in one line" : "");
        std::printf("  %-34s %7.3f s\n", "cat into a pipe, 64 KiB reads", CatIntoPipe(path, 65536));
        std::printf("  %-34s %7.3f s\n", "cat into a pipe, 256-byte reads", CatIntoPipe(path, 256));

        {
            ConsoleRunner runner;
            std::vector<qint64> ends;
            QElapsedTimer clock;
            QObject::connect(&runner, &ConsoleRunner::receiveOutputs,
                             [&](const QString&) { ends.push_back(clock.nsecsElapsed()); });
            watch.start();
            clock.start();
            const QString outputs = runner.executeCommand("cat " + path);
            const double seconds = clock.nsecsElapsed() / 1e9;
            Report("runner alone (pieces not shown)", bytes, seconds, ends, watch.stopMs());
            if (outputs.size() != bytes)
                std::printf("  runner: %lld characters, expected %ld\n", outputs.size(), bytes);
        }

        {
            std::vector<qint64> ends;
            QElapsedTimer clock;
            QMetaObject::Connection pieces;
            auto* output = panel->findChild<QPlainTextEdit*>("txtOutputs");
            // The run makes its runner: follow its pieces from the first one on.
            auto first = QObject::connect(output, &QPlainTextEdit::textChanged, [&] {
                if (pieces) return;
                pieces = QObject::connect(panel->runner(), &ConsoleRunner::receiveOutputs,
                                          [&](const QString&) { ends.push_back(clock.nsecsElapsed()); });
            });
            panel->findChild<QLineEdit*>("TextDosCmd")->setText("cat " + path);
            watch.start();
            clock.start();
            panel->run();
            const double seconds = clock.nsecsElapsed() / 1e9;
            QObject::disconnect(first);
            Report("panel in the monitor window", bytes, seconds, ends, watch.stopMs());
            std::printf("  %-34s %lld characters kept\n", "  output box:", output->document()->characterCount() - 1LL);
        }
    }
    return 0;
}
