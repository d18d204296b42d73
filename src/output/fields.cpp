#include "output/fields.hpp"

namespace vorlan {

Field TextField(std::string_view name, std::string text) { return {name, FieldKind::Text, std::move(text)}; }

Field ListField(std::string_view name, std::vector<std::string> items) {
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : " ") + item;
    Field field{name, FieldKind::List, std::move(joined)};
    field.texts = std::move(items);
    return field;
}

Field NumberField(std::string_view name, int64_t number) { return {name, FieldKind::Number, std::to_string(number)}; }

Field NumberField(std::string_view name, std::optional<int64_t> number) {
    return number ? NumberField(name, *number) : Field{name, FieldKind::Absent, {}};
}

Field ListField(std::string_view name, std::vector<Fields> items, std::string text) {
    return {name, FieldKind::List, std::move(text), std::move(items)};
}

Field ThousandthsField(std::string_view name, std::optional<int64_t> thousandths) {
    if (!thousandths) return {name, FieldKind::Absent, {}};
    // Unsigned, so that the most negative count has a magnitude too.
    const bool negative = *thousandths < 0;
    const uint64_t magnitude = negative ? 0 - uint64_t(*thousandths) : uint64_t(*thousandths);
    std::string fraction = std::to_string(magnitude % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return {name, FieldKind::Number, (negative ? "-" : "") + std::to_string(magnitude / 1000) + "." + fraction};
}

} // namespace vorlan
