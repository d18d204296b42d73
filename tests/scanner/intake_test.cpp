// The intake of result messages as a table: message in, records and counters out,
// through ReceiveCopyData as every driver takes its messages in.
#include "host_records.hpp"
#include "scanner/result_table.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/scan_run.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

namespace {

struct Counters {
    int32_t received, active, dead, outstanding;
    bool operator==(const Counters&) const = default;
};

Counters CountersOf(const ScanRun& run) {
    const ScanIntakeState& i = run.intake();
    return {i.receivedCount, i.activeCount, i.deadCount, i.outstandingCount};
}

Counters Moved(const Counters& before, const Counters& after) {
    return {after.received - before.received, after.active - before.active, after.dead - before.dead,
            after.outstanding - before.outstanding};
}

struct Row {
    const char* name;
    MessageMode mode;
    uint32_t kind;
    std::string payload;
    int64_t byteCount; // -1: the payload's size
    int entry;         // the entry to compare, -1 for none
    ScanRecord expected;
    Counters moved; // how far the message moved the counters
};

ScanRecord Earlier() { return {"192.168.1.7", "", "", "OLD-MAC", "Win9x/Me", ""}; }

// A scan report received while a scan is the latest run.
void Receive(ScanRun& run, const std::string& text) {
    ResultRoute route;
    route.messageMode = MessageMode::Scan;
    ReceiveCopyData(3, text, uint32_t(text.size()), route, run);
}

// A scan of `count` entries of the address, not dispatched.
ScanRun Entries(size_t count, std::string address = "192.168.1.7") {
    ScanRun run;
    run.reset(std::vector<std::string>(count, address));
    return run;
}

// Ten entries as Earlier: each filed before with a hardware address and a system
// type, so that a row shows what a report leaves as it was.
ScanRun EarlierScan() {
    ScanRun run = Entries(10);
    for (int j = 0; j < 10; ++j)
        for (const std::string& text : {std::to_string(j) + ",,32,,OLD-MAC", std::to_string(j) + ",,,,OLD-MAC"})
            Receive(run, text);
    return run;
}

} // namespace

TEST(ReceiveCopyData, Table) {
    const std::string full255(255, 'x');
    const std::vector<Row> rows = {
        {"dead",
         MessageMode::Scan,
         3,
         std::string("7,Dead\0", 7),
         -1,
         7,
         {"192.168.1.7", "Dead", "", "OLD-MAC", "Win9x/Me", ""},
         {1, 0, 1, -1}},
        {"five fields",
         MessageMode::Scan,
         3,
         "7,12,128,PC1,00-0C-29-3A-4B-5C",
         -1,
         7,
         {"192.168.1.7", "12", "PC1", "00-0C-29-3A-4B-5C", "Win2K/XP", "128"},
         {1, 1, 0, -1}},
        {"present without an echo reply: active, with an empty TTL",
         MessageMode::Scan,
         3,
         "7,No echo,,PC1,00-0C-29-3A-4B-5C",
         -1,
         7,
         {"192.168.1.7", "No echo", "PC1", "00-0C-29-3A-4B-5C", "Win9x/Me", ""},
         {1, 1, 0, -1}},
        {"four fields keep the hardware address",
         MessageMode::Scan,
         3,
         "7,12,64,PC1",
         -1,
         7,
         {"192.168.1.7", "12", "PC1", "OLD-MAC", "LINUX", "64"},
         {1, 1, 0, -1}},
        {"three fields set only Ping",
         MessageMode::Scan,
         3,
         "7,12,64",
         -1,
         7,
         {"192.168.1.7", "12", "", "OLD-MAC", "Win9x/Me", ""},
         {1, 0, 0, -1}},
        {"one field", MessageMode::Scan, 3, "7", -1, 7, Earlier(), {1, 0, 0, -1}},
        {"empty text", MessageMode::Scan, 3, "", -1, 7, Earlier(), {1, 0, 0, -1}},
        {"index not a number", MessageMode::Scan, 3, "x,12,128,PC1,", -1, 7, Earlier(), {1, 1, 0, -1}},
        {"index beyond the last entry", MessageMode::Scan, 3, "10,Dead", -1, 7, Earlier(), {1, 0, 1, -1}},
        {"negative index", MessageMode::Scan, 3, "-1,Dead", -1, 7, Earlier(), {1, 0, 1, -1}},
        {"index rounded",
         MessageMode::Scan,
         3,
         "6.6,Dead",
         -1,
         7,
         {"192.168.1.7", "Dead", "", "OLD-MAC", "Win9x/Me", ""},
         {1, 0, 1, -1}},
        {"index half rounds to even",
         MessageMode::Scan,
         3,
         "7.5,Dead",
         -1,
         8,
         {"192.168.1.7", "Dead", "", "OLD-MAC", "Win9x/Me", ""},
         {1, 0, 1, -1}},
        {"index just below zero rounds to 0",
         MessageMode::Scan,
         3,
         "-0.4,Dead",
         -1,
         0,
         {"192.168.1.7", "Dead", "", "OLD-MAC", "Win9x/Me", ""},
         {1, 0, 1, -1}},
        {"index 2^32 + 7 does not wrap", MessageMode::Scan, 3, "4294967303,Dead", -1, 7, Earlier(), {1, 0, 1, -1}},
        {"index beyond 64 bits", MessageMode::Scan, 3, "99999999999999999999999,Dead", -1, 7, Earlier(), {1, 0, 1, -1}},
        {"index of 240 digits", MessageMode::Scan, 3, std::string(240, '9') + ",Dead", -1, 7, Earlier(), {1, 0, 1, -1}},
        {"index in exponent form", MessageMode::Scan, 3, "7e0,Dead", -1, 7, Earlier(), {1, 0, 1, -1}},
        {"TTL not a number",
         MessageMode::Scan,
         3,
         "7,12,abc,PC1,",
         -1,
         7,
         {"192.168.1.7", "12", "PC1", "", "Win9x/Me", "abc"},
         {1, 1, 0, -1}},
        {"TTL beyond 16 bits",
         MessageMode::Scan,
         3,
         "7,12,40000,PC1,",
         -1,
         7,
         {"192.168.1.7", "12", "PC1", "", "Win9x/Me", "40000"},
         {1, 1, 0, -1}},
        {"spaces around fields",
         MessageMode::Scan,
         3,
         " 7 , 12 , 64 , PC1 , 00-0C-29-3A-4B-5C ",
         -1,
         7,
         {"192.168.1.7", "12", "PC1", "00-0C-29-3A-4B-5C", "LINUX", "64"},
         {1, 1, 0, -1}},
        {"kind 2", MessageMode::Scan, 2, "7,Dead", -1, 7, Earlier(), {0, 0, 0, 0}},
        {"no mode yet", MessageMode::None, 3, "7,Dead", -1, 7, Earlier(), {0, 0, 0, 0}},
        {"cut at the first NUL",
         MessageMode::Scan,
         3,
         std::string("7,Dead\0,1,2", 11),
         -1,
         7,
         {"192.168.1.7", "Dead", "", "OLD-MAC", "Win9x/Me", ""},
         {1, 0, 1, -1}},
        {"byte count shorter than the payload",
         MessageMode::Scan,
         3,
         "7,Dead,junk",
         6,
         7,
         {"192.168.1.7", "Dead", "", "OLD-MAC", "Win9x/Me", ""},
         {1, 0, 1, -1}},
        {"255 bytes without NUL: two fields",
         MessageMode::Scan,
         3,
         "7," + std::string(253, 'D'),
         -1,
         7,
         {"192.168.1.7", std::string(253, 'D'), "", "OLD-MAC", "Win9x/Me", ""},
         {1, 0, 1, -1}},
        {"longer payload cut at 255",
         MessageMode::Scan,
         3,
         "7," + std::string(253, 'D') + ",1,2",
         -1,
         7,
         {"192.168.1.7", std::string(253, 'D'), "", "OLD-MAC", "Win9x/Me", ""},
         {1, 0, 1, -1}},
        // Records hold valid UTF-8: each ill-formed sequence becomes U+FFFD.
        {"a Latin-1 name from a hosts file",
         MessageMode::Scan,
         3,
         "7,3,64,b\xFCro-pc,00-0C-29-3A-4B-5C",
         -1,
         7,
         {"192.168.1.7", "3", "b\xEF\xBF\xBDro-pc", "00-0C-29-3A-4B-5C", "LINUX", "64"},
         {1, 1, 0, -1}},
        {"UTF-8 names byte for byte",
         MessageMode::Scan,
         3,
         "7,3,64,b\xC3\xBCro-\xE6\x9D\xB1,",
         -1,
         7,
         {"192.168.1.7", "3", "b\xC3\xBCro-\xE6\x9D\xB1", "", "LINUX", "64"},
         {1, 1, 0, -1}},
        {"ill-formed bytes in every field",
         MessageMode::Scan,
         3,
         "7,1\xFF,6\xC0"
         "4,n\xED\xA0\x80,m\x80",
         -1,
         7,
         {"192.168.1.7", "1\xEF\xBF\xBD", "n\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "m\xEF\xBF\xBD", "Win9x/Me",
          "6\xEF\xBF\xBD"
          "4"},
         {1, 1, 0, -1}},
        {"a character cut by the 255-byte buffer",
         MessageMode::Scan,
         3,
         "7,3,64," + std::string(247, 'n') + "\xC3\xBC",
         -1,
         7,
         {"192.168.1.7", "3", std::string(247, 'n') + "\xEF\xBF\xBD", "OLD-MAC", "LINUX", "64"},
         {1, 1, 0, -1}},
        {"line ends in a forged name are filed as sent",
         MessageMode::Scan,
         3,
         "7,3,64,evil\r\n8,AA",
         -1,
         7,
         {"192.168.1.7", "3", "evil\r\n8", "AA", "LINUX", "64"},
         {1, 1, 0, -1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ResultRoute route;
        route.messageMode = row.mode;
        ScanRun run = EarlierScan();
        const ScanResults& results = run.intake().results;
        ASSERT_EQ(results, ScanResults(10, HostRecordOf(Earlier())));
        const Counters before = CountersOf(run);
        uint32_t count = row.byteCount < 0 ? uint32_t(row.payload.size()) : uint32_t(row.byteCount);
        const std::optional<int32_t> shown = ReceiveCopyData(row.kind, row.payload, count, route, run);
        EXPECT_EQ(results[size_t(row.entry)], HostRecordOf(row.expected));
        for (size_t i = 0; i < results.size(); ++i) {
            if (int(i) != row.entry) {
                EXPECT_EQ(results[i], HostRecordOf(Earlier())) << i;
            }
        }
        const Counters moved = Moved(before, CountersOf(run));
        EXPECT_EQ(moved, row.moved);
        if (moved.received) {
            EXPECT_EQ(shown, std::optional<int32_t>(run.intake().outstandingCount));
        } else {
            EXPECT_EQ(shown, std::nullopt);
        }
        EXPECT_EQ(route.monitorHostText, "");
    }
}

TEST(ReceiveCopyData, PingModeStoresTheTrimmedText) {
    ResultRoute route;
    route.messageMode = MessageMode::Ping;
    route.monitorHostText = "before";
    ScanRun run = EarlierScan();
    const Counters before = CountersOf(run);
    EXPECT_EQ(ReceiveCopyData(3, std::string("  7,12,128,PC1,  \0", 18), 18, route, run), std::nullopt);
    EXPECT_EQ(route.monitorHostText, "7,12,128,PC1,");
    EXPECT_EQ(CountersOf(run), before);
    EXPECT_EQ(run.intake().results[7], HostRecordOf(Earlier()));
    ReceiveCopyData(2, "other", 5, route, run);
    EXPECT_EQ(route.monitorHostText, "7,12,128,PC1,");
}

// The rule across the windows: wherever a result message arrives, while the
// monitor's ping run is the latest run it names the monitor's host, while a scan
// is it is that scan's report, and before either it goes nowhere.
TEST(RouteResultMessage, TheLatestRunTakesTheMessage) {
    const struct {
        const char* name;
        MessageMode mode;
        uint32_t kind;
        MessageRoute route;
        const char* hostText;
    } rows[] = {
        {"the ping run: the monitor's host text", MessageMode::Ping, 3, MessageRoute::MonitorHostText,
         "pc-7.vorlan.test"},
        {"a scan: its report", MessageMode::Scan, 3, MessageRoute::ScanReport, "before"},
        {"before any run", MessageMode::None, 3, MessageRoute::Nowhere, "before"},
        {"another kind in the ping run", MessageMode::Ping, 2, MessageRoute::Nowhere, "before"},
        {"another kind in a scan", MessageMode::Scan, 2, MessageRoute::Nowhere, "before"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ResultRoute route;
        route.messageMode = row.mode;
        route.monitorHostText = "before";
        const std::string payload(" pc-7.vorlan.test \0junk", 23);
        EXPECT_EQ(RouteResultMessage(row.kind, payload, uint32_t(payload.size()), route), row.route);
        EXPECT_EQ(route.monitorHostText, row.hostText);
        EXPECT_EQ(route.messageMode, row.mode);
    }
}

TEST(ReceivedText, ZeroFilledBufferOf255) {
    EXPECT_EQ(ReceivedText(std::string(255, 'a'), 255).size(), 255u);
    EXPECT_EQ(ReceivedText(std::string(1000, 'a'), 1000).size(), 255u);
    EXPECT_EQ(ReceivedText("abc", 1000), "abc");
    EXPECT_EQ(ReceivedText(std::string("\0abc", 4), 4), "");
}

TEST(SystemTypeFromTtl, ExactValuesOnly) {
    const std::vector<std::pair<int16_t, const char*>> rows = {
        {31, "Win9x/Me"}, {32, "Win9x/Me"}, {63, "LINUX"},   {64, "LINUX"},  {127, "Win2K/XP"}, {128, "Win2K/XP"},
        {254, "Unix"},    {255, "Unix"},    {30, "---"},     {65, "---"},    {129, "---"},      {0, "---"},
        {-1, "---"},      {256, "---"},     {-32768, "---"}, {32767, "---"},
    };
    for (auto [ttl, type] : rows) EXPECT_EQ(SystemTypeFromTtl(ttl), type) << ttl;
}

// Messages before any scan was set up, and hostile ones: nothing is written
// outside ScanResults, and every message is counted once.
TEST(ReceiveCopyData, HostileMessagesStayInsideTheResults) {
    ResultRoute route;
    route.messageMode = MessageMode::Scan;
    ScanRun none;
    ReceiveCopyData(3, "0,12,64,PC1,00-0C-29-3A-4B-5C", 29, route, none);
    EXPECT_TRUE(none.intake().results.empty());
    EXPECT_EQ(CountersOf(none), (Counters{1, 1, 0, -1}));

    const std::vector<std::string> pieces = {"",
                                             ",",
                                             " ",
                                             "0",
                                             "1",
                                             "2",
                                             "-1",
                                             "2.5",
                                             "-0.5",
                                             "3.",
                                             ".",
                                             "+",
                                             "-",
                                             "1e9",
                                             "nan",
                                             "inf",
                                             "4294967296",
                                             "\xff",
                                             std::string(1, '\0'),
                                             std::string(40, '9'),
                                             "Dead",
                                             "128"};
    ScanRun run = Entries(3);
    const ScanIntakeState& scan = run.intake();
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    int32_t filed = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string payload;
        for (int n = int(next() % 9); n > 0; --n) payload += pieces[next() % pieces.size()];
        uint32_t count = next() % 3 == 0 ? 0xFFFFFFFFu : uint32_t(payload.size());
        ReceiveCopyData(3, payload, count, route, run);
        ++filed;
    }
    EXPECT_EQ(scan.results.size(), 3u);
    EXPECT_EQ(scan.receivedCount, filed);
    EXPECT_EQ(scan.outstandingCount, 3 - filed);
    EXPECT_LE(scan.activeCount + scan.deadCount, filed);
    for (const auto& r : scan.results) EXPECT_EQ(r.texts.ip, "192.168.1.7");
}

// A scan of 10.0.0.1 and 10.0.0.2 whose route's latest run is `mode`, the monitor's
// host text "before".
namespace {
struct TwoEntryScan {
    explicit TwoEntryScan(MessageMode mode) : route{mode, "before"} {
        run.reset(std::vector<std::string>{"10.0.0.1", "10.0.0.2"});
    }
    ResultRoute route;
    ScanRun run;
};

// Takes one report beside an entry (a timing or link report) in as a driver does:
// it is no report of the address, so no count moves and the entry's texts stay.
void TakeSideReport(TwoEntryScan& two, uint32_t kind, const std::string& text) {
    const ScanIntakeState& scan = two.run.intake();
    const std::string payload = text + '\0';
    EXPECT_EQ(ReceiveCopyData(kind, payload, uint32_t(payload.size()), two.route, two.run), std::nullopt);
    EXPECT_EQ(two.route.monitorHostText, "before");
    EXPECT_EQ(scan.receivedCount + scan.activeCount + scan.deadCount, 0);
    EXPECT_EQ(scan.outstandingCount, 2);
    EXPECT_EQ(scan.results[1].texts, (ScanRecord{"10.0.0.2", "", "", "", "", ""}));
}
} // namespace

// A names report (kind 4) goes to a scan only, never to the monitor's host text,
// and is filed beside its entry by the entry's IP text; no count moves.
TEST(FileNamesReport, BesideTheEntryInAScanOnly) {
    const struct {
        const char* name;
        MessageMode mode;
        std::string text;
        bool filed;
        NameDetails details;
    } rows[] = {
        {"mDNS with services and a model holding commas",
         MessageMode::Scan,
         " 1 , mDNS , box7.local , _workstation._tcp  _ssh._tcp , Box, 2nd ",
         true,
         {"mDNS", "box7.local", {"_workstation._tcp", "_ssh._tcp"}, "Box, 2nd"}},
        {"LLMNR", MessageMode::Scan, "1,LLMNR,box7,,", true, {"LLMNR", "box7", {}, ""}},
        {"fewer fields", MessageMode::Scan, "1,LLMNR,box7", true, {"LLMNR", "box7", {}, ""}},
        {"not UTF-8", MessageMode::Scan, "1,mDNS,b\xE9,,", true, {"mDNS", "b\xEF\xBF\xBD", {}, ""}},
        {"an index beyond the box", MessageMode::Scan, "2,mDNS,box7.local,,", false, {}},
        {"no index", MessageMode::Scan, "x,mDNS,box7.local,,", false, {}},
        {"during the ping run: nowhere", MessageMode::Ping, "1,mDNS,box7.local,,", false, {}},
        {"before any run: nowhere", MessageMode::None, "1,mDNS,box7.local,,", false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TwoEntryScan two(row.mode);
        ResultRoute& route = two.route;
        ScanRun& run = two.run;
        const ScanIntakeState& scan = run.intake();
        const std::string payload = row.text + '\0';
        EXPECT_EQ(RouteResultMessage(4, payload, uint32_t(payload.size()), route),
                  row.mode == MessageMode::Scan ? MessageRoute::ScanReport : MessageRoute::Nowhere);
        EXPECT_EQ(ReceiveCopyData(4, payload, uint32_t(payload.size()), route, run), std::nullopt);
        EXPECT_EQ(route.monitorHostText, "before");
        EXPECT_EQ(scan.receivedCount + scan.activeCount + scan.deadCount, 0);
        EXPECT_EQ(scan.outstandingCount, 2);
        EXPECT_EQ(scan.results[1].texts, (ScanRecord{"10.0.0.2", "", "", "", "", ""}));
        if (!row.filed) {
            EXPECT_TRUE(scan.nameDetails.empty());
            continue;
        }
        ASSERT_EQ(scan.nameDetails.size(), 1u);
        EXPECT_EQ(scan.nameDetails.at("10.0.0.2"), row.details);
    }
    // A result message is no names report, and a names report no result message;
    // a timing report is neither, and neither is one.
    ScanIntakeState scan;
    scan.results = RecordsOf({{"10.0.0.1", "", "", "", "", ""}});
    EXPECT_FALSE(FileNamesReport(3, "0,mDNS,box7.local,,", 20, scan));
    EXPECT_FALSE(FileScanReport(4, "0,12,64,,", 10, scan));
    EXPECT_FALSE(FileTimingReport(3, "0,1,59", 7, scan));
    EXPECT_FALSE(FileTimingReport(4, "0,1,59", 7, scan));
    EXPECT_FALSE(FileScanReport(5, "0,1,59", 7, scan));
    EXPECT_FALSE(FileNamesReport(5, "0,1,59", 7, scan));
    EXPECT_TRUE(scan.nameDetails.empty());
    EXPECT_TRUE(scan.roundTripsUs.empty());
    EXPECT_EQ(scan.receivedCount, 0);
}

// Each filed entry is typed from its texts and the names report of its IP text,
// whichever of the two came first, and every entry of that IP text takes them.
TEST(FileNamesReport, TheEntriesOfItsAddressAreTypedWithIt) {
    ScanIntakeState scan;
    scan.results = RecordsOf(
        {{"10.0.0.1", "", "", "", "", ""}, {"10.0.0.2", "", "", "", "", ""}, {"10.0.0.1", "", "", "", "", ""}});
    ASSERT_TRUE(FileNamesReport(4, "0,mDNS,box7.local,_ssh._tcp,", 30, scan));
    const NameDetails box7{"mDNS", "box7.local", {"_ssh._tcp"}, ""};
    EXPECT_EQ(scan.results[2].ownNames, box7); // the same address later in the list
    EXPECT_FALSE(scan.results[1].ownNames);
    ASSERT_TRUE(FileScanReport(3, "0,12,64,,00-0C-29-3A-4B-5C", 27, scan));
    const HostRecord& filed = scan.results[0];
    EXPECT_EQ(filed.verdict, HostVerdict::Echo);
    EXPECT_EQ(filed.roundTripMs, 12);
    EXPECT_EQ(filed.ttl, 64);
    EXPECT_EQ(filed.hardware, HardwareAddress::FromBits(0x000C293A4B5C));
    EXPECT_EQ(filed.name, "box7.local");
    EXPECT_EQ(filed.nameSource, NameSource::Mdns);
    EXPECT_EQ(filed.ownNames, box7);
    // A later names report replaces the earlier one in the records too.
    ASSERT_TRUE(FileNamesReport(4, "2,LLMNR,box7,,", 14, scan));
    EXPECT_EQ(scan.results[0].name, "box7");
    EXPECT_EQ(scan.results[0].nameSource, NameSource::Llmnr);
    EXPECT_EQ(scan.results[2].ownNames, (NameDetails{"LLMNR", "box7", {}, ""}));
}

// A timing report (kind 5) goes to a scan only and is filed beside its entry by the
// entry's IP text when it is exactly index, version 1 and digits; no count and no
// text moves.
TEST(FileTimingReport, BesideTheEntryInAScanOnly) {
    const struct {
        const char* name;
        MessageMode mode;
        std::string text;
        std::optional<int64_t> filed;
    } rows[] = {
        {"a LAN's round trip", MessageMode::Scan, "1,1,59", 59},
        {"blanks around the fields", MessageMode::Scan, " 1 , 1 , 12345 ", 12345},
        {"twelve digits", MessageMode::Scan, "1,1,999999999999", 999'999'999'999},
        {"thirteen digits", MessageMode::Scan, "1,1,1000000000000", std::nullopt},
        {"another version", MessageMode::Scan, "1,2,59", std::nullopt},
        {"a field more", MessageMode::Scan, "1,1,59,", std::nullopt},
        {"a field less", MessageMode::Scan, "1,59", std::nullopt},
        {"a sign", MessageMode::Scan, "1,1,-59", std::nullopt},
        {"a fraction", MessageMode::Scan, "1,1,5.9", std::nullopt},
        {"no digits", MessageMode::Scan, "1,1,", std::nullopt},
        {"an index beyond the box", MessageMode::Scan, "2,1,59", std::nullopt},
        {"during the ping run: nowhere", MessageMode::Ping, "1,1,59", std::nullopt},
        {"before any run: nowhere", MessageMode::None, "1,1,59", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TwoEntryScan two(row.mode);
        const ScanIntakeState& scan = two.run.intake();
        TakeSideReport(two, 5, row.text);
        EXPECT_TRUE(scan.nameDetails.empty());
        if (!row.filed) {
            EXPECT_TRUE(scan.roundTripsUs.empty());
            continue;
        }
        ASSERT_EQ(scan.roundTripsUs.size(), 1u);
        EXPECT_EQ(scan.roundTripsUs.at("10.0.0.2"), *row.filed);
    }
}

// The record takes the microseconds, before or after its result message, only where
// their whole milliseconds are the report's round trip; the cells' texts stay.
TEST(FileTimingReport, TheRecordKeepsMicrosecondsThatAgree) {
    ScanIntakeState scan;
    scan.results = RecordsOf(
        {{"10.0.0.1", "", "", "", "", ""}, {"10.0.0.2", "", "", "", "", ""}, {"10.0.0.3", "", "", "", "", ""}});
    ASSERT_TRUE(FileScanReport(3, "0,0,64,,", 9, scan));
    ASSERT_TRUE(FileTimingReport(5, "0,1,59", 7, scan));
    EXPECT_EQ(scan.results[0].roundTripMs, 0);
    EXPECT_EQ(scan.results[0].roundTripUs, 59);
    EXPECT_EQ(scan.results[0].texts.ping, "0");
    // The timing first: the result message that comes after takes it.
    ASSERT_TRUE(FileTimingReport(5, "1,1,12345", 10, scan));
    EXPECT_FALSE(scan.results[1].roundTripUs);
    ASSERT_TRUE(FileScanReport(3, "1,12,64,,", 10, scan));
    EXPECT_EQ(scan.results[1].roundTripUs, 12345);
    // Microseconds of another millisecond, and of an address without an echo reply,
    // are not the record's.
    ASSERT_TRUE(FileTimingReport(5, "1,1,13000", 10, scan));
    EXPECT_FALSE(scan.results[1].roundTripUs);
    EXPECT_EQ(scan.results[1].roundTripMs, 12);
    ASSERT_TRUE(FileScanReport(3, "2,No echo,,,02-00-00-00-00-01", 30, scan));
    ASSERT_TRUE(FileTimingReport(5, "2,1,59", 7, scan));
    EXPECT_FALSE(scan.results[2].roundTripUs);
    // A filter's entries take them again.
    ScanProgress progress;
    const ScanResults snapshot = scan.results;
    ASSERT_TRUE(ShowEntries({HostRecordOf(snapshot[0].texts)}, snapshot, scan, progress));
    EXPECT_EQ(scan.results[0].roundTripUs, 59);
}

// A link report goes beside its entry in a scan only, in its one form; the record
// keeps its hardware address unless the entry is dead, and the best known one is
// the result message's, then the link's. The counters and the texts never move.
TEST(FileLinkReport, BesideTheEntryInAScanOnly) {
    const struct {
        const char* name;
        std::string text;
        std::optional<uint64_t> filed; // in a scan; during the ping run it goes nowhere
    } rows[] = {
        {"the confirmed address", "1,1,00-0C-29-3A-4B-5C", 0x000C293A4B5C},
        {"blanks around the fields", " 1 , 1 , 00-0C-29-3A-4B-5C ", 0x000C293A4B5C},
        {"another version", "1,2,00-0C-29-3A-4B-5C", std::nullopt},
        {"a field more", "1,1,00-0C-29-3A-4B-5C,", std::nullopt},
        {"no hardware address", "1,1,00-0C-29", std::nullopt},
        {"an index beyond the box", "2,1,00-0C-29-3A-4B-5C", std::nullopt},
    };
    for (const auto& row : rows)
        for (const MessageMode mode : {MessageMode::Scan, MessageMode::Ping}) {
            SCOPED_TRACE(std::string(row.name) + (mode == MessageMode::Ping ? ", during the ping run" : ""));
            TwoEntryScan two(mode);
            const ScanIntakeState& scan = two.run.intake();
            TakeSideReport(two, 6, row.text);
            if (!row.filed || mode == MessageMode::Ping) {
                EXPECT_TRUE(scan.linkHardware.empty());
                continue;
            }
            EXPECT_EQ(scan.linkHardware.at("10.0.0.2"), HardwareAddress::FromBits(*row.filed));
        }

    ScanIntakeState scan;
    scan.results = RecordsOf(
        {{"10.0.0.1", "", "", "", "", ""}, {"10.0.0.2", "", "", "", "", ""}, {"10.0.0.3", "", "", "", "", ""}});
    ASSERT_TRUE(FileScanReport(3, "0,1,64,,", 9, scan));
    ASSERT_TRUE(FileLinkReport(6, "0,1,02-00-00-00-00-01", 22, scan));
    EXPECT_EQ(scan.results[0].texts.macAddress, "");
    EXPECT_EQ(KnownHardware(scan.results[0]), HardwareAddress::FromBits(0x020000000001));
    ASSERT_TRUE(FileLinkReport(6, "1,1,02-00-00-00-00-02", 22, scan));
    ASSERT_TRUE(FileScanReport(3, "1,2,64,peer,00-0C-29-3A-4B-5C", 30, scan));
    EXPECT_EQ(scan.results[1].linkHardware, HardwareAddress::FromBits(0x020000000002));
    EXPECT_EQ(KnownHardware(scan.results[1]), HardwareAddress::FromBits(0x000C293A4B5C));
    ASSERT_TRUE(FileLinkReport(6, "2,1,02-00-00-00-00-03", 22, scan));
    ASSERT_TRUE(FileScanReport(3, "2,Dead", 7, scan));
    EXPECT_EQ(KnownHardware(scan.results[2]), std::nullopt);
}
