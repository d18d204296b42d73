// The echo helper's messages: pure encoding and checked decoding.
#include "protocol/echo_helper_protocol.hpp"

#include <cstring>

namespace vorlan::protocol {
namespace {

void PutBe16(std::string& out, uint16_t v) {
    out += char(v >> 8);
    out += char(v);
}

void PutBe32(std::string& out, uint32_t v) {
    PutBe16(out, uint16_t(v >> 16));
    PutBe16(out, uint16_t(v));
}

// The address keeps its network order: its four bytes as they stand in memory.
void PutAddress(std::string& out, uint32_t address) {
    char bytes[4];
    std::memcpy(bytes, &address, 4);
    out.append(bytes, 4);
}

uint16_t Be16(std::string_view m, size_t at) { return uint16_t(uint8_t(m[at]) << 8 | uint8_t(m[at + 1])); }

uint32_t Be32(std::string_view m, size_t at) { return uint32_t(Be16(m, at)) << 16 | Be16(m, at + 2); }

uint32_t Address(std::string_view m, size_t at) {
    uint32_t address;
    std::memcpy(&address, m.data() + at, 4);
    return address;
}

} // namespace

std::string EncodeEchoRequest(const EchoRequest& request) {
    std::string out;
    out.reserve(EchoRequestHeaderSize + request.payload.size());
    out += char(EchoHelperVersion);
    out += char(EchoRequestKind);
    PutBe16(out, uint16_t(request.payload.size()));
    PutAddress(out, request.address);
    PutBe32(out, request.timeoutMs);
    out += request.payload;
    return out;
}

std::optional<EchoRequest> DecodeEchoRequest(std::string_view message) {
    if (message.size() < EchoRequestHeaderSize || uint8_t(message[0]) != EchoHelperVersion ||
        uint8_t(message[1]) != EchoRequestKind)
        return std::nullopt;
    const size_t payloadSize = Be16(message, 2);
    if (payloadSize > MaxEchoPayload || message.size() != EchoRequestHeaderSize + payloadSize) return std::nullopt;
    EchoRequest request;
    request.address = Address(message, 4);
    request.timeoutMs = Be32(message, 8);
    if (request.timeoutMs < MinEchoTimeoutMs || request.timeoutMs > MaxEchoTimeoutMs) return std::nullopt;
    request.payload.assign(message.substr(EchoRequestHeaderSize));
    return request;
}

std::string EncodeEchoAnswer(const EchoAnswer& answer) {
    std::string out;
    out.reserve(EchoAnswerHeaderSize + answer.data.size());
    out += char(EchoHelperVersion);
    out += char(EchoAnswerKind);
    PutBe16(out, answer.dataSize);
    PutBe32(out, uint32_t(answer.status));
    PutAddress(out, answer.address);
    PutBe32(out, uint32_t(answer.roundTripMs));
    out += char(answer.ttl);
    out += char(answer.socketKind);
    PutBe16(out, answer.roundTripExtraUs);
    if (answer.status == 0) out += answer.data;
    return out;
}

std::optional<EchoAnswer> DecodeEchoAnswer(std::string_view message) {
    if (message.size() < EchoAnswerHeaderSize || uint8_t(message[0]) != EchoHelperVersion ||
        uint8_t(message[1]) != EchoAnswerKind)
        return std::nullopt;
    EchoAnswer answer;
    answer.dataSize = Be16(message, 2);
    answer.status = int32_t(Be32(message, 4));
    answer.address = Address(message, 8);
    answer.roundTripMs = int32_t(Be32(message, 12));
    answer.ttl = uint8_t(message[16]);
    answer.socketKind = uint8_t(message[17]);
    answer.roundTripExtraUs = Be16(message, 18);
    if (answer.dataSize > MaxEchoAnswerData || answer.socketKind > HelperSocketRaw || answer.roundTripExtraUs > 999)
        return std::nullopt;
    const size_t carried = answer.status == 0 ? answer.dataSize : 0;
    if (message.size() != EchoAnswerHeaderSize + carried) return std::nullopt;
    answer.data.assign(message.substr(EchoAnswerHeaderSize));
    return answer;
}

} // namespace vorlan::protocol
