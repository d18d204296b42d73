#include "cli/records.hpp"

#include "protocol/result_protocol.hpp"
#include "text/utf8.hpp"

#include <optional>

namespace vorlan::cli {
namespace {

// The text columns' widths; a longer value pushes the rest of its line along.
constexpr size_t AddressWidth = 15;
constexpr size_t VerdictWidth = 7;
constexpr size_t RoundTripWidth = 6;
constexpr size_t TtlWidth = 3;
constexpr size_t HostNameWidth = 32;
constexpr size_t NameSourceWidth = 5;
constexpr size_t HardwareWidth = 17;
constexpr size_t VendorWidth = 36; // before the change column

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Characters, not bytes: a UTF-8 continuation byte takes no column of its own.
size_t Columns(std::string_view text) {
    size_t columns = 0;
    for (char c : text) columns += ((unsigned char)c & 0xC0) != 0x80;
    return columns;
}

std::string Left(std::string_view text, size_t width) {
    const size_t columns = Columns(text);
    return std::string(text) + std::string(columns < width ? width - columns : 0, ' ');
}

std::string Right(std::string_view text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + std::string(text) : std::string(text);
}

std::string OrDash(std::string_view text) { return text.empty() ? "-" : std::string(text); }

std::string WithoutTrailingBlanks(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The code point of the character that starts at `i` of well-formed UTF-8, and
// its length in bytes.
char32_t CodePointAt(std::string_view text, size_t i, size_t* length) {
    const auto byte = [&](size_t k) { return char32_t((unsigned char)text[i + k]); };
    const char32_t first = byte(0);
    *length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    if (*length == 1) return first;
    char32_t value = first & (0x7F >> *length);
    for (size_t k = 1; k < *length; ++k) value = value << 6 | (byte(k) & 0x3F);
    return value;
}

// A character that makes a terminal or a text view act instead of showing it:
// the C0 and C1 controls (U+009B alone starts an escape sequence) and DEL, and
// the bidirectional format controls, which reorder the text around them
// (U+202E shows "gpj.exe" as "exe.jpg").
bool ActingCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Text for a terminal: valid UTF-8, each acting character as "?".
std::string Printable(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0, length = 1; i < valid.size(); i += length) {
        if (ActingCharacter(CodePointAt(valid, i, &length)))
            out += '?';
        else
            out.append(valid, i, length);
    }
    return out;
}

std::string TextRow(std::string_view address, std::string_view verdict, std::string_view rtt, std::string_view ttl,
                    std::string_view name, std::string_view source, std::string_view mac, std::string_view vendor) {
    return WithoutTrailingBlanks(Left(address, AddressWidth) + "  " + Left(verdict, VerdictWidth) + "  " +
                                 Right(rtt, RoundTripWidth) + "  " + Right(ttl, TtlWidth) + "  " +
                                 Left(name, HostNameWidth) + "  " + Left(source, NameSourceWidth) + "  " +
                                 Left(mac, HardwareWidth) + "  " + std::string(vendor)) +
           "\n";
}

std::string JsonNumberOrNull(std::string_view digits) { return digits.empty() ? "null" : std::string(digits); }

} // namespace

std::string_view VerdictWord(Verdict verdict) {
    switch (verdict) {
    case Verdict::Alive: return "alive";
    case Verdict::Present: return "present";
    case Verdict::Dead: break;
    }
    return "dead";
}

AddressRecord RecordOfReport(const ScanRecord& report, const NameDetails* details) {
    AddressRecord record;
    record.address = report.ip;
    record.hostName = report.hostName;
    if (!record.hostName.empty())
        record.nameSource = "DNS";
    else if (details && !details->name.empty()) {
        record.hostName = details->name;
        record.nameSource = details->source;
    }
    record.hardwareAddress = report.macAddress;
    if (AllDigits(report.ping)) {
        record.verdict = Verdict::Alive;
        record.roundTripMs = report.ping;
        record.ttl = AllDigits(report.ttl) ? report.ttl : std::string();
    } else if (report.ping == protocol::NoEchoWord) {
        record.verdict = Verdict::Present;
    } else {
        record.verdict = Verdict::Dead;
    }
    return record;
}

std::string AddressHeader(OutputFormat format, bool withChange) {
    switch (format) {
    case OutputFormat::Text:
        return TextRow("ADDRESS", "VERDICT", "RTT MS", "TTL", "HOST NAME", "FROM", "HARDWARE ADDRESS",
                       withChange ? Left("VENDOR", VendorWidth) + "  CHANGE" : std::string("VENDOR"));
    case OutputFormat::Csv:
        return std::string("address,verdict,rtt_ms,ttl,host_name,name_source,hardware_address,vendor") +
               (withChange ? ",change" : "") + "\r\n";
    case OutputFormat::JsonLines: break;
    }
    return {};
}

namespace {

std::string Line(const AddressRecord& r, const std::optional<std::string>& change, OutputFormat format) {
    const std::string_view verdict = VerdictWord(r.verdict);
    switch (format) {
    case OutputFormat::Text: {
        const std::string vendor = OrDash(Printable(r.vendor));
        return TextRow(r.address, verdict, OrDash(r.roundTripMs), OrDash(r.ttl), OrDash(Printable(r.hostName)),
                       OrDash(r.nameSource), OrDash(Printable(r.hardwareAddress)),
                       change ? Left(vendor, VendorWidth) + "  " + OrDash(*change) : vendor);
    }
    case OutputFormat::Csv:
        return CsvField(r.address) + "," + CsvField(verdict) + "," + CsvField(r.roundTripMs) + "," + CsvField(r.ttl) +
               "," + CsvField(r.hostName) + "," + CsvField(r.nameSource) + "," + CsvField(r.hardwareAddress) + "," +
               CsvField(r.vendor) + (change ? "," + CsvField(*change) : std::string()) + "\r\n";
    case OutputFormat::JsonLines: break;
    }
    return "{\"address\":" + JsonString(r.address) + ",\"verdict\":" + JsonString(verdict) +
           ",\"rtt_ms\":" + JsonNumberOrNull(r.roundTripMs) + ",\"ttl\":" + JsonNumberOrNull(r.ttl) +
           ",\"host_name\":" + JsonString(r.hostName) + ",\"name_source\":" + JsonString(r.nameSource) +
           ",\"hardware_address\":" + JsonString(r.hardwareAddress) + ",\"vendor\":" + JsonString(r.vendor) +
           (change ? ",\"change\":" + JsonString(*change) : std::string()) + "}\n";
}

} // namespace

std::string AddressLine(const AddressRecord& record, OutputFormat format) { return Line(record, {}, format); }

std::string AddressLineWithChange(const AddressRecord& record, const std::string& change, OutputFormat format) {
    return Line(record, change, format);
}

std::string EchoHeader(OutputFormat format) {
    return format == OutputFormat::Csv ? "sequence,time,address,status,rtt_ms,ttl\r\n" : std::string();
}

std::string EchoLine(const EchoRecord& r, OutputFormat format) {
    const std::string rtt = r.replied ? std::to_string(r.roundTripMs) : std::string();
    const std::string ttl = r.replied ? std::to_string(r.ttl) : std::string();
    switch (format) {
    case OutputFormat::Text: return WithoutTrailingBlanks(r.line) + "\n";
    case OutputFormat::Csv:
        return std::to_string(r.sequence) + "," + CsvField(r.time) + "," + CsvField(r.address) + "," +
               CsvField(r.status) + "," + rtt + "," + ttl + "\r\n";
    case OutputFormat::JsonLines: break;
    }
    return "{\"sequence\":" + std::to_string(r.sequence) + ",\"time\":" + JsonString(r.time) +
           ",\"address\":" + JsonString(r.address) + ",\"status\":" + JsonString(r.status) +
           ",\"rtt_ms\":" + JsonNumberOrNull(rtt) + ",\"ttl\":" + JsonNumberOrNull(ttl) + "}\n";
}

std::string CsvField(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    if (valid.find_first_of(",\"\r\n") == std::string::npos) return valid;
    std::string out = "\"";
    for (char c : valid) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string JsonString(std::string_view text) {
    // Every ill-formed sequence becomes U+FFFD, which is then written as \ufffd (a
    // U+FFFD that was sent as such too: the same character). The acting
    // characters are escaped too, so that the line shown in a terminal is inert
    // while a reader gets them back.
    const std::string valid = ValidUtf8(text);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0, length = 1; i < valid.size(); i += length) {
        const char32_t c = CodePointAt(valid, i, &length);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == 0xFFFD || ActingCharacter(c)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += Hex[(c >> shift) & 15];
        } else {
            out.append(valid, i, length);
        }
    }
    return out + "\"";
}

} // namespace vorlan::cli
