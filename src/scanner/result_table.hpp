// The scanner's result table without its widgets: which entries the 26 rows show
// for a scroll value, what each row's labels read and which colour the row takes,
// the header counters, the scroll bar's range, and the filter over the snapshot
// of the last finished scan. The window only copies these onto its labels.
#pragma once

#include "output/host_fields.hpp"
#include "scanner/scan_results.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

inline constexpr int32_t TableRows = 26;

// The scanner window's scan state that the table and the filter read and write,
// beside the intake's records and counters (ScanIntakeState). The start command
// resets it; names as the scan run uses them.
struct ScanProgress {
    int32_t dispatchedCount = 0; // entries the dispatch loop has passed (entries listed)
    int32_t dispatchTotal = 0;   // 0 while dispatching; then the entries passed
    int16_t okTicks = 0;         // refresh steps that found the status label reading "OK"
    bool scanFinished = false;
    bool userScrolled = false; // the user moved the scroll bar: the view stops following
};

enum class RowKind {
    Unused,   // no entry in this row
    Pending,  // Ping empty: not reported yet
    Dead,     // Ping "Dead"
    Answered, // any other Ping: the round-trip time
    Present,  // Ping "No echo": on the local link, no echo reply
};

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// The background of all six labels of a row: light cyan (192, 255, 255) unused,
// pink (255, 192, 255) pending, light yellow (255, 255, 192) dead, green
// (128, 255, 128) answered, light blue (150, 200, 255) present without an echo
// reply.
Rgb RowColour(RowKind kind);

// An entry's kind by its verdict: Unreported pending, Dead dead, Present
// present, Echo answered.
RowKind EntryKind(const HostRecord& record);

// What the six labels of one row read, from left to right, and its colour kind.
struct RowView {
    std::string number; // sTYPE: position + 1 and ".", "231."
    std::string ip, ping, hostName, macAddress, ttl;
    RowKind kind = RowKind::Unused;
    bool operator==(const RowView&) const = default;
};

// The row for entry `entry` (0-based): Ping shows "Ping ..." while unreported,
// "Dead", "No echo", or the round-trip text followed by " ms" ("0 ms" included);
// Host Name and MAC Address show what ShownTexts gives with `details`.
RowView EntryRow(const HostRecord& record, int32_t entry, ShownDetails details = ShownDetails::Report);

// The tooltip of a row's Host Name label: where the name came from, with the
// services and the model when a names report gave them, one line each:
//   "Name from DNS" (a host name of the result message), or
//   "Name from mDNS: peer1.local" / "Name from LLMNR: peer1" (ownNames),
//   "Services: _workstation._tcp, _ssh._tcp", "Model: Box 3".
// With ShownDetails::WithLink also what the host says it is (DeviceKindOf):
//   "Kind: printer, from its mDNS services", and a line "IPv6: fe80::1" for each
//   of its IPv6 addresses on the link.
// Empty when there is nothing to tell.
std::string HostNameTip(const HostRecord& record, ShownDetails shown = ShownDetails::Report);

// Entries first..first+count-1 fill rows 0..count-1; the rows below are unused.
struct RowChoice {
    int32_t first = 0;
    int32_t count = 0;
    bool operator==(const RowChoice&) const = default;
};

// The entries the rows show for the scroll value (which names the entry in the
// lowest row in use): entries 0-25 while the value is below 25 and more than 25
// entries were dispatched in all; else the 26 entries up to the value when it is
// above 24 or more than 24 were dispatched in all (from entry 0 at the least);
// else entries 0 to the scroll maximum. Nothing while no entry has been
// dispatched. Never more than 26 rows, and never an entry that `available`
// (the size of ScanResults) does not hold: such rows stay unused.
RowChoice ChooseRows(int32_t scrollValue, int32_t scrollMaximum, const ScanProgress& progress, size_t available);

// The header counters: LabelOK, Label9 and LabelDead, "12", "/", "3".
struct CounterTexts {
    std::string active, separator, dead;
    bool operator==(const CounterTexts&) const = default;
};
CounterTexts CounterTextsFor(int32_t activeCount, int32_t deadCount);

// One drawing of the table: the rows in use from row 0, the counters (nothing
// while no entry has been dispatched: the labels keep their captions), and
// whether the status label now reads "OK" (every dispatched address reported,
// while the scan has not finished).
struct TableView {
    std::vector<RowView> rows;
    std::vector<std::string> hostTips; // HostNameTip of each row in use
    std::optional<CounterTexts> counters;
    bool showOk = false;
};
TableView DrawTable(const ScanIntakeState& intake, const ScanProgress& progress, int32_t scrollValue,
                    int32_t scrollMaximum, ShownDetails details = ShownDetails::Report);

// VScroll1 for a list of `entries` entries: the maximum is the last entry, the
// minimum 25, or the maximum itself when that is below 26; a step of 1 and a page
// of 26. No entry gives 0 to 0. Every value fits the scroll bar's 16 bits for up
// to MaxScanAddresses entries.
struct ScrollRange {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t singleStep = 1;
    int32_t pageStep = TableRows;
    bool operator==(const ScrollRange&) const = default;
};
ScrollRange ScrollRangeFor(int32_t entries);

enum class FilterMode { Active, Inactive, All };

// "Active" and "Inactive" by name; any other text shows all.
FilterMode FilterModeFromName(std::string_view name);

// The entries of the snapshot the filter keeps, in their order: "Active" the
// answered ones, "Inactive" the dead ones (never-reported entries are in
// neither), "All" every one.
ScanResults FilteredEntries(const ScanResults& snapshot, FilterMode mode);

// Replaces the results by the snapshot's entries that the mode keeps, always
// starting from the whole snapshot (filters do not stack), each with the names
// and timing reports of its IP text (TakeSideReports: one may have come after the finish). dispatchedCount and
// dispatchTotal become their number, receivedCount and okTicks 0, scanFinished is
// set; activeCount, deadCount and userScrolled keep the whole scan's values.
// Returns false and changes nothing while the snapshot is empty (no scan has
// finished yet, or one is running). The caller then sets the scroll bar to
// ScrollRangeFor(dispatchedCount) with the value at its maximum, and draws. A
// filter that keeps no entry leaves the results empty: the rows are then all
// unused and the counters keep showing the whole scan's figures.
bool ApplyFilter(FilterMode mode, const ScanResults& snapshot, ScanIntakeState& intake, ScanProgress& progress);
// The same with the entries chosen by the caller (the scan history's changes):
// `kept` replaces the results, as ApplyFilter's kept entries do.
bool ShowEntries(ScanResults kept, const ScanResults& snapshot, ScanIntakeState& intake, ScanProgress& progress);

} // namespace vorlan
