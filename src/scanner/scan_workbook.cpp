#include "scanner/scan_workbook.hpp"

#include "scanner/scan_export.hpp"

#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>

namespace vorlan {

namespace {

// Collects the first failure of the worksheet calls; later calls still run, and
// workbook_close always follows, so the library frees everything it holds.
struct Failure {
    lxw_error first = LXW_NO_ERROR;
    void operator()(lxw_error e) {
        if (first == LXW_NO_ERROR) first = e;
    }
};

} // namespace

WorkbookResult WriteScanWorkbook(const std::string& path, const std::vector<HostRecord>& snapshot, const std::tm& now,
                                 ShownDetails details) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (!workbook) return {false, "The workbook could not be made"};
    Failure failed;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* dateFormat = workbook_add_format(workbook);
    if (!sheet || !dateFormat) failed(LXW_ERROR_MEMORY_MALLOC_FAILED);
    if (sheet && dateFormat) {
        format_set_num_format(dateFormat, std::string(WorkbookDateFormat).c_str());
        auto row = [](int spreadsheetRow) { return static_cast<lxw_row_t>(spreadsheetRow - 1); };
        const std::vector<Cell> cells = WorkbookCells(snapshot, details);
        for (const Cell& cell : cells) {
            const lxw_row_t r = row(cell.row);
            const auto c = lxw_col_t(cell.column - 1);
            if (cell.kind == FieldKind::Number)
                failed(worksheet_write_number(sheet, r, c, std::strtod(cell.value.c_str(), nullptr), nullptr));
            // An empty text leaves its cell empty, as setting an empty value does.
            if (cell.kind == FieldKind::Text) failed(worksheet_write_string(sheet, r, c, cell.value.c_str(), nullptr));
        }
        const auto widths = WorkbookColumnWidths(cells, WorkbookDateText(now));
        for (size_t k = 0; k < widths.size(); ++k)
            if (widths[k]) failed(worksheet_set_column(sheet, lxw_col_t(k), lxw_col_t(k), *widths[k], nullptr));
        lxw_datetime stamp{now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                           now.tm_hour,        now.tm_min,     double(now.tm_sec)};
        failed(worksheet_write_datetime(sheet, row(WorkbookDateRow(snapshot.size())), WorkbookDateColumn - 1, &stamp,
                                        dateFormat));
    }
    failed(workbook_close(workbook)); // writes the file, frees the workbook
    if (failed.first != LXW_NO_ERROR) {
        // A workbook short of cells is no export; never a folder that stood in the way.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
        return {false, lxw_strerror(failed.first)};
    }
    return {true, {}};
}

} // namespace vorlan
