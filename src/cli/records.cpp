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
    {"FROM", 5},     {"HARDWARE ADDRESS", 17}, {"VENDOR", 36},      {"CHANGE", 0},
};
// With the services column: the change column wide enough for its words.
constexpr TextColumn ServicesColumns[] = {
    {"ADDRESS", 15}, {"VERDICT", 7},           {"RTT MS", 6, true}, {"TTL", 3, true}, {"HOST NAME", 32},
    {"FROM", 5},     {"HARDWARE ADDRESS", 17}, {"VENDOR", 36},      {"CHANGE", 14},   {"SERVICES", 0},
};

// The text columns of a record's fields: the services column is the last field.
std::span<const TextColumn> ColumnsOf(const Fields& fields) {
    if (fields.empty() || fields.back().name != "services") return AddressColumns;
    if (fields.size() == std::size(ServicesColumns)) return ServicesColumns;
    // No change column: the services column takes its place.
    static constexpr TextColumn WithoutChange[] = {
        {"ADDRESS", 15}, {"VERDICT", 7},           {"RTT MS", 6, true}, {"TTL", 3, true}, {"HOST NAME", 32},
        {"FROM", 5},     {"HARDWARE ADDRESS", 17}, {"VENDOR", 36},      {"SERVICES", 0},
    };
    return WithoutChange;
}

Fields WithServices(Fields fields, const Field* services) {
    if (services) fields.push_back(*services);
    return fields;
}

std::string Line(const Fields& fields, OutputFormat format) {
    switch (format) {
    case OutputFormat::Text: return TextColumnsLine(fields, ColumnsOf(fields));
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

std::string AddressHeader(OutputFormat format, bool withChange, bool withServices) {
    const Field services = ServicesField(nullptr);
    const Fields names =
        WithServices(AddressFields(HostRecord{}, {}, withChange ? std::optional<std::string_view>("") : std::nullopt),
                     withServices ? &services : nullptr);
    switch (format) {
    case OutputFormat::Text: return TextColumnsHeader(ColumnsOf(names), names.size());
    case OutputFormat::Csv: return CsvHeader(names);
    case OutputFormat::JsonLines: break;
    }
    return {};
}

std::string AddressLine(const HostRecord& record, std::string_view vendor, OutputFormat format, const Field* services) {
    return Line(WithServices(AddressFields(record, vendor), services), format);
}

std::string AddressLineWithChange(const HostRecord& record, std::string_view vendor, const std::string& change,
                                  OutputFormat format, const Field* services) {
    return Line(WithServices(AddressFields(record, vendor, change), services), format);
}

Field ServicesField(const std::vector<FoundService>* open) {
    if (!open) return {"services", FieldKind::Absent, {}, {}};
    std::vector<Fields> items;
    const auto told = [](std::string_view name, const std::string& value) {
        return value.empty() ? Field{name, FieldKind::Absent, {}, {}} : TextField(name, value);
    };
    for (const FoundService& s : *open)
        items.push_back({NumberField("port", int64_t(s.port)), TextField("name", s.name), told("banner", s.banner),
                         told("title", s.title), told("server", s.server), told("certificate", s.certificate)});
    return ListField("services", std::move(items), ServicesText(*open));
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
