// What the kernel's neighbour table says of an address on the local link, judged
// for the scan worker: present (the host answered ARP after the worker's probe
// began), absent (an ARP request went unanswered for the kernel's retransmit
// interval), or not known yet. Pure; the worker reads the table.
#pragma once

#include <cstdint>

namespace vorlan::worker {

// One reading of the address's neighbour entry.
struct NeighbourSighting {
    bool found = false;      // the table holds an entry for the address
    bool resolved = false;   // it answered ARP: REACHABLE, STALE, DELAY, PROBE or PERMANENT, with a hardware address
    bool unanswered = false; // INCOMPLETE (asking) or FAILED (gave up)
    bool hasCacheInfo = false;
    uint32_t confirmedAgoMs = 0; // since the host last confirmed its address
    uint32_t updatedAgoMs = 0;   // since the entry last changed state
};

enum class LinkVerdict { Undecided, Present, Absent };

// How long an ARP request may go unanswered before nobody holds the address: the
// worker's whole wait for an address (two echo waits of a second). Most hosts answer
// within milliseconds, but one waking from power saving may take more than a second,
// and an answer that comes while the worker still waits counts.
inline constexpr uint32_t ArpAnswerMs = 2000;
// The cache info counts in clock ticks (10 ms at USER_HZ 100).
inline constexpr uint32_t CacheTickMs = 10;
// The window sends its datagrams to the addresses about to be dispatched, up to a
// second ahead of their workers: a confirmation that much older than the worker's
// own probe still answered the scan.
inline constexpr uint32_t ProbeAheadMs = 2000;

// `sinceProbeMs`: the time since the worker's own first datagram to the address.
// Present only when the confirmation is newer than that probe, or than the
// window's a little before it (ProbeAheadMs): an entry that shows only an old
// hardware address (a host that left within the last minute) proves nothing. Absent once ARP has gone unanswered for
// ArpAnswerMs, counted from the entry's last change (a probe sent earlier, by the window, counts) or the worker's own
// probe, whichever is longer ago.
LinkVerdict JudgeSighting(const NeighbourSighting& sighting, uint32_t sinceProbeMs);

// Whether the entry's hardware address is the one this probe found for the host:
// the entry answered ARP, and either the host answered the probe through it (an
// echo reply or port unreachable: `answered`) or it is present by JudgeSighting.
// An entry that shows only an old hardware address proves nothing.
bool HardwareConfirmed(const NeighbourSighting& sighting, uint32_t sinceProbeMs, bool answered);

// How long to wait before reading the table again for this sighting: until an
// unanswered request reaches ArpAnswerMs, else a short interval.
uint32_t NextSightingMs(const NeighbourSighting& sighting, uint32_t sinceProbeMs);

} // namespace vorlan::worker
