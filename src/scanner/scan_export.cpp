#include "scanner/scan_export.hpp"

#include "text/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace vorlan {

std::array<std::string, 6> ExportValues(const ScanRecord& record, size_t index) {
    return {std::to_string(index + 1),     ExportedText(record.ip),         ExportedText(record.ping),
            ExportedText(record.hostName), ExportedText(record.macAddress), ExportedText(record.ttl)};
}

std::string ExportedText(std::string_view value) {
    const std::string valid = ValidUtf8(value);
    // The length of the character at `at` that is replaced, or 0; `valid` is
    // well-formed, so a lead byte is always followed by its continuation bytes.
    auto shownAsReplacement = [&](size_t at) -> size_t {
        const auto c = static_cast<unsigned char>(valid[at]);
        if (c < 0x20 || c == 0x7F) return 1;
        const auto next = [&](size_t k) { return static_cast<unsigned char>(valid[at + k]); };
        if (c == 0xC2 && next(1) <= 0x9F) return 2;                                         // U+0080..U+009F
        if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return 3; // U+2028, U+2029
        if (c == 0xEF && next(1) == 0xBF && (next(2) == 0xBE || next(2) == 0xBF)) return 3; // U+FFFE, U+FFFF
        return 0;
    };
    std::string shown;
    shown.reserve(valid.size());
    for (size_t at = 0; at < valid.size();) {
        if (const size_t length = shownAsReplacement(at)) {
            shown += ReplacementCharacter;
            at += length;
        } else {
            shown += valid[at++];
        }
    }
    return shown;
}

std::string ExportText(const ScanResults& snapshot) {
    auto appendLine = [](std::string& text, const auto& values) {
        for (size_t k = 0; k < values.size(); ++k) {
            if (k > 0) text += ',';
            text += values[k];
        }
        text += "\r\n";
    };
    std::string text;
    appendLine(text, ExportTitles);
    for (size_t i = 0; i < snapshot.size(); ++i) appendLine(text, ExportValues(snapshot[i].texts, i));
    return text;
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

std::array<std::optional<double>, 8> WorkbookColumnWidths(const ScanResults& snapshot, std::string_view dateText) {
    std::array<double, 8> widest{};
    std::array<bool, 8> used{};
    auto take = [&](size_t column, std::string_view text) {
        if (text.empty()) return;
        used[column] = true;
        widest[column] = std::max(widest[column], ShownWidth(text));
    };
    if (!snapshot.empty())
        for (size_t k = 0; k < ExportTitles.size(); ++k) take(k, ExportTitles[k]);
    for (size_t i = 0; i < snapshot.size(); ++i) {
        const auto values = ExportValues(snapshot[i].texts, i);
        for (size_t k = 0; k < values.size(); ++k) take(k, values[k]);
    }
    take(WorkbookDateColumn - 1, dateText);
    // A little room on either side, as fitting a column leaves, in whole quarters.
    std::array<std::optional<double>, 8> widths;
    for (size_t k = 0; k < widths.size(); ++k)
        if (used[k]) widths[k] = std::ceil((widest[k] + 1.0) * 4) / 4;
    return widths;
}

} // namespace vorlan
