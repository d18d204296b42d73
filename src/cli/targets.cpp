#include "cli/targets.hpp"

#include "text/fields.hpp"

#include <optional>

namespace vorlan::cli {
namespace {

bool DigitsAndDots(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Four decimal octets 0-255 without leading zeros (which inet_aton would read as
// octal), as one number.
std::optional<uint32_t> ParseAddress(std::string_view text) {
    uint32_t value = 0;
    for (int octet = 0; octet < 4; ++octet) {
        const size_t end = octet < 3 ? text.find('.') : text.size();
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view part = text.substr(0, end);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
        unsigned number = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + unsigned(c - '0');
        }
        if (number > 255) return std::nullopt;
        value = value << 8 | number;
        text.remove_prefix(octet < 3 ? end + 1 : end);
    }
    return value;
}

// An operand read, its range not yet expanded: `count` addresses from `first`.
struct Operand {
    uint32_t first = 0;
    uint64_t count = 0;
    std::string hostName;
    std::string error;
};

Operand Refused(std::string error) { return {0, 0, {}, std::move(error)}; }

Operand Span(uint32_t first, uint32_t last, std::string_view operand, uint64_t limit) {
    const uint64_t count = uint64_t(last) - first + 1;
    if (count > limit)
        return Refused("the range " + std::string(operand) + " holds " + GroupedDecimal(count) +
                       " addresses; a scan takes at most " + GroupedDecimal(limit));
    return {first, count, {}, {}};
}

Operand Block(std::string_view operand, uint64_t limit) {
    const size_t slash = operand.find('/');
    const std::string_view address = operand.substr(0, slash);
    const std::string_view bits = operand.substr(slash + 1);
    const auto base = ParseAddress(address);
    if (!base) return Refused("bad address " + std::string(address) + " in " + std::string(operand));
    unsigned prefix = 0;
    bool digits = !bits.empty() && bits.size() <= 2;
    for (char c : bits) {
        digits = digits && c >= '0' && c <= '9';
        prefix = prefix * 10 + unsigned(c - '0');
    }
    if (!digits || prefix > 32 || (bits.size() > 1 && bits[0] == '0'))
        return Refused("bad prefix length /" + std::string(bits) + " in " + std::string(operand) + " (0 to 32)");
    const uint32_t mask = prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix);
    uint32_t first = *base & mask;
    uint32_t last = first | ~mask;
    // As fping -g: a block of more than two addresses leaves out its network and
    // broadcast address, which no host answers for.
    if (prefix < 31) {
        ++first;
        --last;
    }
    return Span(first, last, operand, limit);
}

// An IPv6 address as typed: hexadecimal digits, at least two colons and the dots
// of an embedded IPv4 address, perhaps in brackets and with a zone.
bool Ipv6Address(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    text = text.substr(0, text.find('%'));
    int colons = 0;
    for (char c : text) {
        if (c == ':')
            ++colons;
        else if (c != '.' && HexDigitValue(c) < 0)
            return false;
    }
    return colons >= 2;
}

// An IPv6 address, block or range (either end): no IPv4 name or address holds a
// colon, so such an operand would otherwise go to the resolver as a name.
bool Ipv6Operand(std::string_view operand) {
    operand = operand.substr(0, operand.find('/'));
    const size_t dash = operand.find('-');
    if (dash == std::string_view::npos) return Ipv6Address(operand);
    return Ipv6Address(operand.substr(0, dash)) || Ipv6Address(operand.substr(dash + 1));
}

Operand ReadOperand(std::string_view operand, uint64_t limit) {
    if (operand.empty()) return Refused("empty range");
    if (Ipv6Operand(operand)) return Refused("IPv6 is not supported: " + std::string(operand) + " (IPv4 only)");
    if (operand.find('/') != std::string_view::npos) return Block(operand, limit);
    const size_t dash = operand.find('-');
    if (dash != std::string_view::npos && DigitsAndDots(operand.substr(0, dash)) &&
        DigitsAndDots(operand.substr(dash + 1))) {
        const auto first = ParseAddress(operand.substr(0, dash));
        const auto last = ParseAddress(operand.substr(dash + 1));
        if (!first)
            return Refused("bad address " + std::string(operand.substr(0, dash)) + " in " + std::string(operand));
        if (!last)
            return Refused("bad address " + std::string(operand.substr(dash + 1)) + " in " + std::string(operand));
        if (*last < *first)
            return Refused("reversed range " + std::string(operand) + ": the first address is above the last");
        return Span(*first, *last, operand, limit);
    }
    if (DigitsAndDots(operand)) {
        const auto address = ParseAddress(operand);
        if (!address) return Refused("bad address " + std::string(operand));
        return {*address, 1, {}, {}};
    }
    return {0, 0, std::string(operand), {}};
}

Target Expanded(Operand operand) {
    Target target{{}, std::move(operand.hostName), std::move(operand.error)};
    target.addresses.reserve(size_t(operand.count));
    for (uint64_t i = 0; i < operand.count; ++i) target.addresses.push_back(IpAddress::V4(uint32_t(operand.first + i)));
    return target;
}

} // namespace

Target ParseTarget(std::string_view operand, uint64_t limit) { return Expanded(ReadOperand(operand, limit)); }

Targets ParseTargets(const std::vector<std::string>& operands, uint64_t limit) {
    std::vector<Operand> read;
    read.reserve(operands.size());
    uint64_t total = 0;
    for (const std::string& operand : operands) {
        read.push_back(ReadOperand(operand, limit));
        if (!read.back().error.empty()) return {{}, read.back().error};
        total += read.back().hostName.empty() ? read.back().count : 1;
    }
    if (total > limit)
        return {{},
                "the ranges hold " + GroupedDecimal(total) + " addresses in all; a scan takes at most " +
                    GroupedDecimal(limit)};
    Targets targets;
    targets.targets.reserve(read.size());
    for (Operand& operand : read) targets.targets.push_back(Expanded(std::move(operand)));
    return targets;
}

} // namespace vorlan::cli
