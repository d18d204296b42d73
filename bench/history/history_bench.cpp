// Google Benchmark of the scan history: a finished /24 scan stored and compared
// with the scans before (one transaction), the past of a /24 read ahead (as
// vorlan-scan --changes does), and the scanner window made with an empty
// history and with one of 1,000 scans of a /24, which it must not read then.
// Every database lives in a private folder under /tmp.
#include "history/history_store.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/scanner_state.hpp"
#include "temp_folder.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace vorlan;

constexpr uint32_t Net = 0xC0A80100; // 192.168.1.0/24
constexpr int Hosts = 40;            // answering addresses of each scan

// A complete scan of 192.168.1.0/24 whose first `Hosts` addresses answer, with
// the hardware address of one of them changing from scan to scan.
FinishedScan Slash24(int64_t when) {
    FinishedScan scan{when, when + 3, {IpAddress::V4(Net), IpAddress::V4(Net + 255)}, true, {}};
    for (uint32_t host = 0; host < 256; ++host) {
        if (host < Hosts) {
            const uint64_t hardware = 0x00163E000000 | uint64_t(host) << 8 | (host == 7 ? uint64_t(when & 255) : 0);
            scan.rows.push_back({IpAddress::V4(Net + host), HostVerdict::Echo, 1, 64,
                                 "host" + std::to_string(host) + ".lan", HardwareAddress::FromBits(hardware)});
        } else {
            scan.rows.push_back({IpAddress::V4(Net + host), HostVerdict::Dead, {}, {}, "", {}});
        }
    }
    return scan;
}

// A history of `scans` /24 scans in `folder`.
std::string MakeHistory(const std::string& folder, int scans) {
    const std::string path = folder + "/vorlan/history.sqlite";
    HistoryStore store;
    std::string error;
    if (!store.open(path, error)) std::abort();
    for (int i = 0; i < scans; ++i)
        if (!store.record(Slash24(1700000000 + i * 3600), error)) std::abort();
    return path;
}

void StoreAndCompareSlash24(benchmark::State& state) {
    vorlan::testing::TempFolder folder("history-bench");
    const std::string path = MakeHistory(folder.path(), int(state.range(0)));
    HistoryStore store;
    std::string error;
    if (!store.open(path, error)) return state.SkipWithError(error.c_str());
    int64_t when = 1800000000;
    size_t changed = 0;
    for (auto _ : state) {
        const auto changes = store.record(Slash24(when++), error);
        if (!changes) return state.SkipWithError(error.c_str());
        for (const HostChange& c : *changes) changed += c.isChange();
    }
    state.counters["changes/scan"] = double(changed) / double(state.iterations());
}
BENCHMARK(StoreAndCompareSlash24)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

void PastOfSlash24(benchmark::State& state) {
    vorlan::testing::TempFolder folder("history-bench");
    HistoryStore store;
    std::string error;
    if (!store.open(MakeHistory(folder.path(), 1000), error)) return state.SkipWithError(error.c_str());
    std::vector<IpAddress> addresses;
    for (uint32_t host = 0; host < 256; ++host) addresses.push_back(IpAddress::V4(Net + host));
    for (auto _ : state) {
        auto pasts = store.pastOf(addresses, error);
        benchmark::DoNotOptimize(pasts);
    }
}
BENCHMARK(PastOfSlash24)->Unit(benchmark::kMillisecond);

// The scanner window as the shell makes it at the monitor's first activation, shown and
// gone again, with an empty history and with 1,000 stored scans.
void ScannerStartUp(benchmark::State& state) {
    vorlan::testing::TempFolder folder("history-bench");
    MakeHistory(folder.path(), int(state.range(0))); // the same folders either way
    ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    ScannerState program;
    for (auto _ : state) {
        QWidget monitor;
        auto window = std::make_unique<FormIPScan>(
            &monitor, FormIPScan::Options{.starter = {}, .prompts = {}, .route = nullptr, .state = &program});
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.get());
    }
}
BENCHMARK(ScannerStartUp)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vorlan::testing::TempFolder runtime("history-bench-run");
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
