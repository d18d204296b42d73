// Measures one scan of the scanner window in the test network: the time from the
// start command to the finish box, the largest gap between two ticks of a 10 ms
// timer in the window thread (its longest stall), and, sampled every 5 ms from a
// thread of its own, the peak number of worker processes and their memory.
// usage: scanner_bench FIRST LAST SPEED [RUNS]
//   SPEED is the options dialog's "Scan Speed" (90 is the default, 100 no pause).
#include "addressbook/ui/address_book.hpp"
#include "scanner/scan_options.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/scanner_state.hpp"
#include "scanner/ui/worker_deploy.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string NetworkOf(const std::string& pid) {
    char link[128] = {};
    const ssize_t n = ::readlink(("/proc/" + pid + "/ns/net").c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, size_t(n)) : std::string();
}

struct WorkerSample {
    int count = 0;
    long residentKiB = 0;     // summed resident set sizes
    long proportionalKiB = 0; // summed proportional set sizes: shared pages split among their users
};

// The worker processes of this network namespace now.
WorkerSample SampleWorkers(const std::string& here, bool withProportional) {
    WorkerSample s;
    DIR* proc = ::opendir("/proc");
    if (!proc) return s;
    const long pageKiB = ::sysconf(_SC_PAGESIZE) / 1024;
    while (dirent* e = ::readdir(proc)) {
        const std::string pid = e->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name != "Quellix306" || NetworkOf(pid) != here) continue;
        std::ifstream statm("/proc/" + pid + "/statm");
        long size = 0, resident = 0;
        if (!(statm >> size >> resident)) continue;
        ++s.count;
        s.residentKiB += resident * pageKiB;
        if (withProportional) {
            std::ifstream rollup("/proc/" + pid + "/smaps_rollup");
            std::string key;
            long value = 0;
            while (rollup >> key) {
                if (key == "Pss:") {
                    rollup >> value;
                    s.proportionalKiB += value;
                    break;
                }
            }
        }
    }
    ::closedir(proc);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 4) {
        std::fprintf(stderr, "usage: scanner_bench FIRST LAST SPEED [RUNS]\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString first = argv[1], last = argv[2];
    const std::string speed = argv[3];
    const int runs = argc > 4 ? std::atoi(argv[4]) : 1;

    vorlan::ScannerState program;
    vorlan::DeployEmbeddedWorker(program);
    if (!program.workerProblem.empty()) {
        std::fprintf(stderr, "%s\n", program.workerProblem.c_str());
        return 1;
    }
    // Another worker to compare with (a benchmark's copy), when one is named.
    if (const char* worker = std::getenv("VORLAN_BENCH_WORKER"); worker && *worker) program.workerPath = worker;
    program.scanPause = vorlan::ScanPauseFromSpeedText(speed);
    QWidget monitor;
    vorlan::FormIPScan::Options options;
    options.state = &program;
    // The finish box is left out; refusals and failures are printed.
    options.prompts = vorlan::MessageBoxes([](const vorlan::MessageBox& box) {
        using Kind = vorlan::MessageBox::Kind;
        if (box.kind == Kind::Warning || box.kind == Kind::Error) std::printf("warning: %s\n", qPrintable(box.text));
        if (box.kind != Kind::Information && box.kind != Kind::Warning && box.kind != Kind::Error)
            return vorlan::MessageBoxes().show(box);
        return true;
    });
    vorlan::FormIPScan window(&monitor, options);
    window.show();
    // The range goes into the list before the first run, so every run does the same.
    window.addressBook()->addScannerRange(first + QString(40, ' ') + last);

    // The window thread's stalls: the largest gap between two ticks of a 10 ms timer.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, longestGap = 0;
    qint64 dispatchEnded = 0, lastReport = 0; // when the tick first saw them
    bool measuring = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measuring && lastTick) longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        if (!measuring) return;
        if (!dispatchEnded && window.progress().dispatchTotal > 0) dispatchEnded = now;
        const vorlan::ScanIntakeState& intake = window.run().intake();
        if (!lastReport && !intake.results.empty() && intake.receivedCount >= int32_t(intake.results.size()))
            lastReport = now;
    });
    ticker.start(10);

    const std::string here = NetworkOf("self");
    std::atomic<bool> sampling{false};
    std::atomic<bool> done{false};
    WorkerSample peak;
    std::thread sampler([&] {
        while (!done) {
            if (sampling) {
                WorkerSample s = SampleWorkers(here, false);
                if (s.count > peak.count) {
                    s = SampleWorkers(here, true);
                    if (s.count >= peak.count) peak = s;
                }
                if (s.residentKiB > peak.residentKiB) peak.residentKiB = s.residentKiB;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    int run = 0;
    qint64 startedAt = 0;
    auto startRun = [&] {
        window.findChild<QLineEdit*>("TextIP")->setText(first);
        window.findChild<QLineEdit*>("TextIP2")->setText(last);
        peak = {};
        longestGap = 0;
        lastTick = 0;
        dispatchEnded = lastReport = 0;
        measuring = true;
        sampling = true;
        startedAt = clock.nsecsElapsed();
        window.startCommand();
    };
    QObject::connect(&window, &vorlan::FormIPScan::scanFinished, [&](qint64 seconds) {
        const double elapsed = double(clock.nsecsElapsed() - startedAt) / 1e9;
        measuring = false;
        sampling = false;
        const vorlan::ScanIntakeState& intake = window.run().intake();
        // The answering and present hosts whose MAC Address cell shows an address.
        int withHardware = 0;
        for (const vorlan::HostRecord& record : window.snapshot())
            if (record.verdict != vorlan::HostVerdict::Dead &&
                !vorlan::ShownTexts(record, vorlan::ShownDetails::WithLink).macAddress.empty())
                ++withHardware;
        std::printf("run %d: %s to %s at speed %s (pause %d ms): finish box after %.2f s (it says %lld s); "
                    "%d answered, %d dead of %zu, %d with a hardware address; dispatch ended after %.2f s, last "
                    "report after %.2f s; "
                    "longest stall %.1f ms; peak %d workers, resident %ld KiB (proportional %ld KiB at that peak)\n",
                    run + 1, qPrintable(first), qPrintable(last), speed.c_str(), program.scanPause, elapsed,
                    static_cast<long long>(seconds), intake.activeCount, intake.deadCount, intake.results.size(),
                    withHardware, double(dispatchEnded - startedAt) / 1e9, double(lastReport - startedAt) / 1e9,
                    double(longestGap) / 1e6, peak.count, peak.residentKiB, peak.proportionalKiB);
        if (++run < runs) {
            // Let the stragglers of this run end first.
            QTimer::singleShot(3000, &window, startRun);
        } else {
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        }
    });
    QTimer::singleShot(200, &window, startRun);
    const int rc = app.exec();
    done = true;
    sampler.join();
    return rc;
}
