#include "scanner/scan_run.hpp"

#include "protocol/result_protocol.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace vorlan {

void ScanRun::begin(ScanClock::time_point now) {
    startTime_ = now;
    snapshot_.clear();
    stopRequested_ = false;
    progress_ = {};
    intake_.receivedCount = 0;
    intake_.activeCount = 0;
    intake_.deadCount = 0;
    entryCount_ = 0;
    nextEntry_ = 0;
}

void ScanRun::settle() {
    stopTicks_ = 0;
    progress_.userScrolled = false;
    intake_.results.clear();
    intake_.nameDetails.clear();
}

int32_t ScanRun::reset(const ScanBox& box) {
    // BoxAddresses gives no addresses for a box too large.
    return reset(BoxAddresses(box));
}

int32_t ScanRun::reset(std::vector<std::string> addresses) {
    entryCount_ = addresses.size() > MaxScanAddresses ? 0 : int32_t(addresses.size());
    nextEntry_ = 0;
    resolvedUpTo_ = 0;
    intake_.outstandingCount = entryCount_;
    statusReadsOk_ = false; // "Scanning ..."
    intake_.results.clear();
    intake_.results.reserve(size_t(entryCount_));
    intake_.nameDetails.clear();
    for (int32_t j = 0; j < entryCount_; ++j) {
        ScanRecord texts;
        texts.ip = std::move(addresses[size_t(j)]);
        intake_.results.push_back(HostRecordOf(texts));
    }
    return entryCount_;
}

std::optional<WorkerGroup> ScanRun::workerHere() const { return WorkerStartingAt(nextEntry_, entryCount_); }

std::string ScanRun::workerCommandLine(const WorkerGroup& group, uint32_t handle, int threadRate) const {
    return WorkerArgument(handle, group, intake_.results, threadRate);
}

std::vector<std::string> ScanRun::addressesToResolve(int32_t ahead) {
    std::vector<std::string> texts;
    if (!dispatching()) return texts;
    const int64_t until = std::min<int64_t>(entryCount_, int64_t(nextEntry_) + std::max(ahead, 0));
    for (; resolvedUpTo_ < until; ++resolvedUpTo_) texts.push_back(intake_.results[size_t(resolvedUpTo_)].texts.ip);
    return texts;
}

void ScanRun::entryPassed() {
    ++progress_.dispatchedCount;
    ++nextEntry_;
}

void ScanRun::dispatchEnded() { progress_.dispatchTotal = progress_.dispatchedCount; }

void ScanRun::dispatchStopped() {
    progress_.dispatchTotal = progress_.dispatchedCount;
    intake_.outstandingCount = progress_.dispatchedCount;
    nextEntry_ = entryCount_;
}

bool ScanRun::workerStartFailed() {
    dispatchStopped();
    return progress_.dispatchTotal == 0;
}

void ScanRun::dispatchAbandoned() {
    progress_.dispatchTotal = 0;
    nextEntry_ = entryCount_;
}

std::optional<int32_t> ScanRun::fileReport(uint32_t kind, std::string_view payload, uint32_t byteCount) {
    if (kind == protocol::NamesKind) {
        FileNamesReport(kind, payload, byteCount, intake_);
        return std::nullopt;
    }
    if (!FileScanReport(kind, payload, byteCount, intake_)) return std::nullopt;
    statusReadsOk_ = false;
    return intake_.outstandingCount;
}

ScanRun::Tick ScanRun::tick() {
    if (statusReadsOk_) ++progress_.okTicks;
    return progress_.okTicks < 2 && stopTicks_ < 3 ? Tick::Draw : Tick::Finish;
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
    progress_.scanFinished = true;
    return ElapsedWholeSeconds(startTime_, now);
}

bool ScanRun::userScrolled() {
    progress_.userScrolled = true;
    return progress_.scanFinished;
}

bool ScanRun::applyFilter(FilterMode mode) { return ApplyFilter(mode, snapshot_, intake_, progress_); }

} // namespace vorlan
