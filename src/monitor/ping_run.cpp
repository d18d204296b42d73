#include "monitor/ping_run.hpp"

#include "monitor/ping_log.hpp"
#include "probe/status.hpp"

namespace vorlan {

void PingRun::setMultiSizes(const MultiSizes& sizes) {
    for (size_t k = 0; k < multiPayloads_.size(); ++k) multiPayloads_[k] = PayloadForSize(sizes[k]);
}

void PingRun::pingCommand(bool multiSize) {
    pager_.extraRows = 0;
    cycle_.pingCommand(multiSize);
    if (multiSize) payload_ = multiPayloads_[0];
}

void PingRun::reset() {
    ResetRunStats(stats_);
    pager_.drawnLineCount = 0;
}

std::string PingRun::begin(std::string_view target, bool multiSize) {
    target_ = std::string(target);
    sequenceNumber_ = 1;
    // In the multi-size mode the size of its first payload, also where the mode was
    // chosen while the command waited and the payload is still empty.
    const size_t bytes = multiSize ? multiPayloads_[0].size() : payload_.size();
    SetRunTarget(stats_, target_);
    active_ = true;
    pager_.pageNumber = 1;
    stats_.minimumTime = NoReplyYet;
    return " \n    Pinging  " + target_ + "  with " + std::to_string(bytes) + " bytes of data:\n      .";
}

std::vector<std::string> PingRun::stop() {
    active_ = false;
    return SummaryLines(stats_);
}

std::optional<PingRun::PayloadChange> PingRun::multiSizeTick() {
    const auto index = cycle_.tick();
    if (!index) return std::nullopt;
    PayloadChange change;
    change.step = pager_.multiSizeLines();
    payload_ = multiPayloads_[static_cast<size_t>(*index)];
    change.header = FitReplyLine(MultiSizeHeader(payload_.size()));
    return change;
}

PingRun::EchoLines PingRun::recordEcho(int32_t status, int32_t roundTripTime, int ttl, const Stamp& stamp) {
    EchoOutcome outcome;
    outcome.replied = status == Status::Success;
    outcome.roundTripTime = roundTripTime;
    outcome.ttl = ttl;
    outcome.statusText = StatusText(status);
    EchoLines lines;
    lines.reply = FitReplyLine(RecordEcho(stats_, sequenceNumber_, stamp, target_, outcome));
    lines.record = LogRecordText(lines.reply);
    return lines;
}

ReplyPager::EchoStep PingRun::placeEcho() {
    ++sequenceNumber_;
    return pager_.echoLine();
}

} // namespace vorlan
