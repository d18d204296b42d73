// The latency chart (Google Benchmark, offscreen): one paint of 24 hours of echoes at
// the 1-second and the 0.1-second interval, the store's bytes per echo, and the
// monitor's tick (one echo to 127.0.0.1, its line and panel, the events after it)
// with the chart window shown and not. The ticks ping, so run it inside the test
// network: bench/monitor/run-chart-bench.
#include "monitor/latency_store.hpp"
#include "monitor/ui/chart_window.hpp"
#include "monitor/ui/form_main.hpp"
#include "monitor/ui/latency_chart.hpp"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

vorlan::LatencyStore Day(int64_t stepMs) {
    vorlan::LatencyStore store;
    for (int64_t at = 0; at < 86'400'000; at += stepMs)
        store.add(at, at % 97'000 != 0, (5 + (at / stepMs) % 13) * 1000);
    return store;
}

// One paint of the whole run into a picture of the chart's size.
void PaintDay(benchmark::State& state) {
    const vorlan::LatencyStore store = Day(state.range(0));
    vorlan::LatencyChart chart;
    chart.resize(1200, 400);
    chart.setSeries(&store, nullptr, 0);
    chart.setSpan(vorlan::ChartSpan::WholeRun);
    QImage image(chart.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["echoes"] = static_cast<double>(store.echoCount());
    state.counters["bytes_per_echo"] = static_cast<double>(store.bytes()) / static_cast<double>(store.echoCount());
}
BENCHMARK(PaintDay)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond);

void StoreAdd(benchmark::State& state) {
    vorlan::LatencyStore store;
    int64_t at = 0;
    for (auto _ : state) store.add(at += 100, true, 7000);
    // Past LatencyStore::MaxCells echoes the store's size stays put.
    state.counters["echoes"] = static_cast<double>(store.echoCount());
    state.counters["bytes"] = static_cast<double>(store.bytes());
}
BENCHMARK(StoreAdd);

// The monitor's tick with the chart window hidden (0) or shown (1); the events after
// the tick include the chart's repaint.
void MonitorTick(benchmark::State& state) {
    vorlan::FormMain w;
    w.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
    w.pingCommand();
    w.findChild<QTimer*>("Timer1")->stop();
    if (state.range(0) == 1) w.findChild<QAction*>("mnuChart")->trigger();
    for (auto _ : state) {
        w.tick();
        QCoreApplication::processEvents();
    }
    w.stopCommand();
}
BENCHMARK(MonitorTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
