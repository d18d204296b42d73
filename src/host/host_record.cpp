#include "host/host_record.hpp"

#include "protocol/result_protocol.hpp"
#include "text/fields.hpp"

#include <charconv>

namespace vorlan {
namespace {

namespace p = protocol;

std::optional<int32_t> Count(std::string_view text) {
    const std::string trimmed = TrimBlanks(text);
    int32_t value = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [next, error] = std::from_chars(trimmed.data(), end, value);
    if (trimmed.empty() || error != std::errc() || next != end || value < 0) return std::nullopt;
    return value;
}

HostVerdict VerdictOf(std::string_view ping) {
    const std::string trimmed = TrimBlanks(ping);
    if (trimmed.empty()) return HostVerdict::Unreported;
    if (trimmed == p::DeadWord) return HostVerdict::Dead;
    if (trimmed == p::NoEchoWord) return HostVerdict::Present;
    return HostVerdict::Echo;
}

NameSource SourceOf(std::string_view word) {
    if (word == p::MdnsWord) return NameSource::Mdns;
    if (word == p::LlmnrWord) return NameSource::Llmnr;
    return NameSource::Other;
}

} // namespace

HostRecord HostRecordOf(const ScanRecord& texts, const NameDetails* names, std::optional<int64_t> roundTripUs,
                        std::optional<HardwareAddress> linkHardware) {
    HostRecord record;
    record.texts = texts;
    record.address = IpAddress::FromV4Text(texts.ip);
    record.verdict = VerdictOf(texts.ping);
    if (names) record.ownNames = *names;
    if (record.verdict == HostVerdict::Unreported || record.verdict == HostVerdict::Dead) return record;
    if (record.verdict == HostVerdict::Echo) record.roundTripMs = Count(texts.ping);
    if (record.roundTripMs && roundTripUs && *roundTripUs >= 0 && *roundTripUs / 1000 == *record.roundTripMs)
        record.roundTripUs = roundTripUs;
    record.ttl = Count(texts.ttl);
    record.hardware = HardwareAddress::FromText(TrimBlanks(texts.macAddress));
    record.linkHardware = linkHardware;
    record.name = TrimBlanks(texts.hostName);
    if (!record.name.empty()) {
        record.nameSource = NameSource::Dns;
    } else if (names && !names->name.empty()) {
        record.name = names->name;
        record.nameSource = SourceOf(names->source);
    }
    return record;
}

bool HostAnswered(const HostRecord& record) {
    return record.verdict == HostVerdict::Echo || record.verdict == HostVerdict::Present;
}

std::optional<HardwareAddress> KnownHardware(const HostRecord& record) {
    return record.hardware ? record.hardware : record.linkHardware;
}

std::string NameSourceWord(const HostRecord& record) {
    switch (record.nameSource) {
    case NameSource::None: break;
    case NameSource::Dns: return std::string(p::DnsWord);
    case NameSource::Mdns: return std::string(p::MdnsWord);
    case NameSource::Llmnr: return std::string(p::LlmnrWord);
    case NameSource::Other: return record.ownNames ? record.ownNames->source : std::string();
    }
    return {};
}

} // namespace vorlan
