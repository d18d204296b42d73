#include "output/writers.hpp"

#include "text/utf8.hpp"

namespace vorlan {
namespace {

// Characters, not bytes: a UTF-8 continuation byte takes no column of its own.
size_t Columns(std::string_view text) {
    size_t columns = 0;
    for (char c : text) columns += ((unsigned char)c & 0xC0) != 0x80;
    return columns;
}

std::string Padded(std::string_view text, const TextColumn& column) {
    const size_t columns = Columns(text);
    const std::string room(columns < column.width ? column.width - columns : 0, ' ');
    return column.rightAligned ? room + std::string(text) : std::string(text) + room;
}

// The parts joined by `separator`, then `end`.
template <typename Part>
std::string Joined(const Fields& fields, Part part, char separator, std::string_view end) {
    std::string line;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) line += separator;
        line += part(fields[k]);
    }
    return line += end;
}

} // namespace

std::string CommaTitleLine(const Fields& fields) {
    return Joined(
        fields, [](const Field& field) { return field.name; }, ',', "\r\n");
}

std::string CommaLine(const Fields& fields) {
    return Joined(
        fields, [](const Field& field) -> const std::string& { return field.value; }, ',', "\r\n");
}

std::string TextColumnsHeader(std::span<const TextColumn> columns, size_t count) {
    std::string line;
    for (size_t k = 0; k < count && k < columns.size(); ++k) {
        if (k > 0) line += "  ";
        line += Padded(columns[k].title, columns[k]);
    }
    return TextLine(std::move(line));
}

std::string TextColumnsLine(const Fields& fields, std::span<const TextColumn> columns) {
    std::string line;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) line += "  ";
        const Field& field = fields[k];
        // An empty list shows nothing, so that a record without its items reads as before.
        const std::string shown = !field.value.empty()            ? Printable(field.value)
                                  : field.kind == FieldKind::List ? std::string()
                                                                  : "-";
        line += k < columns.size() ? Padded(shown, columns[k]) : shown;
    }
    return TextLine(std::move(line));
}

std::string TextLine(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line += '\n';
}

std::string Printable(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0, length = 1; i < valid.size(); i += length) {
        if (ActingCharacter(CodePointAt(valid, i, &length)))
            out += '?';
        else
            out.append(valid, i, length);
    }
    return out;
}

std::string CsvHeader(const Fields& fields) {
    return Joined(
        fields, [](const Field& field) { return CsvField(field.name); }, ',', "\r\n");
}

std::string CsvLine(const Fields& fields) {
    return Joined(
        fields,
        [](const Field& field) { return field.kind == FieldKind::Number ? field.value : CsvField(field.value); }, ',',
        "\r\n");
}

std::string CsvField(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    if (valid.find_first_of(",\"\r\n") == std::string::npos) return valid;
    std::string out = "\"";
    for (char c : valid) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

namespace {

std::string JsonObject(const Fields& fields);

std::string JsonValue(const Field& field) {
    switch (field.kind) {
    case FieldKind::Text: return JsonString(field.value);
    case FieldKind::Number: return field.value;
    case FieldKind::List: {
        std::string array = "[";
        for (const std::string& text : field.texts) array += (array.size() > 1 ? "," : "") + JsonString(text);
        for (const Fields& item : field.items) array += (array.size() > 1 ? "," : "") + JsonObject(item);
        return array + "]";
    }
    case FieldKind::Absent: break;
    }
    return "null";
}

std::string JsonObject(const Fields& fields) {
    const auto member = [](const Field& field) { return "\"" + std::string(field.name) + "\":" + JsonValue(field); };
    return "{" + Joined(fields, member, ',', "}");
}

} // namespace

std::string JsonLine(const Fields& fields) { return JsonObject(fields) + "\n"; }

std::string JsonString(std::string_view text) {
    // Every ill-formed sequence becomes U+FFFD, which is then written as \ufffd (a
    // U+FFFD that was sent as such too: the same character). The acting
    // characters are escaped too, so that the line shown in a terminal is inert
    // while a reader gets them back.
    const std::string valid = ValidUtf8(text);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0, length = 1; i < valid.size(); i += length) {
        const char32_t c = CodePointAt(valid, i, &length);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == 0xFFFD || ActingCharacter(c)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += Hex[(c >> shift) & 15];
        } else {
            out.append(valid, i, length);
        }
    }
    return out + "\"";
}

std::vector<Cell> TableCells(const std::vector<Fields>& records, int titleRow) {
    std::vector<Cell> cells;
    if (records.empty()) return cells;
    const Fields& first = records.front();
    for (size_t k = 0; k < first.size(); ++k)
        cells.push_back({titleRow, int(k) + 1, FieldKind::Text, std::string(first[k].name)});
    for (size_t i = 0; i < records.size(); ++i)
        for (size_t k = 0; k < records[i].size(); ++k)
            if (const Field& field = records[i][k]; field.kind != FieldKind::Absent)
                cells.push_back({titleRow + 1 + int(i), int(k) + 1,
                                 field.kind == FieldKind::List ? FieldKind::Text : field.kind, field.value});
    return cells;
}

} // namespace vorlan
