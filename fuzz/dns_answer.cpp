// Fuzz target: the answer to the worker's mDNS and LLMNR queries (ParseAnswer of
// platform/dns_message.hpp), as it arrives over UDP, with the TXT model and the
// service types read from it.
// Input: the query's id (2 bytes, big-endian), its type (1 byte: even PTR, odd TXT),
// the length of the question's name (1 byte) and the name, then the datagram.
#include "fuzz_input.hpp"

#include "platform/dns_message.hpp"

#include <string>
#include <vector>

using namespace vorlan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const uint16_t id = in.be16();
    const uint16_t type = in.byte() % 2 ? dns::TypeTxt : dns::TypePtr;
    const std::string name(in.run(in.byte()));
    const fuzz::ExactBytes packet(in.rest());

    // The query the worker would send for the name reads back as a response to
    // itself once its response bit is set, with no answer in it.
    std::vector<uint8_t> query = dns::BuildQuery(id, name, type);
    if (!query.empty()) {
        FUZZ_CHECK(query.size() <= 12 + dns::MaxNameBytes + 4);
        query[2] |= 0x80;
        const auto echo = dns::ParseAnswer(query.data(), query.size(), id, name, type);
        FUZZ_CHECK(echo && echo->pointers.empty() && echo->texts.empty());
    }

    const auto answer = dns::ParseAnswer(packet.data(), packet.size(), id, name, type);
    if (!answer) return 0;
    // A response to this query, never to another one.
    FUZZ_CHECK(packet.size() >= 12 && packet.data()[0] == id >> 8 && packet.data()[1] == (id & 0xFF));
    FUZZ_CHECK(packet.data()[2] & 0x80);
    FUZZ_CHECK(!dns::ParseAnswer(packet.data(), packet.size(), uint16_t(id ^ 1), name, type));
    // Only records of the question's type; names within the limit of 255 bytes.
    FUZZ_CHECK(type == dns::TypePtr || answer->pointers.empty());
    FUZZ_CHECK(type == dns::TypeTxt || answer->texts.empty());
    for (const std::string& pointer : answer->pointers) {
        FUZZ_CHECK(pointer.size() < dns::MaxNameBytes);
        FUZZ_CHECK(dns::ServiceTypeOf(pointer).size() <= pointer.size());
    }
    for (const std::string& text : answer->texts) FUZZ_CHECK(text.size() <= 255);
    const std::string model = dns::ModelFromTexts(answer->texts);
    FUZZ_CHECK(model.size() <= 255);
    // Bytes after the parts the message announces change nothing.
    std::vector<uint8_t> longer(packet.data(), packet.data() + packet.size());
    longer.insert(longer.end(), 16, 0xC0);
    const auto again = dns::ParseAnswer(longer.data(), longer.size(), id, name, type);
    FUZZ_CHECK(again && again->pointers == answer->pointers && again->texts == answer->texts);
    return 0;
}
