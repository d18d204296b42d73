// Google Benchmark of the vendor list: reading and parsing the four files of
// Debian's ieee-data in /var/lib/ieee-data/ (no user folder), which the scanner does
// the first time a vendor is shown, and one look-up in the loaded list.
#include "vendor/vendor_files.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace vorlan;

VendorFolders SystemOnly() { return VendorFolders{{}, "/var/lib/ieee-data"}; }

void LoadDebianList(benchmark::State& state) {
    size_t assignments = 0;
    for (auto _ : state) {
        const VendorList list = LoadVendorList(SystemOnly());
        assignments = list.size();
        benchmark::DoNotOptimize(assignments);
    }
    if (assignments == 0) state.SkipWithError("no vendor list in /var/lib/ieee-data (Debian package ieee-data)");
    state.counters["assignments"] = double(assignments);
}
BENCHMARK(LoadDebianList)->Unit(benchmark::kMillisecond);

// Addresses of a 36-bit, a 28-bit and a 24-bit assignment and one the list lacks,
// in turn.
void LookUpOne(benchmark::State& state) {
    const VendorList list = LoadVendorList(SystemOnly());
    if (list.empty()) {
        state.SkipWithError("no vendor list in /var/lib/ieee-data (Debian package ieee-data)");
        return;
    }
    const char* const addresses[] = {"70-B3-D5-F2-F1-23", "20-85-93-B0-00-01", "00-22-72-01-02-03",
                                     "00-11-22-33-44-55"};
    size_t i = 0;
    for (auto _ : state) {
        std::string label = VendorLabel(list, addresses[i++ % 4]);
        benchmark::DoNotOptimize(label);
    }
}
BENCHMARK(LookUpOne);

} // namespace

BENCHMARK_MAIN();
