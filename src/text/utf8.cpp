#include "text/utf8.hpp"

namespace vorlan {

namespace {

// The length of the character that `lead` starts and the range its second byte
// must lie in (which rules out overlong forms, surrogates and values beyond
// U+10FFFF); length 0 for a byte that starts no character.
struct Lead {
    size_t length;
    unsigned char low, high;
};

Lead LeadOf(unsigned char c) {
    if (c < 0x80) return {1, 0, 0};
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// How many bytes from `at` form one well-formed character (its whole length), or,
// for an ill-formed sequence, how many bytes it spans (at least 1), negated.
long SequenceAt(std::string_view text, size_t at) {
    const Lead lead = LeadOf(static_cast<unsigned char>(text[at]));
    if (lead.length == 0) return -1;
    for (size_t k = 1; k < lead.length; ++k) {
        if (at + k >= text.size()) return -long(k);
        const auto c = static_cast<unsigned char>(text[at + k]);
        const unsigned char low = k == 1 ? lead.low : 0x80;
        const unsigned char high = k == 1 ? lead.high : 0xBF;
        if (c < low || c > high) return -long(k);
    }
    return long(lead.length);
}

} // namespace

std::string ValidUtf8(std::string_view text) {
    std::string valid;
    size_t copied = 0; // text before this was checked and appended
    size_t at = 0;
    while (at < text.size()) {
        const long span = SequenceAt(text, at);
        if (span > 0) {
            at += size_t(span);
            continue;
        }
        valid.append(text.substr(copied, at - copied));
        valid.append(ReplacementCharacter);
        at += size_t(-span);
        copied = at;
    }
    if (copied == 0) return std::string(text);
    valid.append(text.substr(copied));
    return valid;
}

char32_t CodePointAt(std::string_view text, size_t i, size_t* length) {
    const auto byte = [&](size_t k) { return char32_t((unsigned char)text[i + k]); };
    const char32_t first = byte(0);
    *length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    if (*length == 1) return first;
    char32_t value = first & (0x7F >> *length);
    for (size_t k = 1; k < *length; ++k) value = value << 6 | (byte(k) & 0x3F);
    return value;
}

bool ActingCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace vorlan
