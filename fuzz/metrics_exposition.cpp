// Fuzz target: the metrics' exposition text (metrics/exposition.hpp) on any bytes,
// as a host name from a resolver or the host itself may hold them: label values
// and help texts escaped and read back, and one line per sample whatever they hold.
// Input: the text itself, taken as a label value and as a help text.
#include "fuzz_input.hpp"

#include "metrics/exposition.hpp"
#include "text/utf8.hpp"

#include <algorithm>

using namespace vorlan;
using namespace vorlan::metrics;

namespace {

// An escaped text read back: `\\`, `\n` and, in a label value, `\"`; false for a
// line feed, a lone backslash or another escape, or (in a label value) a bare quote.
bool ReadEscaped(std::string_view escaped, bool quote, std::string& out) {
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == '\n' || (quote && c == '"')) return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= escaped.size()) return false;
        if (escaped[i] == '\\')
            out += '\\';
        else if (escaped[i] == 'n')
            out += '\n';
        else if (quote && escaped[i] == '"')
            out += '"';
        else
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ExactBytes input(data, size);
    const std::string_view text = input.text();

    // A label value and a help text read back as the input's valid UTF-8.
    for (const bool quote : {true, false}) {
        std::string back;
        FUZZ_CHECK(ReadEscaped(quote ? EscapeLabelValue(text) : EscapeHelp(text), quote, back));
        FUZZ_CHECK(back == ValidUtf8(text));
    }

    // HELP, TYPE and two samples: four lines, each well-formed UTF-8.
    const std::string exposition = Exposition(
        {{"vorlan_fuzz",
          std::string(text),
          MetricType::Gauge,
          {{"", {{"name", std::string(text)}}, 1}, {"", {{"name", ""}, {"vendor", std::string(text)}}, 0}}}});
    FUZZ_CHECK(std::count(exposition.begin(), exposition.end(), '\n') == 4);
    FUZZ_CHECK(ValidUtf8(exposition) == exposition);
    return 0;
}
