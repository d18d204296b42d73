#include "scanner/scan_run.hpp"

#include <utility>
#include <vector>

namespace vorlan {

void ScanRun::begin(ScanClock::time_point now) {
    startTime_ = now;
    snapshot_.clear();
    stopRequested_ = false;
    progress_ = {};
    intake_.ReceivedCount = 0;
    intake_.ActiveCount = 0;
    intake_.DeadCount = 0;
    entryCount_ = 0;
    nextEntry_ = 0;
}

void ScanRun::settle() {
    stopTicks_ = 0;
    progress_.UserScrolled = false;
    intake_.results.clear();
}

int32_t ScanRun::reset(const ScanBox& box) {
    const uint64_t count = BoxCount(box);
    entryCount_ = count > MaxScanAddresses ? 0 : int32_t(count);
    nextEntry_ = 0;
    intake_.OutstandingCount = entryCount_;
    statusReadsOk_ = false; // "Scanning ..."
    std::vector<std::string> addresses = BoxAddresses(box);
    intake_.results.assign(size_t(entryCount_), ScanRecord{});
    for (int32_t j = 0; j < entryCount_; ++j) intake_.results[size_t(j)].IP = std::move(addresses[size_t(j)]);
    return entryCount_;
}

std::optional<WorkerGroup> ScanRun::workerHere() const { return WorkerStartingAt(nextEntry_, entryCount_); }

std::string ScanRun::workerCommandLine(const WorkerGroup& group, uint32_t handle, int threadRate) const {
    return WorkerArgument(handle, group, intake_.results, threadRate);
}

void ScanRun::entryPassed() {
    ++progress_.DispatchedCount;
    ++nextEntry_;
}

void ScanRun::dispatchEnded() { progress_.DispatchTotal = progress_.DispatchedCount; }

void ScanRun::dispatchStopped() {
    progress_.DispatchTotal = progress_.DispatchedCount;
    intake_.OutstandingCount = progress_.DispatchedCount;
    nextEntry_ = entryCount_;
}

bool ScanRun::workerStartFailed() {
    dispatchStopped();
    return progress_.DispatchTotal == 0;
}

void ScanRun::dispatchAbandoned() {
    progress_.DispatchTotal = 0;
    nextEntry_ = entryCount_;
}

std::optional<int32_t> ScanRun::fileReport(uint32_t kind, std::string_view payload, uint32_t byteCount) {
    if (!FileScanReport(kind, payload, byteCount, intake_)) return std::nullopt;
    statusReadsOk_ = false;
    return intake_.OutstandingCount;
}

ScanRun::Tick ScanRun::tick() {
    if (statusReadsOk_) ++progress_.OkTicks;
    return progress_.OkTicks < 2 && stopTicks_ < 3 ? Tick::Draw : Tick::Finish;
}

TableView ScanRun::view(int32_t scrollValue, int32_t scrollMaximum) {
    TableView table = DrawTable(intake_, progress_, scrollValue, scrollMaximum);
    if (table.showOk) statusReadsOk_ = true;
    return table;
}

bool ScanRun::graceTick() {
    ++stopTicks_;
    return stopTicks_ > 2;
}

int64_t ScanRun::finish(ScanClock::time_point now) {
    statusReadsOk_ = false;
    snapshot_ = intake_.results;
    snapshotTaken_ = true;
    progress_.ScanFinished = true;
    return ElapsedWholeSeconds(startTime_, now);
}

bool ScanRun::userScrolled() {
    progress_.UserScrolled = true;
    return progress_.ScanFinished;
}

bool ScanRun::applyFilter(FilterMode mode) { return ApplyFilter(mode, snapshot_, intake_, progress_); }

} // namespace vorlan
