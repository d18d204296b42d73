#include "monitor/ping_settings.hpp"

#include <cmath>
#include <limits>

namespace vorlan {

static_assert(
    [] {
        for (const auto& item : SizeItems)
            if (item.bytes % static_cast<int32_t>(BufferBlock.size()) != 0) return false;
        return true;
    }(),
    "every payload size is made of whole blocks");

int BlocksForSize(int32_t bytes) {
    for (const auto& item : SizeItems)
        if (item.bytes == bytes) return static_cast<int>(bytes / BufferBlock.size());
    return 0;
}

std::string PayloadForSize(int32_t bytes) {
    std::string payload;
    const int blocks = BlocksForSize(bytes);
    payload.reserve(static_cast<size_t>(blocks) * BufferBlock.size());
    for (int i = 0; i < blocks; ++i) payload += BufferBlock;
    return payload;
}

namespace {

bool Skippable(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// The leading number of the text, read the way a typed value is read: blanks are
// skipped wherever they stand; sign, digits, one decimal point and an exponent.
std::optional<double> LeadingNumberBlanksAnywhere(std::string_view text) {
    std::string number;
    size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && Skippable(text[i])) ++i;
    };
    skip();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    bool digits = false, point = false;
    for (skip(); i < text.size(); skip()) {
        const char c = text[i];
        if (Digit(c)) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += c;
        ++i;
    }
    if (!digits) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        std::string exponent = "e";
        size_t j = i + 1;
        while (j < text.size() && Skippable(text[j])) ++j;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        bool expDigits = false;
        while (j < text.size() && (Digit(text[j]) || Skippable(text[j]))) {
            if (Digit(text[j])) {
                exponent += text[j];
                expDigits = true;
            }
            ++j;
        }
        if (expDigits) number += exponent;
    }
    return std::strtod(number.c_str(), nullptr);
}

} // namespace

int32_t SizeFromText(std::string_view text) {
    constexpr int32_t Fallback = 32;
    const auto value = LeadingNumberBlanksAnywhere(text);
    if (!value) return Fallback;
    const double rounded = std::nearbyint(*value);
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<int32_t>::min() ||
        rounded > std::numeric_limits<int32_t>::max())
        return Fallback;
    const auto size = static_cast<int32_t>(rounded);
    return size == 0 ? Fallback : size;
}

std::string MultiSizeCaption(const MultiSizes& sizes) {
    std::string caption;
    for (size_t k = 0; k < sizes.size(); ++k) {
        if (k) caption += "/";
        caption += std::to_string(sizes[k]);
    }
    return caption + "  Bytes";
}

void MultiSizeCycle::pingCommand(bool startsInMode) {
    tickCounter = -1;
    payloadIndex = 0;
    if (startsInMode) firstStep = 1;
}

std::optional<int> MultiSizeCycle::tick() {
    ++tickCounter;
    if (tickCounter <= 3) return std::nullopt;
    payloadIndex = static_cast<int16_t>(payloadIndex + firstStep);
    firstStep = 0;
    // The first change of a run started in the mode may step past the last payload.
    const int index = payloadIndex % 4;
    tickCounter = 0;
    ++payloadIndex;
    if (payloadIndex > 3) payloadIndex = 0;
    return index;
}

std::string MultiSizeHeader(size_t payloadLength) {
    return "           Pinging  with -- " + std::to_string(payloadLength) + " bytes :";
}

} // namespace vorlan
