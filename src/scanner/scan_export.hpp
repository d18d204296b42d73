// What the two exports of the last finished scan hold, without files or windows:
// the text export's lines, the files' names, and the workbook's cells and column
// widths (scan_workbook.hpp writes them), all over the export fields of each entry
// (ExportFields, output/host_fields.hpp).
#pragma once

#include "host/host_record.hpp"
#include "output/host_fields.hpp"
#include "output/writers.hpp"

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// The text export: the title line and one comma line per entry (CommaLine);
// every line ends with CR LF, as typed lines end with Enter. The entries' texts
// are those the cells show (ShownTexts with `details`).
std::string ExportText(const std::vector<HostRecord>& snapshot, ShownDetails details = ShownDetails::Report);

// The name of an export file made at local time `made`: "Vorlan scan 2026-12-22
// 10.15.txt" for attempt 1; later attempts (the name was taken) add " (2)", " (3)".
std::string ExportFileName(const std::tm& made, int attempt, std::string_view extension);

// Workbook layout (1-based rows and columns, as a spreadsheet counts them): titles
// in row 1, entry i in row i + 2, the date and time in column 2 of row n + 3, one
// empty row below the last entry, or of row 1 when there is no entry.
inline constexpr int WorkbookTitleRow = 1;
inline constexpr int WorkbookDateColumn = 2;
constexpr int WorkbookEntryRow(size_t index) { return static_cast<int>(index) + 2; }
constexpr int WorkbookDateRow(size_t entries) { return entries == 0 ? 1 : static_cast<int>(entries) + 3; }

// The workbook's cells but the date: the titles and the entries' export fields in
// the layout above ("No" a number, the other five texts); none without an entry.
std::vector<Cell> WorkbookCells(const std::vector<HostRecord>& snapshot, ShownDetails details = ShownDetails::Report);

// How the workbook shows its date and time cell.
inline constexpr std::string_view WorkbookDateFormat = "yyyy-mm-dd hh:mm:ss";
// That cell's text for local time `t`, as the format shows it.
std::string WorkbookDateText(const std::tm& t);

// Widths of columns A to H in the spreadsheet's unit (the width of one digit of the
// standard font), fitted to every text the column holds (`cells`, and the date cell's
// text); nullopt for a column that holds nothing, which keeps the standard width.
std::array<std::optional<double>, 8> WorkbookColumnWidths(const std::vector<Cell>& cells, std::string_view dateText);

// The estimated shown width of a text in digit widths: narrow marks and letters
// count half, capitals and wide letters more; bytes of one UTF-8 character once.
double ShownWidth(std::string_view text);

} // namespace vorlan
