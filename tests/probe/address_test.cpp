// Address checks, ordering and range texts.
#include "probe/address.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace vorlan;

namespace {

const std::string Mark(HostNameMark);

struct Case {
    std::string input;
    std::string expected;
};

TEST(CheckAddress, Table) {
    const std::vector<Case> cases = {
        {" 192.168.001.010 ", "192.168.1.10"},
        {"10.0.0.1", "10.0.0.1"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"router", Mark},
        {"a.b.c", Mark},
        {"10.1", Mark},
        {"", Mark},
        {"   ", Mark},
        {"1.2.3.x", Mark},
        {"1.2.3.4 ", "1.2.3.4"},
        {"1.2. 3.4", Mark},
        {"1.2.3", ""},
        {"1.2.3.4.5", ""},
        {"1..2.3", ""},
        {"1.2.3.", ""},
        {"1.2.3.256", ""},
        {"1.2.3.99999", ""},
        {"1.2.3.32767", ""},
        {"1.2.3.0000000000000000000000001", "1.2.3.1"},
        {"...", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckAddress(c.input), c.expected) << "input: \"" << c.input << "\"";
}

TEST(CheckStrictAddress, Table) {
    const std::vector<Case> cases = {
        {"router", ""},    {"1.2.3", ""},     {"10.0.0.1", "10.0.0.1"}, {" 010.000.0.01 ", "10.0.0.1"},
        {"1.2.3.4.5", ""}, {"1.2.3.256", ""}, {"a.b.c.d", ""},          {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckStrictAddress(c.input), c.expected) << "input: \"" << c.input << "\"";
}

TEST(AddressChecks, HostileInputNeverBreaks) {
    const std::vector<std::string> inputs = {
        std::string(100000, '1'),
        std::string(100000, '.'),
        std::string(50000, '9') + "." + std::string(50000, '9') + ".1.1",
        std::string("1.2\0.3.4", 8),
        std::string("\0\0\0", 3),
        "1.2.3.\xC3\xA9",
        "\xFF\xFE.\x80.1.1",
        "\xD9\xA1.\xD9\xA2.\xD9\xA3.\xD9\xA4", // Arabic-Indic digits are no digits
    };
    for (const auto& s : inputs) {
        auto loose = CheckAddress(s);
        auto strict = CheckStrictAddress(s);
        EXPECT_TRUE(loose.empty() || loose == Mark) << s.size();
        EXPECT_TRUE(strict.empty()) << s.size();
        EXPECT_NO_THROW(AddressOrderKey(s));
    }
    EXPECT_EQ(CheckAddress(std::string("1.2\0.3.4", 8)), Mark);
}

TEST(SortAddressList, Examples) {
    std::vector<std::string> list = {"10.0.0.2", "9.0.0.1", "router", "10.0.0.10"};
    SortAddressList(list);
    EXPECT_EQ(list, (std::vector<std::string>{"9.0.0.1", "10.0.0.2", "10.0.0.10", "router"}));

    // Case matters (upper case before lower); digit-and-dot texts that are no
    // address sort after addresses and before names that start with a letter.
    std::vector<std::string> mixed = {"beta", "Alpha", "1.2.3", "200.1.1.1", "1.1.1.1"};
    SortAddressList(mixed);
    EXPECT_EQ(mixed, (std::vector<std::string>{"1.1.1.1", "200.1.1.1", "1.2.3", "Alpha", "beta"}));

    std::vector<std::string> empty;
    SortAddressList(empty);
    EXPECT_TRUE(empty.empty());
}

// The exchange sort the list order is defined by: for each place, every later entry
// with a smaller key is swapped in. Quadratic; the reference for small lists.
void ExchangeSort(std::vector<std::string>& entries) {
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
            if (AddressOrderKey(entries[i]) > AddressOrderKey(entries[j])) std::swap(entries[i], entries[j]);
}

// Distinct texts with equal keys come in the order the exchange sort leaves them,
// which is not list order.
TEST(SortAddressList, EqualKeysInExchangeSortOrder) {
    // Three texts with the key of thirteen zeros, two with "001002003004", two with ":1.2.3".
    const std::vector<std::string> pool = {"0.00.0.0", "00.0.0.0", "0000000000000", "1.2.3.4", "001002003004",
                                           "1.2.3",    ":1.2.3",   "10.0.0.1",      "0.0.0.0", "router"};
    ASSERT_EQ(AddressOrderKey("0.00.0.0"), AddressOrderKey("0000000000000"));
    ASSERT_EQ(AddressOrderKey("00.0.0.0"), AddressOrderKey("0000000000000"));
    ASSERT_EQ(AddressOrderKey("1.2.3.4"), AddressOrderKey("001002003004"));
    ASSERT_EQ(AddressOrderKey("1.2.3"), AddressOrderKey(":1.2.3"));

    std::vector<std::string> swapped = {"1.2.3.4", "001002003004", "0.0.0.0"};
    SortAddressList(swapped);
    EXPECT_EQ(swapped, (std::vector<std::string>{"0.0.0.0", "001002003004", "1.2.3.4"}));

    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> list(std::uniform_int_distribution<size_t>(0, 40)(random));
        for (auto& entry : list) entry = pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random)];
        std::vector<std::string> expected = list;
        ExchangeSort(expected);
        std::vector<std::string> sorted = list;
        SortAddressList(sorted);
        ASSERT_EQ(sorted, expected) << "round " << round;
    }
}

TEST(AddressOrderKey, Table) {
    const std::vector<Case> cases = {
        {"9.0.0.1", "009000000001"}, {"10.20.30.255", "010020030255"}, {"router", "router"},
        {"1.2.3", ":1.2.3"},         {"1.2.3.256", ":1.2.3.256"},
    };
    for (const auto& c : cases) EXPECT_EQ(AddressOrderKey(c.input), c.expected) << c.input;
}

TEST(PadOctet, Table) {
    const std::vector<Case> cases = {{"0", "000"},   {"9", "009"},   {"10", "010"}, {"99", "099"},
                                     {"100", "100"}, {"255", "255"}, {"01", "0001"}};
    for (const auto& c : cases) EXPECT_EQ(PadOctet(c.input), c.expected) << c.input;
}

TEST(NetworkAndBroadcast, Table) {
    const std::vector<Case> base = {
        {"10.20.30.40", "10.20.30.0"},
        {"10.20.30.4", "10.20.30.0"},
        {"10.20.30.255", "10.20.30.0"},
        {"127.0.0.1", "127.0.0.0"},
        {"", ""},
        {"abc", ""},
        {"abcdefg", "abc0"},
        {"1.2", "1.0"},
    };
    for (const auto& c : base) EXPECT_EQ(NetworkBaseAddress(c.input), c.expected) << c.input;
    EXPECT_EQ(BroadcastAddress("10.20.30.0"), "10.20.30.255");
    EXPECT_EQ(BroadcastAddress("127.0.0.0"), "127.0.0.255");
    EXPECT_EQ(BroadcastAddress(""), "");
}

} // namespace
