// Fuzz target: the scan history's reading of records and stored rows
// (history/host_changes.hpp): RowsOfRecords and FinishedScanOfList on two filed
// records of any text, typed as the intake types them, and CompareHost of the first record against a stored row of any
// text, with its word and lines. Input: flags byte (bit 0 covered before, bit 1 present last time, bit 2 a stored row,
// bits 3-4 its verdict), then eight fields, each a length byte and its bytes: the two records' IP, Ping, TTL, host name
// and hardware address take fields 0-4 and 5-7 (the second record's name and hardware address are empty), and the
// stored row's name and hardware address are the first record's name and hardware fields reversed.
#include "fuzz_input.hpp"

#include "history/host_changes.hpp"

#include <algorithm>

using namespace vorlan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const uint8_t flags = in.byte();
    std::string fields[8];
    for (std::string& field : fields) field = std::string(in.run(in.byte()));
    const std::vector<HostRecord> records{HostRecordOf({fields[0], fields[1], fields[3], fields[4], "", fields[2]}),
                                          HostRecordOf({fields[5], fields[6], "", "", "", fields[7]})};

    for (const HostRecord& record : records)
        if (record.address) FUZZ_CHECK(IpAddress::FromV4Text(record.address->text()) == record.address);

    const std::vector<HostRow> rows = RowsOfRecords(records);
    FUZZ_CHECK(rows.size() <= records.size());
    for (const HostRow& row : rows) {
        FUZZ_CHECK(row.verdict != HostVerdict::Dead || (row.name.empty() && !row.hardware && !row.ttl));
        FUZZ_CHECK(row.verdict == HostVerdict::Echo || !row.roundTripMs);
        FUZZ_CHECK(row.verdict != HostVerdict::Unreported);
        if (row.hardware) FUZZ_CHECK(HardwareAddress::FromText(row.hardware->text()) == row.hardware);
    }
    const FinishedScan scan = FinishedScanOfList(records, 1, 2);
    FUZZ_CHECK(!scan.complete || scan.rows.size() == records.size());
    FUZZ_CHECK(!(scan.box.last < scan.box.first));
    for (const HostRow& row : scan.rows)
        FUZZ_CHECK(rows.empty() || scan.box == AddressBox{} || !(row.address < scan.box.first));

    if (rows.empty()) return 0;
    AddressPast past;
    past.coveredBefore = flags & 1;
    past.presentLastTime = past.coveredBefore && (flags & 2);
    if (past.coveredBefore && (flags & 4)) {
        std::string name(fields[3].rbegin(), fields[3].rend()), hardware(fields[4].rbegin(), fields[4].rend());
        past.lastSeen =
            HostRow{rows[0].address, HostVerdict((flags >> 3) % 3), {}, {}, name, HardwareAddress::FromText(hardware)};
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
    FUZZ_CHECK(change.presence != Presence::Gone || rows[0].verdict == HostVerdict::Dead);
    FUZZ_CHECK(change.presence != Presence::New || !past.lastSeen);
    FUZZ_CHECK(!change.hardwareRotated ||
               (change.oldHardware->locallyAdministered() && change.newHardware->locallyAdministered()));
    return 0;
}
