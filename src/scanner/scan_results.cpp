#include "scanner/scan_results.hpp"
#include "text/fields.hpp"
#include "text/utf8.hpp"

#include "probe/address.hpp"
#include "protocol/result_protocol.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace vorlan {
namespace {

namespace p = protocol;

std::vector<std::string> SplitMessage(std::string_view text) {
    std::vector<std::string> fields = SplitText(text, p::FieldSeparator);
    for (auto& field : fields) field = TrimBlanks(field);
    return fields;
}

// A trimmed field read as a decimal number (sign, digits, an optional fraction)
// and rounded to a whole number, half to even; nullopt for anything else.
std::optional<double> WholeNumber(std::string_view field) {
    size_t i = 0;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < field.size(); ++i) {
        char c = field[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    double value = std::strtod(std::string(field).c_str(), nullptr);
    return std::nearbyint(value);
}

// Every entry of this IP text takes the reports filed beside it.
// Types again the entry at `index` and every other entry of its IP text.
void TakeSideReportsOf(size_t index, ScanIntakeState& scan) {
    if (scan.uniqueAddresses) {
        TakeSideReports(scan.results[index], scan);
        return;
    }
    const std::string ip = scan.results[index].texts.ip;
    for (HostRecord& record : scan.results)
        if (record.texts.ip == ip) TakeSideReports(record, scan);
}

} // namespace

std::string ReceivedText(std::string_view payload, uint32_t byteCount) {
    char buffer[p::MaxPayloadBytes] = {};
    size_t take = std::min({payload.size(), size_t(byteCount), sizeof buffer});
    std::memcpy(buffer, payload.data(), take);
    const char* end = static_cast<const char*>(std::memchr(buffer, '\0', sizeof buffer));
    return std::string(buffer, end ? size_t(end - buffer) : sizeof buffer);
}

MessageRoute RouteResultMessage(uint32_t kind, std::string_view payload, uint32_t byteCount, ResultRoute& route) {
    // A names, timing, link or entry-end report belongs to a scan's entry, never to the monitor.
    if (kind == p::NamesKind || kind == p::TimingKind || kind == p::LinkKind || kind == p::EntryEndKind)
        return route.messageMode == MessageMode::Scan ? MessageRoute::ScanReport : MessageRoute::Nowhere;
    if (kind != p::ResultKind) return MessageRoute::Nowhere;
    // The rule across the windows: a report that arrives while the monitor's ping
    // run is the latest run, at either window's endpoint, names the monitor's host.
    if (route.messageMode == MessageMode::Ping) {
        route.monitorHostText = TrimBlanks(ReceivedText(payload, byteCount));
        return MessageRoute::MonitorHostText;
    }
    return route.messageMode == MessageMode::Scan ? MessageRoute::ScanReport : MessageRoute::Nowhere;
}

bool FileScanReport(uint32_t kind, std::string_view payload, uint32_t byteCount, ScanIntakeState& scan) {
    if (kind != p::ResultKind) return false;
    const std::string text = ReceivedText(payload, byteCount);

    // Records hold valid UTF-8, as the files of the exports must: a byte that is
    // no UTF-8 (a forged report, a Latin-1 name from a hosts file) becomes U+FFFD.
    const std::vector<std::string> fields = SplitMessage(ValidUtf8(text));
    ++scan.receivedCount;

    HostRecord* entry = nullptr;
    if (auto index = WholeNumber(fields[p::ResultIndex]); index && *index >= 0 && *index < double(scan.results.size()))
        entry = &scan.results[size_t(*index)];
    ScanRecord* target = entry ? &entry->texts : nullptr;

    if (target && fields.size() > p::ResultPing) target->ping = fields[p::ResultPing];
    if (fields.size() >= p::MinAnswerFieldCount) {
        if (target) {
            target->ttl = fields[p::ResultTtl];
            target->hostName = fields[p::ResultHostName];
            if (fields.size() > p::ResultMacAddress) target->macAddress = fields[p::ResultMacAddress];
            if (auto ttl = WholeNumber(fields[p::ResultTtl]); ttl && *ttl >= -32768 && *ttl <= 32767)
                target->sysType = SystemTypeFromTtl(int16_t(*ttl));
        }
        ++scan.activeCount;
    } else if (fields.size() == p::DeadFieldCount) {
        ++scan.deadCount;
    }
    if (entry) *entry = TypedRecord(entry->texts, scan);
    --scan.outstandingCount;
    return true;
}

bool FileNamesReport(uint32_t kind, std::string_view payload, uint32_t byteCount, ScanIntakeState& scan) {
    if (kind != p::NamesKind) return false;
    const std::string text = ValidUtf8(ReceivedText(payload, byteCount));
    // The model is the rest of the text after the fourth separator, commas included.
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() + 1 < p::NamesFieldCount) {
        const size_t comma = text.find(p::FieldSeparator, start);
        if (comma == std::string::npos) break;
        fields.push_back(TrimBlanks(std::string_view(text).substr(start, comma - start)));
        start = comma + 1;
    }
    fields.push_back(TrimBlanks(std::string_view(text).substr(start)));
    const auto index = WholeNumber(fields[p::NamesIndex]);
    if (!index || *index < 0 || *index >= double(scan.results.size())) return false;
    NameDetails details;
    if (fields.size() > p::NamesSource) details.source = fields[p::NamesSource];
    if (fields.size() > p::NamesName) details.name = fields[p::NamesName];
    if (fields.size() > p::NamesServices)
        for (std::string& service : SplitText(fields[p::NamesServices], p::ServiceSeparator))
            if (!service.empty()) details.services.push_back(std::move(service));
    if (fields.size() > p::NamesModel) details.model = fields[p::NamesModel];
    const std::string ip = scan.results[size_t(*index)].texts.ip;
    scan.nameDetails[ip] = std::move(details);
    TakeSideReportsOf(size_t(*index), scan);
    return true;
}

namespace {

// A timing report's fields, split once, filed.
bool FileTimingFields(const std::vector<std::string>& fields, ScanIntakeState& scan) {
    if (fields.size() != p::TimingFieldCount || fields[p::TimingVersionField] != p::TimingVersion) return false;
    const std::string& digits = fields[p::TimingMicroseconds];
    if (digits.empty() || digits.size() > p::MaxTimingDigits ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto index = WholeNumber(fields[p::TimingIndex]);
    if (!index || *index < 0 || *index >= double(scan.results.size())) return false;
    const std::string ip = scan.results[size_t(*index)].texts.ip;
    scan.roundTripsUs[ip] = std::stoll(digits);
    TakeSideReportsOf(size_t(*index), scan);
    return true;
}

} // namespace

bool FileTimingReport(uint32_t kind, std::string_view payload, uint32_t byteCount, ScanIntakeState& scan) {
    return kind == p::TimingKind && FileTimingFields(SplitMessage(ReceivedText(payload, byteCount)), scan);
}

std::optional<int32_t> FileEntryEnd(uint32_t kind, std::string_view payload, uint32_t byteCount,
                                    ScanIntakeState& scan) {
    if (kind != p::EntryEndKind) return std::nullopt;
    const std::vector<std::string> fields = SplitMessage(ReceivedText(payload, byteCount));
    if (fields.size() == p::TimingFieldCount)
        FileTimingFields(fields, scan);
    else if (fields.size() != 1)
        return std::nullopt;
    const auto index = WholeNumber(fields[0]);
    if (!index || *index < 0 || *index >= double(scan.results.size())) return std::nullopt;
    return int32_t(*index);
}

bool FileLinkReport(uint32_t kind, std::string_view payload, uint32_t byteCount, ScanIntakeState& scan) {
    if (kind != p::LinkKind) return false;
    const std::vector<std::string> fields = SplitMessage(ReceivedText(payload, byteCount));
    if (fields.size() != p::LinkFieldCount || fields[p::LinkVersionField] != p::LinkVersion) return false;
    const std::optional<HardwareAddress> hardware = HardwareAddress::FromText(fields[p::LinkHardware]);
    if (!hardware) return false;
    const auto index = WholeNumber(fields[p::LinkIndex]);
    if (!index || *index < 0 || *index >= double(scan.results.size())) return false;
    scan.linkHardware[scan.results[size_t(*index)].texts.ip] = *hardware;
    TakeSideReportsOf(size_t(*index), scan);
    return true;
}

HostRecord TypedRecord(const ScanRecord& texts, const ScanIntakeState& intake) {
    const auto names = intake.nameDetails.find(texts.ip);
    const auto roundTrip = intake.roundTripsUs.find(texts.ip);
    const auto link = intake.linkHardware.find(texts.ip);
    HostRecord record =
        HostRecordOf(texts, names == intake.nameDetails.end() ? nullptr : &names->second,
                     roundTrip == intake.roundTripsUs.end() ? std::nullopt : std::optional(roundTrip->second),
                     link == intake.linkHardware.end() ? std::nullopt : std::optional(link->second));
    if (const std::optional<HardwareAddress> hardware = KnownHardware(record); hardware && !intake.link6.empty())
        record.ipv6 = Ipv6AddressesOf(intake.link6, *hardware);
    return record;
}

void TakeSideReports(HostRecord& record, const ScanIntakeState& intake) { record = TypedRecord(record.texts, intake); }

std::string SystemTypeFromTtl(int16_t ttl) {
    switch (ttl) {
    case 31:
    case 32: return "Win9x/Me";
    case 63:
    case 64: return "LINUX";
    case 127:
    case 128: return "Win2K/XP";
    case 254:
    case 255: return "Unix";
    default: return "---";
    }
}

} // namespace vorlan
