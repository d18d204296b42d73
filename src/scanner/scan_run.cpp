#include "scanner/scan_run.hpp"

#include "protocol/result_protocol.hpp"

#include <algorithm>
#include <unordered_set>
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
    dispatchClosed_ = false;
    awaited_.clear();
}

void ScanRun::settle() {
    stopTicks_ = 0;
    progress_.userScrolled = false;
    intake_.results.clear();
    intake_.nameDetails.clear();
    intake_.roundTripsUs.clear();
    intake_.linkHardware.clear();
    intake_.link6.clear();
}

void ScanRun::takeLink6Addresses(std::vector<Link6Address> seen) {
    intake_.link6 = std::move(seen);
    for (HostRecord& record : intake_.results)
        if (!record.texts.ping.empty()) record = TypedRecord(record.texts, intake_);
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
    intake_.roundTripsUs.clear();
    intake_.linkHardware.clear();
    intake_.link6.clear();
    for (int32_t j = 0; j < entryCount_; ++j) {
        ScanRecord texts;
        texts.ip = std::move(addresses[size_t(j)]);
        intake_.results.push_back(HostRecordOf(texts));
    }
    std::unordered_set<std::string_view> seen;
    intake_.uniqueAddresses = true;
    for (const HostRecord& record : intake_.results)
        intake_.uniqueAddresses = intake_.uniqueAddresses && seen.insert(record.texts.ip).second;
    dispatchClosed_ = false;
    entryMarks_.assign(size_t(entryCount_), 0);
    workers_.clear();
    awaited_.clear();
    lostCount_ = 0;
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
    awaited_.push_back(nextEntry_);
    ++nextEntry_;
}

void ScanRun::dispatchEnded() {
    progress_.dispatchTotal = progress_.dispatchedCount;
    dispatchClosed_ = true;
}

void ScanRun::dispatchStopped() {
    progress_.dispatchTotal = progress_.dispatchedCount;
    dispatchClosed_ = true;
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

std::optional<int32_t> ReceiveCopyData(uint32_t kind, std::string_view payload, uint32_t byteCount, ResultRoute& route,
                                       ScanRun& run) {
    if (RouteResultMessage(kind, payload, byteCount, route) != MessageRoute::ScanReport) return std::nullopt;
    return run.fileReport(kind, payload, byteCount);
}

std::optional<int32_t> ScanRun::fileReport(uint32_t kind, std::string_view payload, uint32_t byteCount) {
    if (const std::optional<int32_t> ended = FileEntryEnd(kind, payload, byteCount, intake_)) {
        if (size_t(*ended) < entryMarks_.size()) entryMarks_[size_t(*ended)] |= WorkerEnded;
        return std::nullopt;
    }
    if (kind == protocol::NamesKind || kind == protocol::TimingKind || kind == protocol::LinkKind) {
        FileNamesReport(kind, payload, byteCount, intake_);
        FileTimingReport(kind, payload, byteCount, intake_);
        FileLinkReport(kind, payload, byteCount, intake_);
        return std::nullopt;
    }
    if (!FileScanReport(kind, payload, byteCount, intake_)) return std::nullopt;
    statusReadsOk_ = false;
    return intake_.outstandingCount;
}

void ScanRun::workerStarted(const WorkerGroup& group, int64_t id) { workers_[id] = group; }

void ScanRun::workerEnded(int64_t id) {
    const auto worker = workers_.find(id);
    if (worker == workers_.end()) return;
    const WorkerGroup& group = worker->second;
    for (int32_t j = std::max(group.first, 0); j < group.first + group.count && j < int32_t(entryMarks_.size()); ++j)
        entryMarks_[size_t(j)] |= WorkerEnded;
    workers_.erase(worker);
}

std::vector<int32_t> ScanRun::workersGone() {
    awaitedCount();
    std::vector<int32_t> lost = std::move(awaited_);
    awaited_.clear();
    for (int32_t entry : lost)
        if (size_t(entry) < entryMarks_.size()) entryMarks_[size_t(entry)] |= Lost;
    lostCount_ += int32_t(lost.size());
    return lost;
}

int32_t ScanRun::awaitedCount() {
    // An entry found in leaves for good: a later report that empties its Ping (a
    // stranger's) does not put the scan's end off.
    std::erase_if(awaited_, [this](int32_t entry) { return entryReported(entry) || entryLost(entry); });
    return int32_t(awaited_.size());
}

bool ScanRun::entryReported(int32_t entry) const {
    return entry >= 0 && size_t(entry) < intake_.results.size() && !intake_.results[size_t(entry)].texts.ping.empty();
}

bool ScanRun::entryLost(int32_t entry) const { return marked(entry, Lost); }

bool ScanRun::entrySettled(int32_t entry) const {
    // A dead address has nothing after its result message.
    return entryLost(entry) || (entryReported(entry) && (marked(entry, WorkerEnded) ||
                                                         intake_.results[size_t(entry)].verdict == HostVerdict::Dead));
}

bool ScanRun::marked(int32_t entry, EntryMark mark) const {
    return entry >= 0 && size_t(entry) < entryMarks_.size() && (entryMarks_[size_t(entry)] & mark);
}

bool ScanRun::complete() { return dispatchClosed_ && workers_.empty() && awaitedCount() == 0; }

ScanRun::Tick ScanRun::tick(FinishPolicy policy) {
    bool done = stopTicks_ >= 3;
    if (policy == FinishPolicy::SecondOkTick) {
        if (statusReadsOk_) ++progress_.okTicks;
        done = done || progress_.okTicks >= 2;
    } else {
        done = done || complete();
    }
    return done ? Tick::Finish : Tick::Draw;
}

TableView ScanRun::view(int32_t scrollValue, int32_t scrollMaximum, ShownDetails details) {
    TableView table = DrawTable(intake_, progress_, scrollValue, scrollMaximum, details);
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
