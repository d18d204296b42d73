// The echo engine's reading of control messages on fixture bytes: a message the
// kernel cut short, or one that claims more bytes than the control buffer holds,
// is read no further than its bytes go.
#include "platform/icmp_packet.hpp"
#include "probe/status.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <optional>
#include <vector>

using namespace vorlan;
using namespace vorlan::icmp;

namespace {

const uint32_t Target = inet_addr("127.0.0.9");
const uint32_t Offender = inet_addr("10.0.0.1");
constexpr uint16_t Seq = 7;
const EchoIdentity Echo{Target, 0x4D2A, Seq};

// Control bytes holding one message whose data is complete in the buffer; the
// message claims cmsgLength and recvmsg reported controlLength. Bytes beyond
// controlLength keep the complete data, as a larger buffer would.
struct Control {
    alignas(cmsghdr) unsigned char bytes[128] = {};
    size_t length = 0;
};

Control OneMessage(int type, const void* data, size_t dataSize, size_t cmsgLength, size_t controlLength) {
    Control control;
    cmsghdr header{};
    header.cmsg_len = cmsgLength;
    header.cmsg_level = IPPROTO_IP;
    header.cmsg_type = type;
    std::memcpy(control.bytes, &header, sizeof header);
    std::memcpy(control.bytes + CMSG_LEN(0), data, dataSize);
    control.length = controlLength;
    return control;
}

// The echo header a ping socket's reply or error entry starts with.
std::vector<unsigned char> EchoHeader(unsigned char type) {
    return {type, 0, 0, 0, 0x4D, 0x2A, uint8_t(Seq >> 8), uint8_t(Seq)};
}

TEST(IcmpControl, ReplyTtlReadOnlyFromItsOwnBytes) {
    const int ttl = 99;
    struct Row {
        const char* name;
        size_t cmsgLength, controlLength;
        int ttl;
    } rows[] = {
        {"complete", CMSG_LEN(sizeof ttl), CMSG_LEN(sizeof ttl), 99},
        {"cut to its header", CMSG_LEN(0), CMSG_LEN(0), 0},
        {"longer than the control bytes", CMSG_LEN(sizeof ttl), CMSG_LEN(0), 0},
    };
    const auto reply = EchoHeader(0);
    for (const Row& row : rows) {
        const Control c = OneMessage(IP_TTL, &ttl, sizeof ttl, row.cmsgLength, row.controlLength);
        const EchoAnswer a = ParsePingReply(reply.data(), reply.size(), Target, c.bytes, c.length, Echo);
        ASSERT_EQ(a.status, Status::Success) << row.name;
        EXPECT_EQ(a.ttl, row.ttl) << row.name;
    }
}

TEST(IcmpControl, ErrorQueueEntryReadOnlyFromItsOwnBytes) {
    struct {
        sock_extended_err err;
        sockaddr_in offender;
    } data{};
    data.err.ee_errno = EHOSTUNREACH;
    data.err.ee_origin = SO_EE_ORIGIN_ICMP;
    data.err.ee_type = 3;
    data.err.ee_code = 1;
    data.offender.sin_family = AF_INET;
    data.offender.sin_addr.s_addr = Offender;
    const size_t withOffender = CMSG_LEN(sizeof data.err + sizeof data.offender);
    const size_t errOnly = CMSG_LEN(sizeof data.err);
    struct Row {
        const char* name;
        size_t cmsgLength, controlLength;
        int32_t status;
        std::optional<uint32_t> from;
    } rows[] = {
        {"complete", withOffender, withOffender, Status::DestHostUnreachable, Offender},
        {"without the offender", errOnly, errOnly, Status::DestHostUnreachable, std::nullopt},
        {"offender beyond the control bytes", withOffender, errOnly, Status::DestHostUnreachable, std::nullopt},
        {"cut inside the extended error", CMSG_LEN(8), CMSG_LEN(8), Status::KeepWaiting, std::nullopt},
        {"error beyond the control bytes", withOffender, CMSG_LEN(8), Status::KeepWaiting, std::nullopt},
    };
    const auto quoted = EchoHeader(8);
    for (const Row& row : rows) {
        const Control c = OneMessage(IP_RECVERR, &data, sizeof data, row.cmsgLength, row.controlLength);
        const EchoAnswer a = ParsePingError(quoted.data(), quoted.size(), Target, c.bytes, c.length, Echo);
        EXPECT_EQ(a.status, row.status) << row.name;
        EXPECT_EQ(a.from, row.from) << row.name;
    }
}

} // namespace
