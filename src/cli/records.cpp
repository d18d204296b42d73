#include "cli/records.hpp"

#include "output/host_fields.hpp"
#include "output/writers.hpp"

#include <optional>
#include <vector>

namespace vorlan::cli {
namespace {

// The text columns of an address record's fields, by name: the widths a typical
// line needs, the numbers right-aligned; the change column comes last.
struct NamedColumn {
    std::string_view field;
    TextColumn column;
};
constexpr NamedColumn AddressColumns[] = {
    {"address", {"ADDRESS", 15}},
    {"verdict", {"VERDICT", 7}},
    {"rtt_ms", {"RTT MS", 6, true}},
    {"ttl", {"TTL", 3, true}},
    {"host_name", {"HOST NAME", 32}},
    {"name_source", {"FROM", 5}},
    {"hardware_address", {"HARDWARE ADDRESS", 17}},
    {"vendor", {"VENDOR", 36}},
    {"kind", {"KIND", 16}},
    {"ipv6", {"IPV6", 25}},
    {"label", {"LABEL", 20}},
    {"change", {"CHANGE", 14}}, // wide enough for its words where services follow
    {"services", {"SERVICES", 0}},
};

// The columns of the fields, in their order.
std::vector<TextColumn> ColumnsOf(const Fields& fields) {
    std::vector<TextColumn> columns;
    for (const Field& field : fields)
        for (const NamedColumn& named : AddressColumns)
            if (named.field == field.name) columns.push_back(named.column);
    return columns;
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

std::string AddressHeader(OutputFormat format, bool withChange, bool withLabel, bool withServices) {
    const auto given = [](bool with) { return with ? std::optional<std::string_view>("") : std::nullopt; };
    const Field services = ServicesField(nullptr);
    const Fields names = WithServices(AddressFields(HostRecord{}, {}, given(withChange), given(withLabel)),
                                      withServices ? &services : nullptr);
    switch (format) {
    case OutputFormat::Text: {
        const std::vector<TextColumn> columns = ColumnsOf(names);
        return TextColumnsHeader(columns, columns.size());
    }
    case OutputFormat::Csv: return CsvHeader(names);
    case OutputFormat::JsonLines: break;
    }
    return {};
}

std::string AddressLine(const HostRecord& record, std::string_view vendor, OutputFormat format,
                        std::optional<std::string_view> label, const Field* services) {
    return Line(WithServices(AddressFields(record, vendor, std::nullopt, label), services), format);
}

std::string AddressLineWithChange(const HostRecord& record, std::string_view vendor, const std::string& change,
                                  OutputFormat format, std::optional<std::string_view> label, const Field* services) {
    return Line(WithServices(AddressFields(record, vendor, change, label), services), format);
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
