// Google Benchmark of the address list's load path without a window: reading the
// file, parsing it and picking and sorting what each window shows, for generated
// lists of 30,000 and 100,000 lines.
#include "addressbook/list_file.hpp"
#include "generated_list.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace vorlan;

// A folder holding a generated list of `count` lines, removed at the end.
class ListFolder {
public:
    explicit ListFolder(size_t count) {
        std::string pattern = "/tmp/vorlan-listbench.XXXXXX";
        if (::mkdtemp(pattern.data())) folder_ = pattern;
        std::ofstream(AddressListPath(folder_), std::ios::binary) << FormatListFile(GeneratedListLines(count));
    }
    ~ListFolder() {
        std::remove(AddressListPath(folder_).c_str());
        std::remove(folder_.c_str());
    }
    const std::string& path() const { return folder_; }

private:
    std::string folder_;
};

ListFileLines Read(benchmark::State& state, const std::string& folder) {
    ListFileError error;
    ListFileLines file = ReadAddressList(folder, error);
    if (error) state.SkipWithError(error.description.c_str());
    return file;
}

void BM_ReadAndParse(benchmark::State& state) {
    ListFolder folder(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        ListFileLines file = Read(state, folder.path());
        benchmark::DoNotOptimize(file.lines.data());
    }
}

void BM_LoadMonitorList(benchmark::State& state) {
    ListFolder folder(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> entries = MonitorEntries(Read(state, folder.path()));
        benchmark::DoNotOptimize(entries.data());
    }
}

void BM_LoadScannerList(benchmark::State& state) {
    ListFolder folder(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> ranges = ScannerRanges(Read(state, folder.path()));
        benchmark::DoNotOptimize(ranges.data());
    }
}

BENCHMARK(BM_ReadAndParse)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMonitorList)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScannerList)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
