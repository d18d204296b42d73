// Fuzz target: the NetBIOS node-status answer (ParseNodeStatus of
// platform/host_lookup.hpp), as it arrives from UDP port 137.
// Input: the transaction id of the request (2 bytes, big-endian), then the datagram.
#include "fuzz_input.hpp"

#include "platform/host_lookup.hpp"

#include <algorithm>
#include <vector>

using namespace vorlan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const uint16_t id = in.be16();
    const fuzz::ExactBytes packet(in.rest());

    const auto unit = ParseNodeStatus(packet.data(), packet.size(), id);
    if (!unit) return 0;
    // An answer to this request, whose unit id stands in the datagram and is no
    // all-zero address.
    FUZZ_CHECK(packet.size() >= 2 && packet.data()[0] == id >> 8 && packet.data()[1] == (id & 0xFF));
    FUZZ_CHECK(std::any_of(unit->octets().begin(), unit->octets().end(), [](uint8_t b) { return b != 0; }));
    FUZZ_CHECK(std::search(packet.data(), packet.data() + packet.size(), unit->octets().begin(),
                           unit->octets().end()) != packet.data() + packet.size());
    // Never an answer to another request.
    FUZZ_CHECK(!ParseNodeStatus(packet.data(), packet.size(), uint16_t(id ^ 1)));
    // Bytes after the parts the answer announces change nothing.
    std::vector<uint8_t> longer(packet.data(), packet.data() + packet.size());
    longer.insert(longer.end(), 16, 0xFF);
    FUZZ_CHECK(ParseNodeStatus(longer.data(), longer.size(), id) == unit);
    return 0;
}
