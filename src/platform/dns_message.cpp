#include "platform/dns_message.hpp"

#include <algorithm>

namespace vorlan::dns {
namespace {

constexpr size_t HeaderBytes = 12;
constexpr uint16_t ClassInternet = 1;
constexpr int MaxPointerJumps = 32;

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Reads the name at *at, following compression pointers; *at moves past the name
// as it stands in place. False when it runs past the end, loops or grows too long.
bool ReadName(const uint8_t* message, size_t size, size_t* at, std::string* name) {
    name->clear();
    size_t i = *at;
    size_t wireBytes = 1;
    bool jumped = false;
    for (int jumps = 0;;) {
        if (i >= size) return false;
        const uint8_t len = message[i];
        if (len == 0) {
            if (!jumped) *at = i + 1;
            return true;
        }
        if ((len & 0xC0) == 0xC0) {
            if (i + 2 > size || ++jumps > MaxPointerJumps) return false;
            if (!jumped) *at = i + 2;
            jumped = true;
            i = size_t(Read16(message + i) & 0x3FFF);
            continue;
        }
        if ((len & 0xC0) != 0 || i + 1 + len > size) return false;
        wireBytes += 1 + size_t(len);
        if (wireBytes > MaxNameBytes) return false;
        if (!name->empty()) name->push_back('.');
        name->append(reinterpret_cast<const char*>(message + i + 1), len);
        i += 1 + size_t(len);
    }
}

} // namespace

std::string ReverseName(uint32_t address) {
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    return std::to_string(b[3]) + "." + std::to_string(b[2]) + "." + std::to_string(b[1]) + "." + std::to_string(b[0]) +
           ".in-addr.arpa";
}

std::vector<uint8_t> BuildQuery(uint16_t id, std::string_view name, uint16_t type) {
    std::vector<uint8_t> out;
    Put16(out, id);
    Put16(out, 0); // a standard query, no recursion asked
    Put16(out, 1);
    for (int i = 0; i < 3; ++i) Put16(out, 0);
    size_t start = 0;
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string_view::npos) dot = name.size();
        const size_t len = dot - start;
        if (len == 0 || len > MaxLabelBytes) return {};
        out.push_back(uint8_t(len));
        out.insert(out.end(), name.begin() + long(start), name.begin() + long(dot));
        start = dot + 1;
    }
    out.push_back(0);
    if (out.size() - HeaderBytes > MaxNameBytes) return {};
    Put16(out, type);
    Put16(out, ClassInternet);
    return out;
}

std::optional<Answer> ParseAnswer(const uint8_t* message, size_t size, uint16_t id, std::string_view name,
                                  uint16_t type) {
    if (size < HeaderBytes || Read16(message) != id) return std::nullopt;
    const uint16_t flags = Read16(message + 2);
    const bool response = flags & 0x8000;
    const unsigned opcode = (flags >> 11) & 0xF;
    const unsigned rcode = flags & 0xF;
    if (!response || opcode != 0 || rcode != 0) return std::nullopt;
    const uint16_t questions = Read16(message + 4);
    const uint16_t answers = Read16(message + 6);
    size_t at = HeaderBytes;
    std::string owner;
    for (uint16_t q = 0; q < questions; ++q) {
        if (!ReadName(message, size, &at, &owner) || at + 4 > size) return std::nullopt;
        at += 4;
    }
    Answer answer;
    for (uint16_t a = 0; a < answers; ++a) {
        if (!ReadName(message, size, &at, &owner) || at + 10 > size) return std::nullopt;
        const uint16_t recordType = Read16(message + at);
        const uint16_t recordClass = Read16(message + at + 2) & 0x7FFF;
        const size_t length = Read16(message + at + 8);
        at += 10;
        if (at + length > size) return std::nullopt;
        const size_t end = at + length;
        if (recordType == type && recordClass == ClassInternet && SameName(owner, name)) {
            if (type == TypePtr) {
                size_t target = at;
                std::string pointer;
                if (!ReadName(message, size, &target, &pointer) || target > end) return std::nullopt;
                answer.pointers.push_back(std::move(pointer));
            } else if (type == TypeTxt) {
                for (size_t i = at; i < end;) {
                    const size_t len = message[i];
                    if (i + 1 + len > end) return std::nullopt;
                    answer.texts.emplace_back(reinterpret_cast<const char*>(message + i + 1), len);
                    i += 1 + len;
                }
            }
        }
        at = end;
    }
    return answer;
}

std::string ModelFromTexts(const std::vector<std::string>& texts) {
    constexpr std::string_view Key = "model=";
    for (const std::string& text : texts)
        if (text.size() >= Key.size() && SameName(std::string_view(text).substr(0, Key.size()), Key))
            return text.substr(Key.size());
    return {};
}

std::string ServiceTypeOf(std::string_view pointer) {
    constexpr std::string_view Domain = ".local";
    if (pointer.size() > Domain.size() && SameName(pointer.substr(pointer.size() - Domain.size()), Domain))
        pointer.remove_suffix(Domain.size());
    return std::string(pointer);
}

} // namespace vorlan::dns
