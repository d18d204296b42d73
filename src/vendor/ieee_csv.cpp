#include "vendor/ieee_csv.hpp"

#include "text/fields.hpp"

#include <algorithm>
#include <array>

namespace vorlan {

std::vector<CsvRecord> ParseCsvRecords(std::string_view text) {
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::string field;
    bool lineEmpty = true; // nothing read since the last record's end
    size_t i = 0;
    const size_t n = text.size();
    auto endRecord = [&] {
        if (!lineEmpty) {
            record.fields.push_back(std::move(field));
            records.push_back(std::move(record));
        }
        record = {};
        field.clear();
        lineEmpty = true;
    };
    while (i < n) {
        const char c = text[i];
        if (c == '"' && field.empty()) {
            // A quoted field: up to the lone quote that closes it.
            lineEmpty = false;
            ++i;
            bool open = true;
            while (i < n) {
                const size_t quote = std::min(text.find('"', i), n);
                field.append(text, i, quote - i);
                i = quote;
                if (i == n) break;
                if (i + 1 < n && text[i + 1] == '"') {
                    field += '"';
                    i += 2;
                    continue;
                }
                ++i;
                open = false;
                break;
            }
            if (open) record.closed = false;
            continue;
        }
        if (c == ',') {
            lineEmpty = false;
            record.fields.push_back(std::move(field));
            field.clear();
            ++i;
        } else if (c == '\n') {
            endRecord();
            ++i;
        } else if (c == '\r' && i + 1 < n && text[i + 1] == '\n') {
            endRecord();
            i += 2;
        } else {
            // A run of plain text up to the next comma or line end (a quote inside
            // it is text: the field is not empty any more).
            lineEmpty = false;
            const size_t end = std::min(text.find_first_of(",\r\n", i + 1), n);
            field.append(text, i, end - i);
            i = end;
        }
    }
    endRecord();
    return records;
}

namespace {

constexpr std::array<std::string_view, 4> HeaderNames{"Registry", "Assignment", "Organization Name",
                                                      "Organization Address"};

bool IsHeader(const CsvRecord& record) {
    if (record.fields.size() != HeaderNames.size()) return false;
    for (size_t f = 0; f < HeaderNames.size(); ++f) {
        std::string name = TrimBlanks(record.fields[f]);
        if (f == 0 && name.starts_with("\xEF\xBB\xBF")) name.erase(0, 3); // a byte-order mark
        if (name != HeaderNames[f]) return false;
    }
    return true;
}

// The organization on one line: each line break (CR, LF or CRLF) becomes a blank.
std::string OneLine(std::string_view text) {
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    }
    return TrimBlanks(line);
}

} // namespace

IeeeCsv ParseIeeeCsv(std::string_view text) {
    IeeeCsv file;
    for (const CsvRecord& record : ParseCsvRecords(text)) {
        if (IsHeader(record)) continue;
        const auto& f = record.fields;
        if (!record.closed || f.size() < 3 || f.size() > 4) {
            ++file.badRows;
            continue;
        }
        const std::string digits = TrimBlanks(f[1]);
        IeeeAssignment a;
        a.bits = digits.size() == 6 ? 24 : digits.size() == 7 ? 28 : digits.size() == 9 ? 36 : 0;
        bool hex = a.bits != 0;
        for (char c : digits) {
            const int d = HexDigitValue(c);
            if (d < 0) hex = false;
            a.prefix = a.prefix << 4 | uint64_t(d < 0 ? 0 : d);
        }
        a.organization = OneLine(f[2]);
        if (!hex || a.organization.empty()) {
            ++file.badRows;
            continue;
        }
        a.registry = TrimBlanks(f[0]);
        file.assignments.push_back(std::move(a));
    }
    return file;
}

} // namespace vorlan
