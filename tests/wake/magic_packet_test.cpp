// The magic packet byte by byte, and which interfaces a wake-up goes out on.
#include "wake/magic_packet.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

TEST(MagicPacket, SixFfThenTheAddressSixteenTimes) {
    const auto packet = MagicPacket(HardwareAddress::FromBits(0x0A1B2C3D4E5F));
    ASSERT_EQ(packet.size(), 102u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(packet[i], 0xFF) << i;
    const uint8_t address[] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    for (size_t i = 6; i < packet.size(); ++i) EXPECT_EQ(packet[i], address[(i - 6) % 6]) << i;
}

TEST(MagicPacket, GoesOnTheHostsSubnetElseEverywhere) {
    auto v4 = [](const char* text) { return *IpAddress::FromV4Text(text); };
    const BroadcastInterface lan{"eth0", v4("192.168.1.10"), 0xFFFFFF00, v4("192.168.1.255")};
    const BroadcastInterface lab{"eth1", v4("198.18.0.1"), 0xFFFE0000, v4("198.19.255.255")};
    const std::vector<BroadcastInterface> both{lan, lab};
    struct Row {
        const char* name;
        std::optional<IpAddress> host;
        std::vector<BroadcastInterface> chosen;
    } rows[] = {
        {"on the first", v4("192.168.1.77"), {lan}},
        {"on the second, by its mask", v4("198.19.3.4"), {lab}},
        {"on no subnet", v4("10.0.0.1"), both},
        {"address unknown", std::nullopt, both},
    };
    for (const Row& row : rows) EXPECT_EQ(WakeInterfaces(both, row.host), row.chosen) << row.name;
    EXPECT_TRUE(WakeInterfaces({}, v4("10.0.0.1")).empty());
    EXPECT_EQ(SentOnText(both), "eth0 (192.168.1.255), eth1 (198.19.255.255)");
}
