#include "output/fields.hpp"

namespace vorlan {

Field TextField(std::string_view name, std::string text) { return {name, FieldKind::Text, std::move(text)}; }

Field NumberField(std::string_view name, int64_t number) { return {name, FieldKind::Number, std::to_string(number)}; }

Field NumberField(std::string_view name, std::optional<int64_t> number) {
    return number ? NumberField(name, *number) : Field{name, FieldKind::Absent, {}};
}

} // namespace vorlan
