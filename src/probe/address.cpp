// Address checks and address-list ordering.
#include "probe/address.hpp"

#include "text/fields.hpp"

#include <algorithm>
#include <optional>

namespace vorlan {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A part converted as a signed 16-bit integer: empty or above 32,767 fails.
std::optional<int> PartValue(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int value = 0;
    for (char c : part) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 32767) return std::nullopt;
    }
    return value;
}

// The common tail of both checks, on text that holds only digits and dots: four
// parts, each a number below 256, rewritten without leading zeros.
std::string NormaliseDigitsAndDots(std::string_view text) {
    auto parts = SplitText(text, '.');
    if (parts.size() != 4) return {};
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        auto value = PartValue(parts[i]);
        if (!value || *value >= 256) return {};
        if (i) out += '.';
        out += std::to_string(*value);
    }
    return out;
}

} // namespace

std::string CheckAddress(std::string_view text) {
    std::string trimmed = TrimBlanks(text);
    if (std::count(trimmed.begin(), trimmed.end(), '.') < 2) return std::string(HostNameMark);
    for (char c : trimmed)
        if (!IsDigit(c) && c != '.') return std::string(HostNameMark);
    return NormaliseDigitsAndDots(trimmed);
}

std::string CheckStrictAddress(std::string_view text) {
    std::string trimmed = TrimBlanks(text);
    if (std::count(trimmed.begin(), trimmed.end(), '.') != 3) return {};
    for (char c : trimmed)
        if (!IsDigit(c) && c != '.') return {};
    return NormaliseDigitsAndDots(trimmed);
}

std::string PadOctet(std::string_view part) {
    std::string digits = TrimBlanks(part);
    long value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) break;
        value = std::min(value * 10 + (c - '0'), 100000L);
    }
    if (value <= 9) return "00" + std::string(part);
    if (value >= 100) return std::string(part);
    return "0" + std::string(part);
}

std::string AddressOrderKey(std::string_view entry) {
    std::string checked = CheckAddress(entry);
    if (checked == HostNameMark) return std::string(entry);
    if (checked.empty()) return ":" + std::string(entry);
    std::string key;
    for (auto part : SplitText(entry, '.')) key += PadOctet(part);
    return key;
}

void SortAddressList(std::vector<std::string>& entries) {
    // Keys depend on the entry alone, so computing them once per entry and swapping
    // them along gives the same order as computing them for every comparison.
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& e : entries) keys.push_back(AddressOrderKey(e));
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
            if (keys[i] > keys[j]) {
                std::swap(keys[i], keys[j]);
                std::swap(entries[i], entries[j]);
            }
}

std::string NetworkBaseAddress(std::string_view text) {
    if (text.empty()) return {};
    const size_t len = text.size();
    for (size_t i = 0; i < 4; ++i) {
        if (i >= len) return {};
        size_t pos = len - 1 - i;
        if (text[pos] == '.') return std::string(text.substr(0, pos + 1)) + "0";
    }
    return std::string(text.substr(0, len - 4)) + "0";
}

std::string BroadcastAddress(std::string_view text) {
    if (text.empty()) return {};
    return std::string(text.substr(0, text.size() - 1)) + "255";
}

} // namespace vorlan
