#include "console/utf8_carry.hpp"

namespace vorlan {

namespace {

// The length of the character that `lead` starts, or 0 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

std::string Utf8Carry::take(std::string_view piece) {
    std::string bytes = std::move(held_);
    held_.clear();
    bytes.append(piece);
    // The last byte that is no continuation byte, among the last four.
    size_t lead = bytes.size();
    for (size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
        if (!IsContinuation(static_cast<unsigned char>(bytes[bytes.size() - back]))) {
            lead = bytes.size() - back;
            break;
        }
    }
    if (lead < bytes.size()) {
        const size_t length = SequenceLength(static_cast<unsigned char>(bytes[lead]));
        if (length > bytes.size() - lead) {
            held_ = bytes.substr(lead);
            bytes.resize(lead);
        }
    }
    return bytes;
}

std::string Utf8Carry::finish() {
    std::string rest = std::move(held_);
    held_.clear();
    return rest;
}

} // namespace vorlan
