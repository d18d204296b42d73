// vorlan-scan --wake's command line and operands, read without any network.
#include "cli/arguments.hpp"
#include "cli/wake_targets.hpp"

#include <gtest/gtest.h>

using namespace vorlan;
using namespace vorlan::cli;

TEST(CliWakeArguments, TakesItsOperandsAndNoOtherOption) {
    const ParsedArguments p = ParseArguments({"--wake", "02-11-22-33-44-55", "198.18.0.2"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.mode, Mode::Wake);
    EXPECT_EQ(p.options.ranges, (std::vector<std::string>{"02-11-22-33-44-55", "198.18.0.2"}));
    EXPECT_EQ(ParseArguments({"--wake", "--help"}).options.mode, Mode::Help);

    struct Row {
        std::vector<std::string_view> words;
        const char* error;
    } rows[] = {
        {{"--wake"}, "--wake needs a hardware address or an IPv4 address"},
        {{"--wake", "--ping", "alpha"}, "--wake and --ping do not go together"},
        {{"--wake", "--alive", "198.18.0.2"},
         "--wake takes hardware addresses and IPv4 addresses, and no other option"},
        {{"--format", "csv", "--wake", "198.18.0.2"},
         "--wake takes hardware addresses and IPv4 addresses, and no other option"},
    };
    for (const Row& row : rows) EXPECT_EQ(ParseArguments(row.words).error, row.error) << row.words.size();
}

TEST(CliWakeTargets, ReadsHardwareAndIpv4AddressesAndRefusesTheRest) {
    const WakeTargets parsed = ParseWakeTargets({"02:11:22:33:44:55", "198.18.0.2", "0a1b2c3d4e5f"});
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.targets.size(), 3u);
    EXPECT_EQ(parsed.targets[0].hardware, HardwareAddress::FromBits(0x021122334455));
    EXPECT_EQ(parsed.targets[0].address, std::nullopt);
    EXPECT_EQ(parsed.targets[1].hardware, std::nullopt);
    EXPECT_EQ(parsed.targets[1].address, IpAddress::FromV4Text("198.18.0.2"));
    EXPECT_EQ(parsed.targets[2].hardware, HardwareAddress::FromBits(0x0A1B2C3D4E5F));

    struct Row {
        const char* operand;
        const char* error;
    } rows[] = {
        {"02-11-22-33-44", "bad hardware address or IPv4 address '02-11-22-33-44'"},
        {"02-11-22:33-44-55", "bad hardware address or IPv4 address '02-11-22:33-44-55'"},
        {"198.18.0.256", "bad hardware address or IPv4 address '198.18.0.256'"},
        {"peer.vorlan.test", "bad hardware address or IPv4 address 'peer.vorlan.test'"},
        {"fe80::1", "bad hardware address or IPv4 address 'fe80::1'"},
        {"FF-FF-FF-FF-FF-FF", "'FF-FF-FF-FF-FF-FF' is a group address, which no network card answers to"},
    };
    for (const Row& row : rows) {
        // A bad operand anywhere refuses the whole command line: nothing is sent.
        const WakeTargets bad = ParseWakeTargets({"02-11-22-33-44-55", row.operand});
        EXPECT_EQ(bad.error, row.error);
        EXPECT_TRUE(bad.targets.empty()) << row.operand;
    }
}
