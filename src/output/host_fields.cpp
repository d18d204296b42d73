#include "output/host_fields.hpp"

#include "host/device_kind.hpp"
#include "text/fields.hpp"
#include "text/utf8.hpp"

namespace vorlan {

ScanRecord ShownTexts(const HostRecord& record, ShownDetails details) {
    ScanRecord texts = record.texts;
    if (details == ShownDetails::Report) return texts;
    if (TrimBlanks(texts.hostName).empty() && !record.name.empty()) texts.hostName = record.name;
    if (TrimBlanks(texts.macAddress).empty())
        if (const std::optional<HardwareAddress> hardware = KnownHardware(record)) texts.macAddress = hardware->text();
    return texts;
}

Fields ExportFields(const HostRecord& record, size_t index, ShownDetails details) {
    const ScanRecord texts = ShownTexts(record, details);
    return {NumberField(ExportTitles[0], int64_t(index) + 1),
            TextField(ExportTitles[1], ExportedText(texts.ip)),
            TextField(ExportTitles[2], ExportedText(texts.ping)),
            TextField(ExportTitles[3], ExportedText(texts.hostName)),
            TextField(ExportTitles[4], ExportedText(texts.macAddress)),
            TextField(ExportTitles[5], ExportedText(texts.ttl))};
}

std::string ExportedText(std::string_view value) {
    const std::string valid = ValidUtf8(value);
    // The length of the character at `at` that is replaced, or 0; `valid` is
    // well-formed, so a lead byte is always followed by its continuation bytes.
    auto shownAsReplacement = [&](size_t at) -> size_t {
        const auto c = static_cast<unsigned char>(valid[at]);
        if (c < 0x20 || c == 0x7F) return 1;
        const auto next = [&](size_t k) { return static_cast<unsigned char>(valid[at + k]); };
        if (c == 0xC2 && next(1) <= 0x9F) return 2;                                         // U+0080..U+009F
        if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return 3; // U+2028, U+2029
        if (c == 0xEF && next(1) == 0xBF && (next(2) == 0xBE || next(2) == 0xBF)) return 3; // U+FFFE, U+FFFF
        return 0;
    };
    std::string shown;
    shown.reserve(valid.size());
    for (size_t at = 0; at < valid.size();) {
        if (const size_t length = shownAsReplacement(at)) {
            shown += ReplacementCharacter;
            at += length;
        } else {
            shown += valid[at++];
        }
    }
    return shown;
}

namespace {

std::vector<std::string> Ipv6Texts(const HostRecord& record) {
    std::vector<std::string> texts;
    for (const IpAddress& address : record.ipv6) texts.push_back(address.text());
    return texts;
}

} // namespace

Fields AddressFields(const HostRecord& record, std::string_view vendor, std::optional<std::string_view> change,
                     std::optional<std::string_view> label) {
    const bool echo = record.verdict == HostVerdict::Echo;
    const std::optional<HardwareAddress> hardware = KnownHardware(record);
    const auto echoNumber = [echo](const std::optional<int32_t>& number) {
        return echo && number ? std::optional<int64_t>(*number) : std::nullopt;
    };
    Fields fields = {
        TextField("address", record.address ? record.address->text() : record.texts.ip),
        TextField("verdict", std::string(VerdictWord(record.verdict))),
        // To the microsecond where a timing report gave them, else whole milliseconds.
        echo && record.roundTripUs ? ThousandthsField("rtt_ms", record.roundTripUs)
                                   : NumberField("rtt_ms", echoNumber(record.roundTripMs)),
        NumberField("ttl", echoNumber(record.ttl)),
        TextField("host_name", record.name),
        TextField("name_source", NameSourceWord(record)),
        TextField("hardware_address", hardware ? hardware->text() : std::string()),
        TextField("vendor", std::string(vendor)),
        TextField("kind", DeviceKindOf(record).word),
        ListField("ipv6", Ipv6Texts(record)),
    };
    if (label)
        fields.push_back(hardware ? TextField("label", std::string(*label)) : Field{"label", FieldKind::Absent, {}});
    if (change) fields.push_back(TextField("change", std::string(*change)));
    return fields;
}

std::string_view VerdictWord(HostVerdict verdict) {
    switch (verdict) {
    case HostVerdict::Echo: return "alive";
    case HostVerdict::Present: return "present";
    case HostVerdict::Dead:
    case HostVerdict::Unreported: break;
    }
    return "dead";
}

} // namespace vorlan
