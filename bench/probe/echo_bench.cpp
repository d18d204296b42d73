// Google Benchmark of the echo engine in the test network: one sendEcho to
// 127.0.0.1 (median over thousands of echoes) and one sendEcho to a silent
// address against its 500 ms timeout. run-echo-bench sets these beside iputils
// ping timed by hyperfine in the same run.
#include "platform/echo.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char* SocketKindName(vorlan::IcmpSocketKind kind) {
    switch (kind) {
    case vorlan::IcmpSocketKind::Ping: return "ping";
    case vorlan::IcmpSocketKind::Raw: return "raw";
    default: return "none";
    }
}

void Echo(benchmark::State& state, const char* target, int32_t expected) {
    auto reply = std::make_unique<vorlan::EchoReply>();
    vorlan::EchoEngine engine;
    const std::string payload(32, 'X');
    for (auto _ : state) {
        if (engine.sendEcho(target, payload, *reply) != expected) {
            state.SkipWithError("unexpected echo status");
            break;
        }
    }
    state.SetLabel(std::string(SocketKindName(engine.lastSocketKind())) + " socket");
}

void BM_SendEchoLoopback(benchmark::State& state) { Echo(state, "127.0.0.1", 0); }
void BM_SendEchoSilent(benchmark::State& state) {
    const char* silent = std::getenv("VORLAN_SILENT");
    Echo(state, silent ? silent : "127.0.0.200", 11010);
}

BENCHMARK(BM_SendEchoLoopback)
    ->Iterations(5000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) {
                            double m = v.front();
                            for (double x : v) m = x > m ? x : m;
                            return m;
                        })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendEchoSilent)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("max",
                        [](const std::vector<double>& v) {
                            double m = v.front();
                            for (double x : v) m = x > m ? x : m;
                            return m;
                        })
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
