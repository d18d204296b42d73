#include "scanner/scan_export.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace vorlan {

std::string ExportText(const std::vector<HostRecord>& snapshot, ShownDetails details) {
    std::string text = CommaTitleLine(ExportFields(HostRecord{}, 0));
    for (size_t i = 0; i < snapshot.size(); ++i) text += CommaLine(ExportFields(snapshot[i], i, details));
    return text;
}

std::vector<Cell> WorkbookCells(const std::vector<HostRecord>& snapshot, ShownDetails details) {
    std::vector<Fields> entries;
    entries.reserve(snapshot.size());
    for (size_t i = 0; i < snapshot.size(); ++i) entries.push_back(ExportFields(snapshot[i], i, details));
    return TableCells(entries, WorkbookTitleRow);
}

std::string ExportFileName(const std::tm& made, int attempt, std::string_view extension) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d.%02d", made.tm_year + 1900, made.tm_mon + 1, made.tm_mday,
                  made.tm_hour, made.tm_min);
    std::string name = "Vorlan scan " + std::string(stamp);
    if (attempt > 1) name += " (" + std::to_string(attempt) + ")";
    return name + "." + std::string(extension);
}

std::string WorkbookDateText(const std::tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

double ShownWidth(std::string_view text) {
    constexpr std::string_view Narrow = " .,:;'!|()[]{}-iIljft";
    constexpr std::string_view Wide = "mwMW@%";
    double width = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue; // a continuation byte of the character before
        if (Narrow.find(char(c)) != std::string_view::npos)
            width += 0.5;
        else if (Wide.find(char(c)) != std::string_view::npos)
            width += 1.5;
        else if (c >= 'A' && c <= 'Z')
            width += 1.25;
        else
            width += 1.0;
    }
    return width;
}

std::array<std::optional<double>, 8> WorkbookColumnWidths(const std::vector<Cell>& cells, std::string_view dateText) {
    std::array<double, 8> widest{};
    std::array<bool, 8> used{};
    auto take = [&](int column, std::string_view text) {
        const size_t k = size_t(column - 1);
        if (text.empty() || k >= widest.size()) return;
        used[k] = true;
        widest[k] = std::max(widest[k], ShownWidth(text));
    };
    for (const Cell& cell : cells) take(cell.column, cell.value);
    take(WorkbookDateColumn, dateText);
    // A little room on either side, as fitting a column leaves, in whole quarters.
    std::array<std::optional<double>, 8> widths;
    for (size_t k = 0; k < widths.size(); ++k)
        if (used[k]) widths[k] = std::ceil((widest[k] + 1.0) * 4) / 4;
    return widths;
}

} // namespace vorlan
