// What the two exports of the last finished scan hold, without files or windows:
// the six export values of an entry, the text export's lines, the files' names, and
// the workbook's cell layout and column widths (scan_workbook.hpp writes it).
#pragma once

#include "scanner/scan_results.hpp"

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace vorlan {

inline constexpr std::array<std::string_view, 6> ExportTitles = {"No", "IP", "Ping", "Host Name", "MAC Address", "TTL"};

// Entry `index` (0-based): index + 1, IP, Ping as stored (digits, "No echo", "Dead", or
// empty when never reported), hostName, macAddress, TTL, each as ExportedText
// shows it. sysType is not exported.
std::array<std::string, 6> ExportValues(const ScanRecord& record, size_t index);

// A stored value as both exports write it: valid UTF-8 in which every control
// character (C0, DEL, C1), the line and paragraph separators U+2028 and U+2029,
// and the non-characters U+FFFE and U+FFFF show as U+FFFD, so that a value never
// breaks a line of the text export nor the workbook's XML. All else stays as stored.
std::string ExportedText(std::string_view value);

// The text export: the title line and one line per entry, each the six values
// joined by ","; every line ends with CR LF, as typed lines end with Enter.
std::string ExportText(const ScanResults& snapshot);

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

// How the workbook shows its date and time cell.
inline constexpr std::string_view WorkbookDateFormat = "yyyy-mm-dd hh:mm:ss";
// That cell's text for local time `t`, as the format shows it.
std::string WorkbookDateText(const std::tm& t);

// Widths of columns A to H in the spreadsheet's unit (the width of one digit of the
// standard font), fitted to every text the column holds, the date cell included;
// nullopt for a column that holds nothing, which keeps the standard width.
std::array<std::optional<double>, 8> WorkbookColumnWidths(const ScanResults& snapshot, std::string_view dateText);

// The estimated shown width of a text in digit widths: narrow marks and letters
// count half, capitals and wide letters more; bytes of one UTF-8 character once.
double ShownWidth(std::string_view text);

} // namespace vorlan
