// A record as one list of named fields, each value with its kind, which every
// writer reads: a format decides how a text, a number and no value look.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

enum class FieldKind {
    Text,   // shown as it stands (each writer escapes what its format needs)
    Number, // a number in decimal digits, a whole one or with a fixed fraction
    Absent, // no value: empty in CSV, null in JSON, "-" in text columns
    List,   // a list of texts (`texts`: an array of strings in JSON) or of records of
            // fields of their own (`items`: an array of objects); its value (their
            // text) elsewhere, nothing in text columns when it is empty
};

struct Field {
    std::string_view name; // the column title or key, a constant of the field set
    FieldKind kind = FieldKind::Absent;
    std::string value;                          // the text, or the number's digits; empty when absent; a list's text
    std::vector<std::vector<Field>> items = {}; // a list's records
    std::vector<std::string> texts = {};        // a list's texts
    bool operator==(const Field&) const = default;
};

// One record's fields, in their column order. Every record of a field set has the
// same names, so any record's fields (a default record's too) give the header.
using Fields = std::vector<Field>;

Field TextField(std::string_view name, std::string text);
Field ListField(std::string_view name, std::vector<std::string> items);
Field NumberField(std::string_view name, int64_t number);
// A number field, absent when there is no number.
Field NumberField(std::string_view name, std::optional<int64_t> number);
// A count of thousandths as a number with three decimals (59 is "0.059", 12345
// "12.345"), absent when there is none.
// A list of records, `text` its value where a format has no lists.
Field ListField(std::string_view name, std::vector<Fields> items, std::string text);
Field ThousandthsField(std::string_view name, std::optional<int64_t> thousandths);

} // namespace vorlan
