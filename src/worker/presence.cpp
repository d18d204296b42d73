#include "worker/presence.hpp"

#include <algorithm>

namespace vorlan::worker {

namespace {

constexpr uint32_t RereadMs = 50;

uint32_t UnansweredForMs(const NeighbourSighting& sighting, uint32_t sinceProbeMs) {
    return std::max(sinceProbeMs, sighting.hasCacheInfo ? sighting.updatedAgoMs : 0);
}

} // namespace

LinkVerdict JudgeSighting(const NeighbourSighting& sighting, uint32_t sinceProbeMs) {
    if (!sighting.found) return LinkVerdict::Undecided;
    if (sighting.resolved)
        return sighting.hasCacheInfo && sighting.confirmedAgoMs <= sinceProbeMs + ProbeAheadMs ? LinkVerdict::Present
                                                                                               : LinkVerdict::Undecided;
    if (sighting.unanswered && UnansweredForMs(sighting, sinceProbeMs) >= ArpAnswerMs) return LinkVerdict::Absent;
    return LinkVerdict::Undecided;
}

bool HardwareConfirmed(const NeighbourSighting& sighting, uint32_t sinceProbeMs, bool answered) {
    if (!sighting.found || !sighting.resolved) return false;
    return answered || JudgeSighting(sighting, sinceProbeMs) == LinkVerdict::Present;
}

uint32_t NextSightingMs(const NeighbourSighting& sighting, uint32_t sinceProbeMs) {
    if (sighting.found && sighting.unanswered) {
        const uint32_t asked = UnansweredForMs(sighting, sinceProbeMs);
        if (asked < ArpAnswerMs) return std::max(ArpAnswerMs - asked, CacheTickMs);
    }
    return RereadMs;
}

} // namespace vorlan::worker
