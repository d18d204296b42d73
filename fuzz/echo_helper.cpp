// Fuzz target: the echo helper's messages (protocol/echo_helper_protocol.hpp),
// which the helper reads from whoever started it and the desktop program reads from
// the helper.
// Input: form byte (even: a request, odd: an answer), then the message itself.
#include "fuzz_input.hpp"

#include "protocol/echo_helper_protocol.hpp"

using namespace vorlan;
namespace p = vorlan::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const fuzz::ExactBytes message(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        const auto request = p::DecodeEchoRequest(message.text());
        if (!request) return 0;
        FUZZ_CHECK(request->payload.size() <= p::MaxEchoPayload);
        FUZZ_CHECK(request->timeoutMs >= p::MinEchoTimeoutMs && request->timeoutMs <= p::MaxEchoTimeoutMs);
        // A request that decodes encodes back to the same bytes.
        FUZZ_CHECK(p::EncodeEchoRequest(*request) == message.text());
    } else {
        const auto answer = p::DecodeEchoAnswer(message.text());
        if (!answer) return 0;
        FUZZ_CHECK(answer->dataSize <= p::MaxEchoAnswerData);
        FUZZ_CHECK(answer->data.size() == (answer->status == 0 ? answer->dataSize : 0));
        FUZZ_CHECK(answer->socketKind <= p::HelperSocketRaw);
        FUZZ_CHECK(answer->roundTripExtraUs <= 999);
        // An answer that decodes encodes back to the same bytes.
        FUZZ_CHECK(p::EncodeEchoAnswer(*answer) == message.text());
    }
    return 0;
}
