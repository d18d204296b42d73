#include "worker/command_line.hpp"

#include "protocol/result_protocol.hpp"
#include "text/fields.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vorlan::worker {

namespace p = protocol;

std::vector<std::string> SplitFields(std::string_view text) { return SplitText(text, p::FieldSeparator); }

double LeadingNumberAfterBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    auto digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    size_t start = i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
        start = i; // from_chars takes no '+', and the sign is applied below
    }
    size_t digits = 0;
    while (digit(i)) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        size_t j = i + 1;
        size_t fraction = 0;
        while (digit(j)) {
            ++j;
            ++fraction;
        }
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (digit(j)) {
            while (digit(j)) ++j;
            i = j;
        }
    }
    // The part is checked above, so strtod reads all of it (the worker keeps the
    // "C" locale); it gives HUGE_VAL beyond the double range.
    double value = std::strtod(std::string(text.substr(start, i - start)).c_str(), nullptr);
    return negative ? -value : value;
}

uint64_t PauseRoundCount(std::string_view field) {
    double value = LeadingNumberAfterBlanks(field);
    if (!(value >= 0)) return 0;
    if (value >= double(p::MaxPauseRounds)) return p::MaxPauseRounds;
    return std::min(uint64_t(std::floor(value)) + 1, p::MaxPauseRounds);
}

std::optional<uint32_t> ParseHandle(std::string_view field) {
    size_t begin = field.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    size_t end = field.find_last_not_of(' ') + 1;
    std::string_view digits = field.substr(begin, end - begin);
    uint32_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.front() == '-' || digits.front() == '+')
        return std::nullopt;
    return value;
}

bool NameOnlyMode(const std::vector<std::string>& fields) {
    return fields.size() > p::FieldAddressA && fields[p::FieldAddressA] == p::NameOnlyMark;
}

bool SlotPresent(const std::vector<std::string>& fields, int slot) {
    size_t field = p::SlotAddressField(size_t(slot));
    return field < fields.size() && !fields[field].empty();
}

std::string FollowOnArguments(const std::vector<std::string>& fields, int slot) {
    const char sep = p::FieldSeparator;
    std::string line = fields[p::FieldHandle];
    // The slots after this one become the follow-on's slots A (and B).
    for (int next = slot + 1; next < int(p::SlotCount); ++next) {
        line += sep;
        line += fields[p::SlotAddressField(size_t(next))];
        line += sep;
        line += fields[p::SlotIndexField(size_t(next))];
    }
    // Empty fields for the slots that moved away, then the pause text.
    for (int empty = 0; empty <= slot; ++empty) {
        line += sep;
        line += sep;
    }
    line += sep;
    line += p::FollowOnPauseRounds;
    return line;
}

std::string DeadReport(std::string_view index) {
    std::string text(index);
    text += p::FieldSeparator;
    text += p::DeadWord;
    return text;
}

std::string AnswerReport(std::string_view index, std::string_view roundTrip, int ttl, std::string_view hostName,
                         std::string_view hardwareAddress) {
    const char sep = p::FieldSeparator;
    std::string text(index);
    text += sep;
    text += roundTrip;
    text += sep;
    text += std::to_string(ttl);
    text += sep;
    text += hostName;
    text += sep;
    text += hardwareAddress;
    return text;
}

namespace {

// "index,version,value"; empty when it would not stand whole in MaxReportBytes.
std::string VersionedReport(std::string_view index, std::string_view version, std::string_view value) {
    std::string text(index);
    text += p::FieldSeparator;
    text += version;
    text += p::FieldSeparator;
    text += value;
    return text.size() <= p::MaxReportBytes ? text : std::string();
}

} // namespace

std::string TimingReport(std::string_view index, int64_t roundTripUs) {
    return VersionedReport(index, p::TimingVersion, std::to_string(roundTripUs));
}

std::string LinkReport(std::string_view index, std::string_view hardwareAddress) {
    if (hardwareAddress.empty()) return {};
    return VersionedReport(index, p::LinkVersion, hardwareAddress);
}

std::string NoEchoReport(std::string_view index, std::string_view hostName, std::string_view hardwareAddress) {
    const char sep = p::FieldSeparator;
    std::string text(index);
    text += sep;
    text += p::NoEchoWord;
    text += sep;
    text += sep;
    text += hostName;
    text += sep;
    text += hardwareAddress;
    return text;
}

namespace {
// A field of the names report as the receiver can split it: no separator, no
// control byte (a NUL would end the text).
std::string Plain(std::string_view text, bool commaAllowed) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || (!commaAllowed && c == p::FieldSeparator))
            c = p::NamesReplacement;
    return out;
}
} // namespace

std::string NamesReport(std::string_view index, std::string_view source, std::string_view name,
                        const std::vector<std::string>& services, std::string_view model) {
    const char sep = p::FieldSeparator;
    std::string joined;
    for (const std::string& service : services) {
        if (!joined.empty()) joined += p::ServiceSeparator;
        joined += service;
    }
    std::string text(index);
    text += sep;
    text += source;
    text += sep;
    text += Plain(name, false);
    text += sep;
    text += Plain(joined, false);
    text += sep;
    text += Plain(model, true);
    return text;
}

std::string CutReport(std::string text) {
    if (text.size() > p::MaxReportBytes) text.resize(p::MaxReportBytes);
    return text;
}

} // namespace vorlan::worker
