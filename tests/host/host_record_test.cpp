// The value types and the one reading of a report's texts.
#include "host/device_kind.hpp"
#include "host/host_record.hpp"

#include <gtest/gtest.h>

namespace vorlan {
namespace {

TEST(IpAddress, TextsOfBothFamilies) {
    struct Case {
        const char* text;
        const char* shown; // nullptr: refused
    };
    const Case cases[] = {
        {"192.168.1.2", "192.168.1.2"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"010.1.1.1", "10.1.1.1"},
        {"256.1.1.1", nullptr},
        {"1.2.3", nullptr},
        {"1.2.3.4.", nullptr},
        {"1.2.3.x", nullptr},
        {" 1.2.3.4", nullptr},
        {"1.2.3.4 ", nullptr},
        {"1.2.3.0004", nullptr},
        {"", nullptr},
        {"fe80::1", "fe80::1"},
        {"FE80:0:0:0:0:0:0:1", "fe80::1"},
        {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
        {"2001:db8::1:0:0:1", "2001:db8::1:0:0:1"},
        {"fe80::1%eth0", nullptr},
        {"[fe80::1]", nullptr},
        {"1::2::3", nullptr},
        {std::string_view("::1\0", 4).data(), "::1"}, // the literal ends at its NUL
    };
    for (const Case& c : cases) {
        const std::optional<IpAddress> address = IpAddress::FromText(c.text);
        ASSERT_EQ(address.has_value(), c.shown != nullptr) << c.text;
        if (address) {
            EXPECT_EQ(address->text(), c.shown) << c.text;
        }
    }
    EXPECT_FALSE(IpAddress::FromV6Text(std::string_view("::1\0", 4)));
    EXPECT_FALSE(IpAddress::FromV4Text("::1"));
    EXPECT_FALSE(IpAddress::FromV6Text("10.0.0.1"));
    EXPECT_FALSE(IpAddress::FromV6Text(std::string(60, ':')));
}

TEST(IpAddress, ValuesAndOrder) {
    const IpAddress a = IpAddress::V4(0xC0A80102);
    EXPECT_EQ(a.text(), "192.168.1.2");
    EXPECT_EQ(a.v4(), 0xC0A80102u);
    EXPECT_EQ(a, IpAddress::V4({192, 168, 1, 2}));
    EXPECT_EQ(*IpAddress::FromText("192.168.1.2"), a);
    const IpAddress six = *IpAddress::FromText("::1");
    EXPECT_TRUE(six.isV6());
    EXPECT_EQ(six.v4(), 0u);
    // IPv4 sorts before IPv6, each by value.
    EXPECT_LT(IpAddress::V4(2), IpAddress::V4(10));
    EXPECT_LT(IpAddress::V4(0xFFFFFFFF), six);
    // The IPv6 zero address is no IPv4 0.0.0.0.
    EXPECT_NE(*IpAddress::FromText("::"), IpAddress::V4(0));
}

TEST(HardwareAddress, TextsAndBits) {
    struct Case {
        const char* text;
        const char* shown; // nullptr: refused
    };
    const Case cases[] = {
        {"00-0C-29-3A-4B-5C", "00-0C-29-3A-4B-5C"},
        {"00:0c:29:3a:4b:5c", "00-0C-29-3A-4B-5C"},
        {"000C293A4B5C", "00-0C-29-3A-4B-5C"},
        {"00-0C:29-3A-4B-5C", nullptr},
        {"00-0C-29-3A-4B", nullptr},
        {"00-0C-29-3A-4B-5G", nullptr},
        {" 00-0C-29-3A-4B-5C", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<HardwareAddress> address = HardwareAddress::FromText(c.text);
        ASSERT_EQ(address.has_value(), c.shown != nullptr) << c.text;
        if (address) {
            EXPECT_EQ(address->text(), c.shown) << c.text;
        }
    }
    const HardwareAddress local = *HardwareAddress::FromText("02-00-00-00-00-01");
    EXPECT_TRUE(local.locallyAdministered());
    EXPECT_FALSE(local.group());
    EXPECT_TRUE(HardwareAddress::FromBits(0x01005E000001).group());
    EXPECT_EQ(HardwareAddress::FromBits(0x000C293A4B5C).bits(), 0x000C293A4B5Cu);
}

TEST(HostRecordOf, OneReadingOfTheTexts) {
    struct Case {
        ScanRecord texts;
        HostVerdict verdict;
        std::optional<int32_t> roundTrip, ttl;
        bool hardware;
        const char* name;
        NameSource source;
    };
    const Case cases[] = {
        {{"10.0.0.1", "12", "pc1", "00-0C-29-3A-4B-5C", "LINUX", "64"},
         HostVerdict::Echo,
         12,
         64,
         true,
         "pc1",
         NameSource::Dns},
        {{"10.0.0.1", " 0 ", "", "", "", " 128"}, HostVerdict::Echo, 0, 128, false, "", NameSource::None},
        // A forged round trip still answered, as the table colours it, with no time.
        {{"10.0.0.1", "fast", "", "", "", "-1"}, HostVerdict::Echo, {}, {}, false, "", NameSource::None},
        {{"10.0.0.1", "No echo", "", "0A-00-00-00-00-01", "", ""},
         HostVerdict::Present,
         {},
         {},
         true,
         "",
         NameSource::None},
        {{"10.0.0.1", "Dead", "stale", "00-0C-29-3A-4B-5C", "", "64"},
         HostVerdict::Dead,
         {},
         {},
         false,
         "",
         NameSource::None},
        {{"10.0.0.1", "", "", "", "", ""}, HostVerdict::Unreported, {}, {}, false, "", NameSource::None},
        {{"10.0.0.1", "3", "  padded  ", "junk", "", "64"}, HostVerdict::Echo, 3, 64, false, "padded", NameSource::Dns},
    };
    for (const Case& c : cases) {
        const HostRecord record = HostRecordOf(c.texts);
        SCOPED_TRACE(c.texts.ping);
        EXPECT_EQ(record.texts, c.texts);
        EXPECT_EQ(record.address, IpAddress::V4(0x0A000001));
        EXPECT_EQ(record.verdict, c.verdict);
        EXPECT_EQ(record.roundTripMs, c.roundTrip);
        EXPECT_EQ(record.ttl, c.ttl);
        EXPECT_EQ(record.hardware.has_value(), c.hardware);
        EXPECT_EQ(record.name, c.name);
        EXPECT_EQ(record.nameSource, c.source);
    }
    EXPECT_FALSE(HostRecordOf({"pc1.lan", "1", "", "", "", ""}).address);
}

TEST(HostRecordOf, TheHostsOwnNameOnlyWithoutReverseDns) {
    const NameDetails mdns{"mDNS", "printer.local", {"_ipp._tcp"}, "LaserJet"};
    const HostRecord own = HostRecordOf({"10.0.0.2", "1", "", "", "", "64"}, &mdns);
    EXPECT_EQ(own.name, "printer.local");
    EXPECT_EQ(own.nameSource, NameSource::Mdns);
    EXPECT_EQ(NameSourceWord(own), "mDNS");
    EXPECT_EQ(own.ownNames, mdns);

    const HostRecord dns = HostRecordOf({"10.0.0.2", "1", "printer.lan", "", "", "64"}, &mdns);
    EXPECT_EQ(dns.name, "printer.lan");
    EXPECT_EQ(NameSourceWord(dns), "DNS");

    const NameDetails llmnr{"LLMNR", "desk", {}, ""};
    EXPECT_EQ(NameSourceWord(HostRecordOf({"10.0.0.2", "No echo", "", "", "", ""}, &llmnr)), "LLMNR");
    const NameDetails odd{"Gossip", "desk", {}, ""};
    const HostRecord other = HostRecordOf({"10.0.0.2", "1", "", "", "", ""}, &odd);
    EXPECT_EQ(other.nameSource, NameSource::Other);
    EXPECT_EQ(NameSourceWord(other), "Gossip");
    // A dead host keeps the report it sent, and no name.
    EXPECT_EQ(HostRecordOf({"10.0.0.2", "Dead", "", "", "", ""}, &mdns).name, "");
}

// The microseconds of a timing report count only for an echo reply whose whole
// milliseconds (truncated) they give.
TEST(HostRecordOf, MicrosecondsThatAgreeWithTheRoundTrip) {
    const struct {
        const char* ping;
        std::optional<int64_t> given, kept;
    } cases[] = {
        {"0", 59, 59},  {"0", 999, 999}, {"1", 1000, 1000}, {"12", 12999, 12999}, {"0", 1000, {}},  {"12", 11999, {}},
        {"12", {}, {}}, {"0", -1, {}},   {"fast", 59, {}},  {"No echo", 59, {}},  {"Dead", 59, {}}, {"", 59, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ping);
        EXPECT_EQ(HostRecordOf({"10.0.0.1", c.ping, "", "", "", "64"}, nullptr, c.given).roundTripUs, c.kept);
    }
}

// The kind of device a host says it is: its model's product line first, then the
// first of its services by their order; nothing from what it did not say.
TEST(DeviceKindOf, OnlyWhatTheHostSays) {
    const struct {
        const char* name;
        NameDetails details;
        DeviceKind kind;
    } rows[] = {
        {"a printer", {"mDNS", "p.local", {"_http._tcp", "_ipp._tcp"}, ""}, {"printer", "its mDNS services"}},
        {"a Cast receiver", {"mDNS", "", {"_googlecast._tcp"}, ""}, {"Cast receiver", "its mDNS services"}},
        {"AirPlay", {"", "", {"_raop._tcp", "_ssh._tcp"}, ""}, {"AirPlay receiver", "its mDNS services"}},
        {"a file server", {"", "", {"_ssh._tcp", "_smb._tcp"}, ""}, {"file server", "its mDNS services"}},
        {"a web UI", {"", "", {"_http._tcp"}, ""}, {"web UI", "its mDNS services"}},
        {"SSH", {"", "", {"_workstation._tcp", "_ssh._tcp"}, ""}, {"SSH", "its mDNS services"}},
        {"avahi's workstation",
         {"", "", {"_workstation._tcp", "_device-info._tcp"}, "Box 3"},
         {"workstation", "its mDNS services"}},
        {"a Mac by its model", {"", "", {"_smb._tcp"}, "MacBookPro18,3"}, {"Mac", "its model"}},
        {"an iPhone", {"", "", {}, "iPhone14,2"}, {"phone", "its model"}},
        {"a model that says nothing", {"", "", {}, "Vorlan Test Box"}, {}},
        {"a model that only begins like one",
         {"", "", {"_ipp._tcp"}, "MacroLaser 5"},
         {"printer", "its mDNS services"}},
        {"an iMac", {"", "", {}, "iMac21,1"}, {"Mac", "its model"}},
        {"an unknown service", {"", "", {"_spotify-connect._tcp"}, ""}, {}},
        {"a name alone", {"LLMNR", "printer", {}, ""}, {}},
    };
    for (const auto& row : rows) EXPECT_EQ(DeviceKindOf(row.details), row.kind) << row.name;
    EXPECT_EQ(DeviceKindOf(HostRecord{}), DeviceKind{});
}

} // namespace
} // namespace vorlan
