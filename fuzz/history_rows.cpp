// Fuzz target: the scan history's reading of records and stored rows
// (history/host_changes.hpp): RowsOfRecords and FinishedScanOfList on two filed
// records of any text, AddressFromText read back through AddressText, and
// CompareHost of the first record against a stored row of any text, with its
// word and lines.
// Input: flags byte (bit 0 covered before, bit 1 present last time, bit 2 a
// stored row, bits 3-4 its verdict), then eight fields, each a length byte and
// its bytes: the two records' IP, Ping, TTL, host name and hardware address
// take fields 0-4 and 5-7 (the second record's name and hardware address are
// empty), and the stored row's name and hardware address are the first
// record's name and hardware fields reversed.
#include "fuzz_input.hpp"

#include "history/host_changes.hpp"

#include <algorithm>

using namespace vorlan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const uint8_t flags = in.byte();
    std::string fields[8];
    for (std::string& field : fields) field = std::string(in.run(in.byte()));
    const ScanResults records{{fields[0], fields[1], fields[3], fields[4], "", fields[2]},
                              {fields[5], fields[6], "", "", "", fields[7]}};

    for (const ScanRecord& record : records)
        if (const auto address = AddressFromText(record.ip))
            FUZZ_CHECK(AddressFromText(AddressText(*address)) == address);

    const std::vector<HostRow> rows = RowsOfRecords(records);
    FUZZ_CHECK(rows.size() <= records.size());
    for (const HostRow& row : rows) {
        FUZZ_CHECK(row.verdict != Verdict::Dead || (row.name.empty() && row.hardware.empty() && !row.ttl));
        FUZZ_CHECK(row.verdict == Verdict::Echo || !row.roundTripMs);
    }
    const FinishedScan scan = FinishedScanOfList(records, 1, 2);
    FUZZ_CHECK(!scan.complete || scan.rows.size() == records.size());
    FUZZ_CHECK(BoxFirstAddress(scan.box) <= BoxLastAddress(scan.box));
    for (const HostRow& row : scan.rows)
        FUZZ_CHECK(rows.empty() || scan.box == ScanBox{} || BoxFirstAddress(scan.box) <= row.address);

    if (rows.empty()) return 0;
    AddressPast past;
    past.coveredBefore = flags & 1;
    past.presentLastTime = past.coveredBefore && (flags & 2);
    if (past.coveredBefore && (flags & 4)) {
        std::string name(fields[3].rbegin(), fields[3].rend()), hardware(fields[4].rbegin(), fields[4].rend());
        past.lastSeen = HostRow{rows[0].address, Verdict((flags >> 3) % 3), {}, {}, name, hardware};
        past.firstSeen = 10;
        past.lastSeenAt = 20;
    }
    const HostChange change = CompareHost(rows[0], past, 30);
    const std::string word = ChangeWord(change);
    const std::vector<std::string> lines = ChangeLines(change);
    FUZZ_CHECK(change.isChange() == !word.empty());
    FUZZ_CHECK(change.isChange() == !lines.empty());
    FUZZ_CHECK(size_t(std::count(word.begin(), word.end(), '+')) + 1 == std::max<size_t>(lines.size(), 1));
    FUZZ_CHECK(!(change.hardwareChanged && change.hardwareRotated));
    FUZZ_CHECK(change.presence != Presence::Gone || rows[0].verdict == Verdict::Dead);
    FUZZ_CHECK(change.presence != Presence::New || !past.lastSeen);
    FUZZ_CHECK(!change.hardwareRotated ||
               (LocallyAdministered(change.oldHardware) && LocallyAdministered(change.newHardware)));
    return 0;
}
