// The spreadsheet export's workbook, written as an .xlsx file with libxlsxwriter in
// the layout of scan_export.hpp: its cells (WorkbookCells: the titles, one row per
// entry, "No" as a number, the other five values as text), the date and time as a
// date value, and columns A to H fitted to what they hold.
#pragma once

#include "host/host_record.hpp"
#include "output/host_fields.hpp"

#include <ctime>
#include <string>
#include <vector>

namespace vorlan {

struct WorkbookResult {
    bool written = false;
    std::string error; // what failed, for the user; empty when written
};

// Writes the workbook for `snapshot`, dated `now` (local time), to `path`, replacing
// a file that stands there. Never throws; after a failure the path holds nothing.
WorkbookResult WriteScanWorkbook(const std::string& path, const std::vector<HostRecord>& snapshot, const std::tm& now,
                                 ShownDetails details = ShownDetails::Report);

} // namespace vorlan
