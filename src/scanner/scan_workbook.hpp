// The spreadsheet export's workbook, written as an .xlsx file with libxlsxwriter in
// the layout of scan_export.hpp: the titles, one row per entry ("No" as a number,
// the other five values as text), the date and time as a date value, and columns
// A to H fitted to what they hold.
#pragma once

#include "scanner/scan_results.hpp"

#include <ctime>
#include <string>

namespace vorlan {

struct WorkbookResult {
    bool written = false;
    std::string error; // what failed, for the user; empty when written
};

// Writes the workbook for `snapshot`, dated `now` (local time), to `path`, replacing
// a file that stands there. Never throws; after a failure the path holds nothing.
WorkbookResult WriteScanWorkbook(const std::string& path, const ScanResults& snapshot, const std::tm& now);

} // namespace vorlan
