// What a finished scan's rows are, and what changed for an address against what
// the history knew of it before.
#include "history/device_label.hpp"
#include "history/device_notices.hpp"
#include "history/host_changes.hpp"
#include "host_records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace vorlan;

namespace {

HostRow Up(const std::string& hardware, const std::string& name = "pc.lan") {
    return {IpAddress::V4(0x0A000005), HostVerdict::Echo, 1, 64, name, HardwareAddress::FromText(hardware)};
}
HostRow Down() { return {IpAddress::V4(0x0A000005), HostVerdict::Dead, {}, {}, "", {}}; }

AddressBox Box(const char* first, const char* last) {
    return {*IpAddress::FromV4Text(first), *IpAddress::FromV4Text(last)};
}

AddressPast Seen(bool presentLastTime, const HostRow& then) { return {true, presentLastTime, then, 100, 200}; }

} // namespace

TEST(HostChanges, RowsOfRecordsKeepReportedEntriesWithTheirVerdicts) {
    std::vector<HostRecord> records = RecordsOf({{"10.0.0.1", "3", "a.lan", "00-11-22-33-44-55", "", "64"},
                                                 {"10.0.0.2", "No echo", "", "02-11-22-33-44-55", "", ""},
                                                 {"10.0.0.3", "Dead", "", "", "", ""},
                                                 {"10.0.0.4", "", "", "", "", ""}});
    // The host's own name is no name the history keeps: it keeps the Host Name cell's.
    const NameDetails own{"mDNS", "b.local", {}, ""};
    records[1] = HostRecordOf(records[1].texts, &own);
    const std::vector<HostRow> rows = RowsOfRecords(records);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (HostRow{IpAddress::V4(0x0A000001), HostVerdict::Echo, 3, 64, "a.lan",
                                HardwareAddress::FromBits(0x001122334455)}));
    EXPECT_EQ(
        rows[1],
        (HostRow{
            IpAddress::V4(0x0A000002), HostVerdict::Present, {}, {}, "", HardwareAddress::FromBits(0x021122334455)}));
    EXPECT_EQ(rows[2], (HostRow{IpAddress::V4(0x0A000003), HostVerdict::Dead, {}, {}, "", {}}));

    EXPECT_FALSE(FinishedScanOf(records, Box("10.0.0.1", "10.0.0.4"), 1, 2).complete); // 10.0.0.4 never reported
    EXPECT_TRUE(FinishedScanOf({records.begin(), records.begin() + 3}, Box("10.0.0.1", "10.0.0.3"), 1, 2).complete);
}

TEST(HostChanges, AListOfAddressesIsCompleteWhenItIsAWholeBox) {
    auto records = [](std::vector<std::string> ips) {
        std::vector<HostRecord> r;
        for (const std::string& ip : ips) r.push_back(HostRecordOf({ip, "Dead", "", "", "", ""}));
        return r;
    };
    const FinishedScan whole = FinishedScanOfList(records({"10.0.0.3", "10.0.0.1", "10.0.0.2"}), 1, 2);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.box, Box("10.0.0.1", "10.0.0.3"));
    EXPECT_FALSE(FinishedScanOfList(records({"10.0.0.1", "10.0.0.3"}), 1, 2).complete);
    EXPECT_FALSE(FinishedScanOfList(records({"10.0.0.1", "10.0.0.1"}), 1, 2).complete);
    const FinishedScan across = FinishedScanOfList(records({"10.0.0.255", "10.0.1.0"}), 1, 2);
    EXPECT_FALSE(across.complete);
    EXPECT_EQ(across.box.first, IpAddress::V4(0x0A0000FF)); // the box still bounds the list
    EXPECT_EQ(across.box.last, IpAddress::V4(0x0A000100));
}

TEST(HostChanges, Boxes) {
    const AddressBox box = Box("10.0.0.5", "10.0.2.10");
    EXPECT_TRUE(BoxCovers(box, IpAddress::V4(0x0A000105)));
    EXPECT_FALSE(BoxCovers(box, IpAddress::V4(0x0A000104))); // the fourth octet lies outside 5..10
    EXPECT_FALSE(BoxCovers(box, IpAddress::V4(0x0A00030A)));
    EXPECT_FALSE(BoxCovers(box, *IpAddress::FromV6Text("::a00:105")));
    EXPECT_EQ(BoxSize(box), 18u);
    EXPECT_EQ(BoxSize(Box("10.0.0.5", "10.0.2.4")), 0u);
    EXPECT_EQ(BoxSize(Box("0.0.0.0", "255.255.255.255")), uint64_t(1) << 32);
}

TEST(HostChanges, LocallyAdministeredByTheFirstOctet) {
    for (const char* yes : {"02-00-00-00-00-01", "DA-A1-19-00-00-01", "fe-00-00-00-00-00"})
        EXPECT_TRUE(HardwareAddress::FromText(yes)->locallyAdministered()) << yes;
    for (const char* no : {"00-0C-29-3A-4B-5C", "01-00-5E-00-00-01"})
        EXPECT_FALSE(HardwareAddress::FromText(no)->locallyAdministered()) << no;
    // No address, no kind: a text that is none is never compared as one.
    for (const char* none : {"", "X2-00-00-00-00-00"}) EXPECT_FALSE(HardwareAddress::FromText(none)) << none;
}

TEST(HostChanges, EachCaseGivesItsChange) {
    struct Case {
        const char* what;
        HostRow now;
        AddressPast past;
        const char* word;
    };
    const AddressPast never{};
    const AddressPast coveredNeverSeen{true, false, std::nullopt, 0, 0};
    const Case cases[] = {
        {"first look at the address", Up("00-11-22-33-44-55"), never, ""},
        {"new", Up("00-11-22-33-44-55"), coveredNeverSeen, "new"},
        {"same", Up("00-11-22-33-44-55"), Seen(true, Up("00-11-22-33-44-55")), ""},
        {"back", Up("00-11-22-33-44-55"), Seen(false, Up("00-11-22-33-44-55")), "back"},
        {"gone", Down(), Seen(true, Up("00-11-22-33-44-55")), "gone"},
        {"still absent", Down(), Seen(false, Up("00-11-22-33-44-55")), ""},
        {"dead, never seen", Down(), coveredNeverSeen, ""},
        {"hardware changed", Up("00-11-22-33-44-66"), Seen(true, Up("00-11-22-33-44-55")), "hardware changed"},
        {"randomised to fixed", Up("00-11-22-33-44-66"), Seen(true, Up("02-11-22-33-44-55")), "hardware changed"},
        {"randomised rotated", Up("06-11-22-33-44-66"), Seen(true, Up("DA-11-22-33-44-55")), "hardware rotated"},
        {"hardware unknown now", Up(""), Seen(true, Up("00-11-22-33-44-55")), ""},
        {"name changed", Up("00-11-22-33-44-55", "b.lan"), Seen(true, Up("00-11-22-33-44-55")), "name changed"},
        {"name lost", Up("00-11-22-33-44-55", ""), Seen(true, Up("00-11-22-33-44-55")), ""},
        {"back with a new card", Up("00-11-22-33-44-66"), Seen(false, Up("00-11-22-33-44-55")),
         "back+hardware changed"},
    };
    for (const Case& c : cases) {
        const HostChange change = CompareHost(c.now, c.past, 500);
        EXPECT_EQ(ChangeWord(change), c.word) << c.what;
        EXPECT_EQ(change.isChange(), *c.word != 0) << c.what;
        EXPECT_EQ(ChangeLines(change).size(), size_t(std::count(c.word, c.word + strlen(c.word), '+') + (*c.word != 0)))
            << c.what;
    }
}

// A new device is a hardware address never seen at any address, where earlier
// scans looked; a randomised address that rotated at its address is the same device.
TEST(HostChanges, ANewDeviceIsAHardwareAddressNeverSeen) {
    struct Case {
        const char* what;
        HostRow now;
        AddressPast past;
        bool seenBefore, newDevice;
    };
    const AddressPast coveredNeverSeen{true, false, std::nullopt, 0, 0};
    const Case cases[] = {
        {"never seen, at a new address", Up("00-11-22-33-44-55"), coveredNeverSeen, false, true},
        {"seen at another address", Up("00-11-22-33-44-55"), coveredNeverSeen, true, false},
        {"first look at the range", Up("00-11-22-33-44-55"), AddressPast{}, false, false},
        {"another card at a known address", Up("00-11-22-33-44-66"), Seen(true, Up("00-11-22-33-44-55")), false, true},
        {"randomised, rotated", Up("06-11-22-33-44-66"), Seen(true, Up("DA-11-22-33-44-55")), false, false},
        {"randomised, after a fixed one", Up("06-11-22-33-44-66"), Seen(true, Up("00-11-22-33-44-55")), false, true},
        {"randomised, at a new address", Up("06-11-22-33-44-66"), coveredNeverSeen, false, true},
        {"no hardware address", Up(""), coveredNeverSeen, false, false},
        {"dead", Down(), Seen(true, Up("00-11-22-33-44-55")), false, false},
    };
    for (const Case& c : cases) {
        const HostChange change = CompareHost(c.now, c.past, 500);
        EXPECT_EQ(NewDevice(c.now, c.past, change, c.seenBefore), c.newDevice) << c.what;
    }
    // The device a change is of: the row's now, and for one gone its last.
    EXPECT_EQ(CompareHost(Down(), Seen(true, Up("00-11-22-33-44-55")), 500).hardware,
              HardwareAddress::FromText("00-11-22-33-44-55"));
    EXPECT_EQ(CompareHost(Up("00-11-22-33-44-66"), Seen(true, Up("00-11-22-33-44-55")), 500).hardware,
              HardwareAddress::FromText("00-11-22-33-44-66"));
}

TEST(HostChanges, DeviceNamesAndTheirAddresses) {
    EXPECT_EQ(TrimmedDeviceLabel("  Kitchen printer "), "Kitchen printer");
    EXPECT_EQ(DeviceLabelError("Büro – Drucker"), "");
    EXPECT_EQ(DeviceLabelError(std::string(MaxDeviceLabelCharacters, 'x')), "");
    EXPECT_EQ(DeviceLabelError(std::string(MaxDeviceLabelCharacters + 1, 'x')),
              "the name is longer than 64 characters");
    for (const char* control : {"a\tb", "a\nb", "a\x7f", "a\xc2\x85", "a\xe2\x80\xa8"})
        EXPECT_EQ(DeviceLabelError(control), "the name holds a control character") << control;
    EXPECT_EQ(DeviceLabelError("a\xff"), "the name is not valid UTF-8");
    std::string error;
    EXPECT_EQ(DeviceAddressOf("aa:bb:cc:dd:ee:0f", error), HardwareAddress::FromBits(0xAABBCCDDEE0F));
    EXPECT_FALSE(DeviceAddressOf("AA-BB-CC-DD-EE", error));
    EXPECT_EQ(error, "bad hardware address 'AA-BB-CC-DD-EE' (six pairs of hexadecimal digits, as AA-BB-CC-DD-EE-FF)");
    EXPECT_FALSE(DeviceAddressOf("01-00-5E-00-00-01", error));
    EXPECT_EQ(error, "the hardware address 01-00-5E-00-00-01 is no device's (a group or an all-zero address)");
    EXPECT_FALSE(DeviceAddressOf("00-00-00-00-00-00", error));
}

// A dead address whose neighbour entry still says REACHABLE keeps its last row
// when it was present last time; otherwise the entry changes nothing.
TEST(HostChanges, AStillReachableAddressIsNotGone) {
    struct Case {
        const char* what;
        HostRow now;
        AddressPast past;
        bool keeps;
        const char* word;
    };
    const Case cases[] = {
        {"present last time", Down(), Seen(true, Up("00-11-22-33-44-55")), true, ""},
        {"absent last time", Down(), Seen(false, Up("00-11-22-33-44-55")), false, ""},
        {"never seen", Down(), {true, false, std::nullopt, 0, 0}, false, ""},
        {"answering now", Up("00-11-22-33-44-55"), Seen(false, Up("00-11-22-33-44-55")), false, "back"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepsLastRow(c.now, c.past, true), c.keeps) << c.what;
        EXPECT_FALSE(KeepsLastRow(c.now, c.past, false)) << c.what;
        EXPECT_EQ(ChangeWord(CompareHost(c.now, c.past, 500, true)), c.word) << c.what;
    }
}

TEST(HostChanges, TheLinesNameTheOldAndNewValuesAndTheDatesStay) {
    const HostChange changed = CompareHost(Up("00-11-22-33-44-66", "b.lan"), Seen(true, Up("00-11-22-33-44-55")), 500);
    EXPECT_EQ(ChangeLines(changed),
              (std::vector<std::string>{"Hardware address changed: 00-11-22-33-44-55 \u2192 00-11-22-33-44-66",
                                        "Name changed: pc.lan \u2192 b.lan"}));
    EXPECT_EQ(changed.firstSeen, 100);
    EXPECT_EQ(changed.lastSeen, 200);
    const HostChange fresh = CompareHost(Up("00-11-22-33-44-55"), {}, 500);
    EXPECT_EQ(fresh.firstSeen, 500);
    EXPECT_EQ(fresh.lastSeen, 0);
    EXPECT_EQ(ChangeLines(CompareHost(Down(), Seen(true, Up("00-11-22-33-44-55")), 500)),
              std::vector<std::string>{"Gone: present in the last scan, absent now"});
    EXPECT_EQ(
        ChangeLines(CompareHost(Up("06-11-22-33-44-66"), Seen(true, Up("DA-11-22-33-44-55")), 500)),
        std::vector<std::string>{"Randomised hardware address rotated: DA-11-22-33-44-55 \u2192 06-11-22-33-44-66"});
}

// The notices of a scan's changes: each new device once, gone and back when asked,
// the device's name and vendor beside its addresses, and at most
// MaxNoticesPerScan, the last of them counting the rest.
TEST(HostChanges, TheNoticesOfAScansChanges) {
    const auto change = [](uint32_t host, Presence presence, bool newDevice, std::optional<uint64_t> hardware) {
        HostChange c;
        c.address = IpAddress::V4(0x0A000000 + host);
        c.presence = presence;
        c.newDevice = newDevice;
        if (hardware) c.hardware = HardwareAddress::FromBits(*hardware);
        return c;
    };
    const DeviceText labelOf = [](const HardwareAddress& h) {
        return h.bits() == 0x001B2100000C ? std::string("Kitchen\tprinter") : std::string();
    };
    const DeviceText vendorOf = [](const HardwareAddress& h) {
        return h.locallyAdministered() ? std::string() : std::string("Intel Corporate");
    };
    const std::vector<HostChange> changes = {
        change(1, Presence::New, true, 0x001B2100000C), change(2, Presence::Same, true, 0x001B2100000C),
        change(3, Presence::Gone, false, 0x020000000003), change(4, Presence::Back, false, std::nullopt),
        change(5, Presence::Same, false, 0x001B2100000D)};
    EXPECT_EQ(DeviceNotices(changes, {true, false, false}, labelOf, vendorOf),
              (std::vector<DeviceNotice>{
                  {"New device on the network", "Kitchen?printer: 10.0.0.1, 00-1B-21-00-00-0C (Intel Corporate)"}}));
    EXPECT_EQ(DeviceNotices(changes, {false, true, true}, labelOf, vendorOf),
              (std::vector<DeviceNotice>{{"Device gone from the network", "10.0.0.3, 02-00-00-00-00-03"},
                                         {"Device back on the network", "10.0.0.4"}}));
    std::vector<HostChange> many;
    for (uint32_t host = 1; host <= MaxNoticesPerScan + 2; ++host)
        many.push_back(change(host, Presence::New, true, 0x001B21000000 + host));
    const std::vector<DeviceNotice> told = DeviceNotices(many, {true, false, false}, labelOf, vendorOf);
    ASSERT_EQ(told.size(), MaxNoticesPerScan);
    EXPECT_EQ(told.back(),
              (DeviceNotice{"More changes on the network", "3 more devices new, gone or back in this scan"}));
}
