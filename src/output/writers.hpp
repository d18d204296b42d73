// The writers over field lists (fields.hpp): each format in one place, whatever
// record the fields come from.
//   comma lines   the window's text export: the values joined by ",", as they
//                 stand, every line ended by CR LF
//   text columns  aligned for people under a header row, "-" for no value, each
//                 value made inert for a terminal (Printable)
//   csv           RFC 4180: fields quoted when they hold a comma, a quote or a
//                 line break, every line ended by CR LF
//   jsonl         one JSON object per line; a byte that is no UTF-8 becomes
//                 \ufffd, a control character \u00XX; a list an array of objects
//   cells         a spreadsheet's cells: the names in a title row, a row per record
#pragma once

#include "output/fields.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// Comma lines: the fields' names, and the fields' values.
std::string CommaTitleLine(const Fields& fields);
std::string CommaLine(const Fields& fields);

// Text columns. A value shorter than its column is padded (on the left for a
// right-aligned one); a longer one pushes the rest of its line along. Trailing
// blanks are cut, so the last column needs no width.
struct TextColumn {
    std::string_view title;
    size_t width = 0;
    bool rightAligned = false;
};
// The titles of the first `count` columns.
std::string TextColumnsHeader(std::span<const TextColumn> columns, size_t count);
// field k in column k.
std::string TextColumnsLine(const Fields& fields, std::span<const TextColumn> columns);
// A line as text columns end it: without its trailing blanks, with "\n".
std::string TextLine(std::string line);
// Text for a terminal: valid UTF-8, each acting character as "?": the C0 and C1
// controls and DEL, and the bidirectional format controls.
std::string Printable(std::string_view text);

// CSV: the names as the header row; the values as a record.
std::string CsvHeader(const Fields& fields);
std::string CsvLine(const Fields& fields);
// One field as RFC 4180 writes it, as valid UTF-8.
std::string CsvField(std::string_view text);

// JSON lines: {"name":value,...} and "\n".
std::string JsonLine(const Fields& fields);
// A JSON string literal, quotes included.
std::string JsonString(std::string_view text);

// (Every format but JSON writes a list field's value, its text.)

// A spreadsheet cell, 1-based as a spreadsheet counts.
struct Cell {
    int row = 0;
    int column = 0;
    FieldKind kind = FieldKind::Absent;
    std::string value;
    bool operator==(const Cell&) const = default;
};
// The names of the first record's fields as texts in row `titleRow`, then record
// i in row titleRow + 1 + i, field k in column k + 1; an absent value gives no
// cell. No record, no cell.
std::vector<Cell> TableCells(const std::vector<Fields>& records, int titleRow);

} // namespace vorlan
