#include "cli/records.hpp"

#include "output/host_fields.hpp"
#include "output/writers.hpp"

#include <optional>

namespace vorlan::cli {
namespace {

// The text columns of an address record: the widths a typical line needs, the
// numbers right-aligned; the change column comes last.
constexpr TextColumn AddressColumns[] = {
    {"ADDRESS", 15}, {"VERDICT", 7},           {"RTT MS", 6, true}, {"TTL", 3, true}, {"HOST NAME", 32},
    {"FROM", 5},     {"HARDWARE ADDRESS", 17}, {"VENDOR", 36},      {"IPV6", 25},     {"CHANGE", 0},
};

std::string Line(const Fields& fields, OutputFormat format) {
    switch (format) {
    case OutputFormat::Text: return TextColumnsLine(fields, AddressColumns);
    case OutputFormat::Csv: return CsvLine(fields);
    case OutputFormat::JsonLines: break;
    }
    return JsonLine(fields);
}

Fields EchoFields(const EchoRecord& r) {
    const auto replied = [&r](int64_t number) { return r.replied ? std::optional<int64_t>(number) : std::nullopt; };
    return {NumberField("sequence", r.sequence),
            TextField("time", r.time),
            TextField("address", r.address),
            TextField("status", r.status),
            ThousandthsField("rtt_ms", replied(r.roundTripUs)),
            NumberField("ttl", replied(r.ttl))};
}

} // namespace

std::string AddressHeader(OutputFormat format, bool withChange) {
    const Fields names =
        AddressFields(HostRecord{}, {}, withChange ? std::optional<std::string_view>("") : std::nullopt);
    switch (format) {
    case OutputFormat::Text: return TextColumnsHeader(AddressColumns, names.size());
    case OutputFormat::Csv: return CsvHeader(names);
    case OutputFormat::JsonLines: break;
    }
    return {};
}

std::string AddressLine(const HostRecord& record, std::string_view vendor, OutputFormat format) {
    return Line(AddressFields(record, vendor), format);
}

std::string AddressLineWithChange(const HostRecord& record, std::string_view vendor, const std::string& change,
                                  OutputFormat format) {
    return Line(AddressFields(record, vendor, change), format);
}

std::string EchoHeader(OutputFormat format) {
    return format == OutputFormat::Csv ? CsvHeader(EchoFields({})) : std::string();
}

std::string EchoLine(const EchoRecord& record, OutputFormat format) {
    switch (format) {
    case OutputFormat::Text: return TextLine(record.line);
    case OutputFormat::Csv: return CsvLine(EchoFields(record));
    case OutputFormat::JsonLines: break;
    }
    return JsonLine(EchoFields(record));
}

} // namespace vorlan::cli
