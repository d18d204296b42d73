// The results of a range scan as the result-message intake files them, and the
// intake itself: plain code over plain records, the same for both windows.
#pragma once

#include "host/host_record.hpp"
#include "host/link6_hosts.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// One typed record per entry, its texts as filed (HostRecordOf after each report).
using ScanResults = std::vector<HostRecord>;

// What the intake writes for the current scan; the scan start sets it up afresh
// (results with their IP texts, outstandingCount = the number of addresses). The
// scan run (ScanRun) owns the one its driver files into.
struct ScanIntakeState {
    ScanResults results;
    int32_t receivedCount = 0;
    int32_t activeCount = 0;
    int32_t deadCount = 0;
    int32_t outstandingCount = 0;
    // The names reports, the timing reports' round trips in µs and the link
    // reports' hardware addresses, by the entry's
    // IP text (so a filtered table finds them too); emptied with the records. Each
    // record is typed with the ones here for its IP text (TypedRecord).
    std::map<std::string, NameDetails> nameDetails;
    std::map<std::string, int64_t> roundTripsUs;
    std::map<std::string, HardwareAddress> linkHardware; // the link reports'
    // No IP text stands twice in the results (a box; set by the scan's start), so
    // a report beside an entry types that entry alone instead of looking through
    // every record for others of its address.
    bool uniqueAddresses = false;
    // What the all-nodes echo found on the link, once it is over: each record
    // with a known hardware address takes its IPv6 addresses from it.
    std::vector<Link6Address> link6;
};

// The record of these texts with what the reports beside it filed for its IP text:
// HostRecordOf with its names report, its timing report's round trip and its link
// report's hardware address, and the IPv6 addresses of its hardware address.
HostRecord TypedRecord(const ScanRecord& texts, const ScanIntakeState& intake);
// Gives the record what the reports beside it filed for its IP text (ownNames, the
// name when reverse DNS gave none, the round trip in µs, the link's hardware
// address), or none when there is none.
void TakeSideReports(HostRecord& record, const ScanIntakeState& intake);

// The text of a message as the receiver reads it: the payload (at most the first
// cbData bytes that arrived) in a zero-filled 255-byte buffer, cut at the first NUL.
std::string ReceivedText(std::string_view payload, uint32_t byteCount);

// Files one message of the given kind into a scan: nothing (false) unless the kind
// is 3; else the fields of the received text go into the entry that field 0 names
// and the counters move (each assignment stands alone, so a malformed field skips
// only its own), true. The entry's typed fields are then read from its texts
// (TypedRecord, with the reports beside it). Fields are filed as valid UTF-8: each ill-formed sequence
// becomes U+FFFD, all else stays as sent.
bool FileScanReport(uint32_t kind, std::string_view payload, uint32_t byteCount, ScanIntakeState& scan);

// Files one names report (kind 4) beside the entry that field 0 names: its
// NameDetails, which replace any earlier ones, and every entry of that IP text
// takes them (TakeSideReports). Nothing (false) for another kind or no such entry;
// the counters never move. Fields are filed as valid UTF-8.
bool FileNamesReport(uint32_t kind, std::string_view payload, uint32_t byteCount, ScanIntakeState& scan);

// Files one timing report (kind 5) beside the entry that field 0 names: its round
// trip in µs, which replaces any earlier one, and every entry of that IP text takes
// it (TakeSideReports; a record keeps it only where it agrees with the result
// message's whole milliseconds). Nothing (false) for another kind, no such entry, or
// a text that is not exactly index, TimingVersion and 1 to MaxTimingDigits digits;
// the counters never move. The cells and exports show the result message alone.
bool FileTimingReport(uint32_t kind, std::string_view payload, uint32_t byteCount, ScanIntakeState& scan);

// Files an entry-end message (kind 8, many-address mode): its text is the entry's
// index alone, or a timing report's text, which is filed as one (FileTimingReport).
// Returns the entry it ends, when it is one of the scan's; nothing for another kind.
std::optional<int32_t> FileEntryEnd(uint32_t kind, std::string_view payload, uint32_t byteCount, ScanIntakeState& scan);

// Files one link report (kind 6) beside the entry that field 0 names: its hardware
// address, which replaces any earlier one, and every entry of that IP text takes it
// (TakeSideReports; a Dead record keeps none). Nothing (false) for another kind, no
// such entry, or a text that is not exactly index, LinkVersion and a hardware
// address (HardwareAddress::FromText); the counters never move.
bool FileLinkReport(uint32_t kind, std::string_view payload, uint32_t byteCount, ScanIntakeState& scan);

// Which run's work an arriving result message belongs to: none at start-up, then
// whichever of a ping run and a scan started last.
enum class MessageMode { None, Ping, Scan };

// What the route keeps across the two windows: the latest run's kind, which each
// run sets as it starts, and the monitor's host text, which a report names while
// the ping run is the latest (shown on the monitor's statistics panel).
struct ResultRoute {
    MessageMode messageMode = MessageMode::None;
    std::string monitorHostText;
};

// Where a result message goes, whichever window's endpoint it reached: the one
// rule that crosses the two windows. A message of any kind but 3 to 6 goes
// nowhere, and a names (4), timing (5) or link report (6) only ever to a scan.
// While the monitor's ping run is the latest run (messageMode Ping) the message is
// no scan report: its trimmed text becomes the monitor's host text
// (monitorHostText, on its statistics panel), and MonitorHostText is returned.
// While a scan is the latest run (Scan) it is a ScanReport, which goes into that
// scan (ReceiveCopyData in scanner/scan_run.hpp files it). Before either run it
// goes nowhere.
enum class MessageRoute { Nowhere, MonitorHostText, ScanReport };
MessageRoute RouteResultMessage(uint32_t kind, std::string_view payload, uint32_t byteCount, ResultRoute& route);

// "Win9x/Me" (31, 32), "LINUX" (63, 64), "Win2K/XP" (127, 128), "Unix" (254, 255),
// "---" for every other value.
std::string SystemTypeFromTtl(int16_t ttl);

} // namespace vorlan
