// NetBIOS node-status request and the defensive parsing of answers, on fixture
// packets; the neighbour-table reader and the hardware-address text.
#include "platform/host_lookup.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>
#include <vector>

using namespace vorlan;

namespace {

constexpr uint16_t Id = 0x1234;

// A node-status answer with the given names and unit id, laid out as RFC 1002
// 4.2.18 gives it: header, the 34-byte RR name, type, class, TTL, RDLENGTH, data.
std::vector<uint8_t> Answer(int names, std::array<uint8_t, 6> unit, int announcedNames = -1) {
    // Made whole, then grown: GCC 12 at -O3 takes growing a 15-byte vector by a
    // run of bytes for a copy out of its bounds.
    std::vector<uint8_t> p(15 + 30, 'A');
    const uint8_t header[] = {0x12, 0x34, 0x84, 0x00, 0, 0, 0, 1, 0, 0, 0, 0, 0x20, 'C', 'K'};
    std::copy(std::begin(header), std::end(header), p.begin());
    p.push_back(0);
    p.insert(p.end(), {0x00, 0x21, 0x00, 0x01, 0, 0, 0, 0});
    size_t rdlength = 1 + 18 * size_t(names) + 46;
    p.push_back(uint8_t(rdlength >> 8));
    p.push_back(uint8_t(rdlength));
    p.push_back(uint8_t(announcedNames < 0 ? names : announcedNames));
    for (int n = 0; n < names; ++n) {
        std::string name = "PC1            ";
        p.insert(p.end(), name.begin(), name.end());
        p.insert(p.end(), {0x00, 0x04, 0x00});
    }
    p.insert(p.end(), unit.begin(), unit.end());
    p.insert(p.end(), 40, 0); // the rest of the statistics
    return p;
}

const std::array<uint8_t, 6> Unit = {0x00, 0x0C, 0x29, 0x3A, 0x4B, 0x5C};

} // namespace

TEST(NodeStatus, Request) {
    auto r = NodeStatusRequest(Id);
    EXPECT_EQ(r[0], 0x12);
    EXPECT_EQ(r[1], 0x34);
    EXPECT_EQ(r[5], 1);
    EXPECT_EQ(r[12], 0x20);
    EXPECT_EQ(std::string(r.begin() + 13, r.begin() + 45), "CK" + std::string(30, 'A'));
    EXPECT_EQ(r[45], 0);
    EXPECT_EQ(r[47], 0x21);
    EXPECT_EQ(r[49], 0x01);
}

TEST(NodeStatus, ParsesAnswers) {
    auto valid = Answer(3, Unit);
    ASSERT_EQ(valid.size(), 57 + 3 * 18 + 46u);
    EXPECT_EQ(ParseNodeStatus(valid.data(), valid.size(), Id), HardwareAddress::FromOctets(Unit));
    auto none = Answer(0, Unit);
    EXPECT_EQ(ParseNodeStatus(none.data(), none.size(), Id), HardwareAddress::FromOctets(Unit));

    struct Bad {
        const char* name;
        std::vector<uint8_t> packet;
        uint16_t id = Id;
    };
    std::vector<Bad> bad = {
        {"other transaction", valid, 0x4321},
        {"all-zero unit id (Samba)", Answer(2, std::array<uint8_t, 6>{})},
        {"empty", {}},
        {"header only", std::vector<uint8_t>(valid.begin(), valid.begin() + 12)},
        {"ends in the name", std::vector<uint8_t>(valid.begin(), valid.begin() + 30)},
        {"ends before RDLENGTH", std::vector<uint8_t>(valid.begin(), valid.begin() + 55)},
        {"ends in the name table", std::vector<uint8_t>(valid.begin(), valid.begin() + 80)},
        {"ends inside the unit id", std::vector<uint8_t>(valid.begin(), valid.begin() + 57 + 3 * 18 + 3)},
        {"name count larger than the packet", Answer(1, Unit, 200)},
    };
    auto request = bad.emplace_back(Bad{"a request, not an answer", valid}).packet.data();
    request[2] = 0x00;
    auto error = bad.emplace_back(Bad{"error code", valid}).packet.data();
    error[3] = 0x03;
    auto type = bad.emplace_back(Bad{"not NBSTAT", valid}).packet.data();
    type[47] = 0x20;
    auto noAnswer = bad.emplace_back(Bad{"no answer record", valid}).packet.data();
    noAnswer[7] = 0;
    auto label = bad.emplace_back(Bad{"label runs past the end", valid}).packet.data();
    label[12] = 0x3F;
    auto rdlength = bad.emplace_back(Bad{"RDLENGTH beyond the packet", valid}).packet.data();
    rdlength[55] = 0xFF;
    for (const auto& b : bad)
        EXPECT_FALSE(ParseNodeStatus(b.packet.data(), b.packet.size(), b.id).has_value()) << b.name;
    EXPECT_FALSE(ParseNodeStatus(nullptr, 0, Id).has_value());

    // Every truncation of a valid answer is refused without reading past it.
    for (size_t n = 0; n < valid.size() - 40; ++n) {
        std::vector<uint8_t> cut(valid.begin(), valid.begin() + long(n));
        EXPECT_FALSE(ParseNodeStatus(cut.data(), cut.size(), Id).has_value()) << n;
    }
}

// Random changes to a valid answer never read outside it (run under the
// sanitizers to see that), and an answer is only taken with its transaction id.
TEST(NodeStatus, MutatedAnswers) {
    auto valid = Answer(2, Unit);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> p = valid;
        for (int n = int(next() % 4); n >= 0; --n) p[next() % p.size()] = uint8_t(next() >> 24);
        p.resize(next() % (p.size() + 1));
        auto hw = ParseNodeStatus(p.data(), p.size(), Id);
        if (hw) {
            EXPECT_EQ(p[0] << 8 | p[1], Id);
        }
    }
}

TEST(NeighbourTable, CompleteEntriesOnly) {
    const std::string table = "IP address       HW type     Flags       HW address            Mask     Device\n"
                              "198.18.0.2       0x1         0x2         0a:1b:2c:3d:4e:5f     *        vorlan0\n"
                              "198.18.0.3       0x1         0x0         00:00:00:00:00:00     *        vorlan0\n"
                              "198.18.0.4       0x1         0x2         00:00:00:00:00:00     *        vorlan0\n"
                              "198.18.0.5       0x1         0x2         garbage               *        vorlan0\n"
                              "short line\n";
    auto at = [](const char* a) { return uint32_t(inet_addr(a)); };
    auto hit = ArpTableEntry(table, at("198.18.0.2"));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->text(), "0A-1B-2C-3D-4E-5F");
    for (const char* a : {"198.18.0.3", "198.18.0.4", "198.18.0.5", "198.18.0.9"})
        EXPECT_FALSE(ArpTableEntry(table, at(a)).has_value()) << a;
    EXPECT_FALSE(ArpTableEntry("", at("198.18.0.2")).has_value());
}

TEST(HardwareAddressText, TwoUpperCaseDigitsEach) {
    EXPECT_EQ(HardwareAddress::FromOctets({0x00, 0x0C, 0x29, 0x3A, 0x4B, 0x5C}).text(), "00-0C-29-3A-4B-5C");
    EXPECT_EQ(HardwareAddress::FromOctets({10, 255, 1, 0, 16, 15}).text(), "0A-FF-01-00-10-0F");
}

TEST(ReverseLookupInput, TextsThatDoNotConvertGiveNoName) {
    for (const char* a : {"255.255.255.255", "", "x", " 127.0.0.1", "1.2.3.4junk"})
        EXPECT_EQ(ReverseLookup(a), "") << a;
    EXPECT_EQ(AdapterAddress("255.255.255.255"), "");
    EXPECT_EQ(AdapterAddress(std::string("127.0.0.1\0x", 11)), "");
}
