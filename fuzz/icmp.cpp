// Fuzz target: the echo engine's reading of what an ICMP socket delivers
// (platform/icmp_packet.hpp): a ping-socket reply with its control messages, a
// ping-socket error-queue entry, a raw-socket packet with its IP header, and the
// headers an ICMP error quotes.
// Input: form byte (0 ping reply, 1 error-queue entry, 2 raw packet, 3 quoted
// headers), the echo's target (4 bytes, network order), id and seq (2 bytes each,
// big-endian), the source address (4 bytes; for an error-queue entry the echo's
// original destination), a flags byte (bit 0: the error-queue entry carries that
// destination), control-message length (LE16) and bytes, then the datagram.
#include "fuzz_input.hpp"

#include "platform/byte_order.hpp"
#include "platform/icmp_packet.hpp"
#include "probe/status.hpp"

#include <algorithm>

using namespace vorlan;
using namespace vorlan::icmp;

namespace {

bool KnownError(int32_t status) {
    static const int32_t Errors[] = {
        Status::DestNetUnreachable,  Status::DestHostUnreachable, Status::DestProtUnreachable,
        Status::DestPortUnreachable, Status::NoResources,         Status::PacketTooBig,
        Status::TtlExpiredTransit,   Status::TtlExpiredReassem,   Status::ParamProblem,
        Status::SourceQuench,        Status::GeneralFailure};
    return std::find(std::begin(Errors), std::end(Errors), status) != std::end(Errors);
}

// A reply's data lies in the datagram and runs to its end.
void CheckReplyData(const EchoAnswer& a, size_t size, size_t headers) {
    FUZZ_CHECK(a.dataOffset == headers);
    FUZZ_CHECK(a.dataOffset <= size && a.dataSize == size - a.dataOffset);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const int form = in.byte() % 4;
    EchoIdentity echo;
    echo.target = in.raw32();
    echo.id = in.be16();
    echo.seq = in.be16();
    const uint32_t source = in.raw32();
    const bool haveOriginal = in.byte() & 1;
    const size_t controlSize = in.le16();
    const fuzz::ExactBytes control(in.run(controlSize));
    const fuzz::ExactBytes datagram(in.rest());
    const unsigned char* p = datagram.data();
    const size_t n = datagram.size();
    EchoIdentity otherSeq = echo;
    otherSeq.seq ^= 1;

    switch (form) {
    case 0: {
        const EchoAnswer a = ParsePingReply(p, n, source, control.data(), control.size(), echo);
        FUZZ_CHECK(a.status == Status::KeepWaiting || a.status == Status::Success);
        if (a.status != Status::Success) break;
        CheckReplyData(a, n, 8);
        FUZZ_CHECK(p[0] == 0 && ReadBe16(p + 6) == echo.seq && source == echo.target && a.from == source);
        FUZZ_CHECK(ParsePingReply(p, n, source, control.data(), control.size(), otherSeq).status ==
                   Status::KeepWaiting);
        break;
    }
    case 1: {
        const auto original = haveOriginal ? std::optional<uint32_t>(source) : std::nullopt;
        const EchoAnswer a = ParsePingError(p, n, original, control.data(), control.size(), echo);
        FUZZ_CHECK(a.status == Status::KeepWaiting || KnownError(a.status));
        if (a.status == Status::KeepWaiting) break;
        FUZZ_CHECK(n >= 8 && ReadBe16(p + 6) == echo.seq && (!original || *original == echo.target));
        FUZZ_CHECK(a.dataSize == 0);
        FUZZ_CHECK(ParsePingError(p, n, original, control.data(), control.size(), otherSeq).status ==
                   Status::KeepWaiting);
        break;
    }
    case 2: {
        const EchoAnswer a = ParseRawPacket(p, n, source, echo);
        FUZZ_CHECK(a.status == Status::KeepWaiting || a.status == Status::Success || KnownError(a.status));
        if (a.status == Status::KeepWaiting) break;
        const size_t ihl = size_t(p[0] & 0x0F) * 4;
        FUZZ_CHECK(ihl >= 20 && n >= ihl + 8);
        FUZZ_CHECK(a.from == source);
        if (a.status == Status::Success) {
            CheckReplyData(a, n, ihl + 8);
            FUZZ_CHECK(a.ttl == p[8]);
            FUZZ_CHECK(p[ihl] == 0 && ReadBe16(p + ihl + 4) == echo.id && ReadBe16(p + ihl + 6) == echo.seq &&
                       source == echo.target);
        } else {
            FUZZ_CHECK(p[ihl] != 0);
            FUZZ_CHECK(QuotesEcho(p + ihl + 8, n - ihl - 8, echo));
        }
        FUZZ_CHECK(ParseRawPacket(p, n, source, otherSeq).status == Status::KeepWaiting);
        break;
    }
    default: {
        if (!QuotesEcho(p, n, echo)) break;
        const size_t ihl = size_t(p[0] & 0x0F) * 4;
        FUZZ_CHECK(ihl >= 20 && n >= ihl + 8 && p[9] == 1);
        FUZZ_CHECK(p[ihl] == 8 && ReadBe16(p + ihl + 4) == echo.id && ReadBe16(p + ihl + 6) == echo.seq);
        FUZZ_CHECK(!QuotesEcho(p, n, otherSeq));
        break;
    }
    }
    return 0;
}
