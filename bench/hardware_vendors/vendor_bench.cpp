// Google Benchmark of the vendor list: reading and parsing the four files of
// Debian's ieee-data in /var/lib/ieee-data/ (no user folder), which the scanner does
// the first time a vendor is shown, and one look-up in the loaded list.
#include "hardware_vendors/vendor_files.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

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

// A user's oui.csv of 66 MB of short rows (4.4 million distinct assignments of
// one letter each), as a hostile or broken file may be, loaded as the scanner's
// tooltips load it. "kept" is what the list holds; "peak_rss_mb" the process's
// peak resident memory so far (run this benchmark alone to read it).
void LoadShortRows66MB(benchmark::State& state) {
    char folder[] = "/tmp/vorlan-vendor-bench.XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string user = std::string(folder) + "/ieee";
    std::filesystem::create_directories(user);
    {
        std::ofstream out(user + "/oui.csv", std::ios::binary);
        out << "Registry,Assignment,Organization Name,Organization Address\n";
        char row[32];
        for (unsigned i = 0; i < 4400000; ++i) {
            const int n = std::snprintf(row, sizeof row, "MA-L,%06X,X,\n", i);
            out.write(row, n);
        }
    }
    const VendorFolders folders{user, std::string(folder) + "/none"};
    size_t kept = 0;
    for (auto _ : state) {
        const VendorList list = LoadVendorList(folders);
        kept = list.size();
        benchmark::DoNotOptimize(kept);
    }
    std::filesystem::remove_all(folder);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["kept"] = double(kept);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(LoadShortRows66MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// A user's oui.csv of 64 MB of stray quotes, each followed by 32,000 short lines
// (a record just under the 64 KiB a record may hold), then a real row: the reader
// looks at each line once, not at the whole record again at each line.
void LoadStrayQuotes64MB(benchmark::State& state) {
    char folder[] = "/tmp/vorlan-vendor-bench.XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string user = std::string(folder) + "/ieee";
    std::filesystem::create_directories(user);
    {
        std::ofstream out(user + "/oui.csv", std::ios::binary);
        std::string lines;
        for (int i = 0; i < 32000; ++i) lines += "a\n";
        char row[32];
        for (unsigned i = 0; i < 1000; ++i) {
            out << "MA-L,000000,\"Stray\n" << lines;
            const int n = std::snprintf(row, sizeof row, "MA-L,%06X,X,\n", i + 1);
            out.write(row, n);
        }
    }
    const VendorFolders folders{user, std::string(folder) + "/none"};
    size_t kept = 0;
    for (auto _ : state) {
        const VendorList list = LoadVendorList(folders);
        kept = list.size();
        benchmark::DoNotOptimize(kept);
    }
    std::filesystem::remove_all(folder);
    state.counters["kept"] = double(kept);
}
BENCHMARK(LoadStrayQuotes64MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
