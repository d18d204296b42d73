// Measures the monitor window in the test network: the time from the start of the
// process to the window being shown, and for a run at the 0.1 s interval to
// 127.0.0.1 the CPU time per echo and the resident memory as the run goes on.
// usage: monitor_bench [start-ns-since-epoch] [echo count]
#include "monitor/ui/form_main.hpp"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double NowNs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

// Notes the first paint of the window's background.
class FirstPaint : public QObject {
public:
    double at = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && at == 0) at = NowNs();
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double startNs = argc > 1 ? std::atof(argv[1]) : NowNs();
    const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
    QApplication app(argc, argv);
    vorlan::FormMain window;
    FirstPaint paint;
    window.findChild<QWidget*>("Picture1")->installEventFilter(&paint);
    window.show();

    double cpuAtStart = 0;
    double wallAtStart = 0;
    int echoes = 0;
    QObject::connect(&window, &vorlan::FormMain::echoSent, &window, [&](int, int, int status) {
        ++echoes;
        if (status != 0) std::printf("echo %d: status %d\n", echoes, status);
        if (echoes % 400 == 0 || echoes == 1)
            std::printf("after %5d echoes: resident %ld KiB\n", echoes, ResidentKiB());
        if (echoes == count) {
            // Let the echo's own drawing and panel finish first.
            QTimer::singleShot(0, &window, [&] {
                window.stopCommand();
                const double cpu = CpuSeconds() - cpuAtStart;
                const double wall = (NowNs() - wallAtStart) / 1e9;
                std::printf("run: %d echoes in %.1f s, CPU %.3f s, %.1f us CPU per echo\n", count, wall, cpu,
                            cpu / count * 1e6);
                std::printf("resident at the end of the run: %ld KiB\n", ResidentKiB());
                QCoreApplication::quit();
            });
        }
    });

    // Start the run once the window is shown and its activation is over.
    QTimer::singleShot(1000, &window, [&] {
        std::printf("start to window shown: %.1f ms\n", paint.at ? (paint.at - startNs) / 1e6 : -1.0);
        window.findChild<QAction*>("mnuPI01")->trigger();
        window.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
        std::printf("resident before the run: %ld KiB\n", ResidentKiB());
        cpuAtStart = CpuSeconds();
        wallAtStart = NowNs();
        window.pingCommand();
    });
    return app.exec();
}
