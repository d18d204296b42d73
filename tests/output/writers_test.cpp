// The writers over field lists, on fields of every kind: what the field sets of
// the exports and of vorlan-scan do not hold yet (an absent cell, a text where a
// number could stand, wide characters in a right-aligned column).
#include "output/writers.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

namespace {

const Fields Row = {NumberField("n", 7), TextField("text", "a,\"b\""), NumberField("none", std::nullopt),
                    TextField("digits", "012")};

} // namespace

TEST(OutputWriters, EachKindInEachFormat) {
    EXPECT_EQ(CommaTitleLine(Row), "n,text,none,digits\r\n");
    EXPECT_EQ(CommaLine(Row), "7,a,\"b\",,012\r\n");
    EXPECT_EQ(CsvHeader(Row), "n,text,none,digits\r\n");
    EXPECT_EQ(CsvLine(Row), "7,\"a,\"\"b\"\"\",,012\r\n");
    EXPECT_EQ(JsonLine(Row), R"({"n":7,"text":"a,\"b\"","none":null,"digits":"012"})"
                             "\n");
}

// Thousandths as a number with three decimals, written as a number in every format.
TEST(OutputWriters, ThousandthsField) {
    const struct {
        int64_t thousandths;
        const char* value;
    } cases[] = {{59, "0.059"},     {0, "0.000"},   {1000, "1.000"},
                 {12345, "12.345"}, {-5, "-0.005"}, {INT64_MIN, "-9223372036854775.808"}};
    for (const auto& c : cases) EXPECT_EQ(ThousandthsField("rtt_ms", c.thousandths).value, c.value) << c.value;
    const Fields row = {ThousandthsField("rtt_ms", 59), ThousandthsField("none", std::nullopt)};
    EXPECT_EQ(CsvLine(row), "0.059,\r\n");
    EXPECT_EQ(JsonLine(row), R"({"rtt_ms":0.059,"none":null})"
                             "\n");
}

TEST(OutputWriters, TextColumns) {
    const TextColumn columns[] = {{"N", 3, true}, {"TEXT", 4}, {"NONE", 4, true}, {"DIGITS", 0}};
    EXPECT_EQ(TextColumnsHeader(columns, 4), "  N  TEXT  NONE  DIGITS\n");
    EXPECT_EQ(TextColumnsHeader(columns, 2), "  N  TEXT\n");
    EXPECT_EQ(TextColumnsLine(Row, columns), "  7  a,\"b\"     -  012\n"); // a long value pushes along
    // A character of several bytes takes one column, on either side; a field
    // beyond the columns stands as it is.
    const Fields wide = {TextField("n", "\xC3\xBC"), TextField("text", "\xE6\x9D\xB1"), TextField("more", "x")};
    EXPECT_EQ(TextColumnsLine(wide, std::span(columns, 2)), "  \xC3\xBC  \xE6\x9D\xB1     x\n");
}

TEST(OutputWriters, TableCells) {
    EXPECT_TRUE(TableCells({}, 1).empty());
    const std::vector<Cell> cells = TableCells({Row, {NumberField("n", 8)}}, 3);
    const std::vector<Cell> expected = {
        {3, 1, FieldKind::Text, "n"},      {3, 2, FieldKind::Text, "text"}, {3, 3, FieldKind::Text, "none"},
        {3, 4, FieldKind::Text, "digits"}, {4, 1, FieldKind::Number, "7"},  {4, 2, FieldKind::Text, "a,\"b\""},
        {4, 4, FieldKind::Text, "012"}, // the absent value has no cell
        {5, 1, FieldKind::Number, "8"},
    };
    EXPECT_EQ(cells, expected);
}
