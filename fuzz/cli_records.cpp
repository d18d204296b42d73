// Fuzz target: vorlan-scan's operands (cli/targets.hpp), its records
// (cli/records.hpp) and the writers' fields (output/writers.hpp) on any bytes,
// as a host name from a hosts file or a resolver may hold them.
// Input: the text itself, taken as an operand, a host name and a field.
#include "fuzz_input.hpp"

#include "cli/records.hpp"
#include "cli/targets.hpp"
#include "output/writers.hpp"
#include "text/utf8.hpp"

using namespace vorlan;
using namespace vorlan::cli;

namespace {

constexpr uint64_t Limit = 4096;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A JSON string literal as JsonString writes one, read back; false for anything
// else (a raw control character, an unknown escape, a quote inside).
bool ReadJsonString(std::string_view literal, std::string& out) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return false;
    literal = literal.substr(1, literal.size() - 2);
    for (size_t i = 0; i < literal.size(); ++i) {
        const unsigned char c = (unsigned char)literal[i];
        if (c < 0x20 || c == 0x7f || c == '"') return false;
        if (c != '\\') {
            out += char(c);
            continue;
        }
        if (++i >= literal.size()) return false;
        if (literal[i] == '"' || literal[i] == '\\') {
            out += literal[i];
            continue;
        }
        if (literal[i] != 'u' || literal.size() - i < 5) return false;
        int value = 0;
        for (size_t k = 1; k <= 4; ++k) {
            const int digit = HexValue(literal[i + k]);
            if (digit < 0) return false;
            value = value * 16 + digit;
        }
        i += 4;
        // JsonString escapes U+FFFD and the acting characters, nothing else: the
        // C0 and C1 controls, DEL and the bidirectional format controls.
        const bool acting = value < 0x20 || (value >= 0x7f && value <= 0x9f) || value == 0x061c || value == 0x200e ||
                            value == 0x200f || (value >= 0x202a && value <= 0x202e) ||
                            (value >= 0x2066 && value <= 0x2069);
        if (value != 0xfffd && !acting) return false;
        if (value < 0x80) {
            out += char(value);
        } else if (value < 0x800) {
            out += char(0xc0 | value >> 6);
            out += char(0x80 | (value & 0x3f));
        } else {
            out += char(0xe0 | value >> 12);
            out += char(0x80 | ((value >> 6) & 0x3f));
            out += char(0x80 | (value & 0x3f));
        }
    }
    return true;
}

// A CSV field as CsvField writes one, read back (RFC 4180).
bool ReadCsvField(std::string_view field, std::string& out) {
    if (field.empty() || field.front() != '"') {
        if (field.find_first_of(",\"\r\n") != std::string_view::npos) return false;
        out = std::string(field);
        return true;
    }
    if (field.size() < 2 || field.back() != '"') return false;
    field = field.substr(1, field.size() - 2);
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '"' && (i + 1 >= field.size() || field[++i] != '"')) return false;
        out += field[i];
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ExactBytes input(data, size);
    const std::string_view text = input.text();
    const std::string valid = ValidUtf8(text);

    // Both encodings give back the text as valid UTF-8, byte for byte.
    std::string json;
    FUZZ_CHECK(ReadJsonString(JsonString(text), json));
    FUZZ_CHECK(json == valid);
    std::string csv;
    FUZZ_CHECK(ReadCsvField(CsvField(text), csv));
    FUZZ_CHECK(csv == valid);

    // A record is one line in every format, whatever its host name holds.
    HostRecord record;
    record.address = IpAddress::V4(0x0A000001);
    record.verdict = HostVerdict::Echo;
    record.roundTripMs = 1;
    record.ttl = 64;
    record.name = std::string(text);
    record.nameSource = NameSource::Mdns;
    for (OutputFormat format : {OutputFormat::Text, OutputFormat::Csv, OutputFormat::JsonLines}) {
        const std::string line = AddressLine(record, text, format);
        FUZZ_CHECK(!line.empty() && line.back() == '\n');
        if (format != OutputFormat::Csv) FUZZ_CHECK(line.find('\n') == line.size() - 1);
        FUZZ_CHECK(ValidUtf8(line) == line);
    }

    // An operand is refused, a name, or addresses within the limit, each of
    // which reads back as itself.
    const Target target = ParseTarget(text, Limit);
    const int kinds = !target.error.empty() + !target.hostName.empty() + !target.addresses.empty();
    FUZZ_CHECK(kinds == 1);
    FUZZ_CHECK(target.addresses.size() <= Limit);
    if (!target.hostName.empty()) FUZZ_CHECK(target.hostName == text);
    for (size_t k = 0; k < target.addresses.size() && k < 4; ++k) {
        const Target again = ParseTarget(target.addresses[k].text(), 1);
        FUZZ_CHECK(again.addresses.size() == 1 && again.addresses[0] == target.addresses[k]);
    }
    return 0;
}
