// Fuzz target: what an open port's server says (services/service_reply.hpp), read
// as an SSH banner and as an HTTP reply, and the service list's file and
// --services=PORTS (services/service_list.hpp) on the same bytes.
// Input: the bytes as a server sent them.
#include "fuzz_input.hpp"

#include "services/service_list.hpp"
#include "services/service_reply.hpp"
#include "text/utf8.hpp"

#include <set>

using namespace vorlan;

namespace {

// A text ShownText gives: valid UTF-8, no control character, at most `most`
// characters and the mark of a cut.
void CheckShown(const std::string& text, size_t most = MaxShownChars) {
    FUZZ_CHECK(ValidUtf8(text) == text);
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = (unsigned char)text[i];
        FUZZ_CHECK(c >= 0x20 && c != 0x7F);
        FUZZ_CHECK(!(c == 0xC2 && i + 1 < text.size() && (unsigned char)text[i + 1] <= 0x9F));
        chars += (c & 0xC0) != 0x80;
    }
    FUZZ_CHECK(chars <= most + 1);
    FUZZ_CHECK(text.empty() || (text.front() != ' ' && text.back() != ' '));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vorlan::fuzz::ExactBytes bytes(data, size);
    const std::string_view text = bytes.text();

    CheckShown(ShownText(text));
    CheckShown(ShownText(text, 7), 7);
    CheckShown(SshBanner(text));
    (void)SshBannerComplete(text);
    const HttpReply reply = ParseHttpReply(text);
    CheckShown(reply.server);
    CheckShown(reply.title);
    FUZZ_CHECK(reply.status >= 0 && reply.status <= 999);
    (void)HttpReplyComplete(text);

    const ServiceList list = ParseServiceList(text);
    std::set<uint16_t> ports;
    for (const ServicePort& port : list.ports) {
        FUZZ_CHECK(port.port != 0 && ports.insert(port.port).second);
        FUZZ_CHECK(!port.name.empty() && port.name.size() <= 32);
    }
    for (const std::string& problem : list.problems) FUZZ_CHECK(problem.starts_with("line "));
    const PortsOption option = ParsePortsOption(text, list.ports);
    FUZZ_CHECK(option.error.empty() != option.ports.empty() || (option.error.empty() && option.ports.empty()));
    FUZZ_CHECK(option.ports.size() <= MaxListedPorts);
    return 0;
}
