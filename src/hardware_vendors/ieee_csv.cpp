#include "hardware_vendors/ieee_csv.hpp"

#include "text/fields.hpp"

#include <algorithm>
#include <array>

namespace vorlan {

namespace {

// The records of `text`, each given to `sink` as it ends.
template <class Sink>
void ForEachCsvRecord(std::string_view text, Sink&& sink) {
    CsvRecord record;
    std::string field;
    bool lineEmpty = true; // nothing read since the last record's end
    size_t i = 0;
    const size_t n = text.size();
    auto endRecord = [&] {
        if (!lineEmpty) {
            record.fields.push_back(std::move(field));
            sink(std::move(record));
        }
        record = {};
        record.fields.reserve(4); // a row of the vendor list has four fields
        field.clear();
        lineEmpty = true;
    };
    record.fields.reserve(4);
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
            // A plain loop: find_first_of calls memchr over the set for each character.
            size_t end = i + 1;
            while (end < n && text[end] != ',' && text[end] != '\r' && text[end] != '\n') ++end;
            field.append(text, i, end - i);
            i = end;
        }
    }
    endRecord();
}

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
    if (text.find('\n') == std::string_view::npos && text.find('\r') == std::string_view::npos) return TrimBlanks(text);
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    }
    return TrimBlanks(line);
}

} // namespace

std::vector<CsvRecord> ParseCsvRecords(std::string_view text) {
    std::vector<CsvRecord> records;
    ForEachCsvRecord(text, [&](CsvRecord&& record) { records.push_back(std::move(record)); });
    return records;
}

bool StartsAssignmentRow(std::string_view line) {
    size_t at = 0;
    for (std::string_view registry : {"MA-L,", "MA-M,", "MA-S,", "IAB,"})
        if (line.starts_with(registry)) at = registry.size();
    if (at == 0) return false;
    size_t digits = 0;
    while (at + digits < line.size() && HexDigitValue(line[at + digits]) >= 0) ++digits;
    return (digits == 6 || digits == 7 || digits == 9) && at + digits < line.size() && line[at + digits] == ',';
}

namespace {

// Whether a line that starts inside a quoted field ends inside one, as
// ForEachCsvRecord reads it: a lone quote closes the field, and up to the next
// comma no quote opens one again (one after a closing quote is doubled, one in
// plain text is text). Only this line is looked at, so that a record over many
// lines is not read again at each.
bool EndsQuoted(std::string_view line) {
    bool quoted = true;
    size_t i = 0;
    while (i < line.size()) {
        if (quoted) {
            const size_t quote = line.find('"', i);
            if (quote == std::string_view::npos) return true;
            if (quote + 1 < line.size() && line[quote + 1] == '"') {
                i = quote + 2;
                continue;
            }
            quoted = false;
            i = quote + 1;
            continue;
        }
        const size_t stop = line.find_first_of(",\n", i);
        if (stop == std::string_view::npos || line[stop] == '\n') return false;
        i = stop + 1;
        if (i < line.size() && line[i] == '"') {
            quoted = true;
            ++i;
        }
    }
    return quoted;
}

} // namespace

IeeeCsvReader::IeeeCsvReader(Sink sink) : sink_(std::move(sink)) {}

void IeeeCsvReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
        bytes.remove_prefix(piece.size());
        if (oversized_ || partial_.size() + piece.size() > MaxCsvRecordBytes) {
            // A line no record fits in: a bad row, and what follows is skipped up
            // to a line that starts an assignment's row.
            if (!oversized_ && !skipping_) ++badRows_;
            oversized_ = end == std::string_view::npos;
            skipping_ = true;
            partial_.clear();
            open_.clear();
            continue;
        }
        if (end == std::string_view::npos) {
            partial_.append(piece);
        } else if (partial_.empty()) {
            line(piece);
        } else {
            partial_.append(piece);
            line(partial_);
            partial_.clear();
        }
    }
}

void IeeeCsvReader::finish() {
    if (!partial_.empty()) line(partial_);
    partial_.clear();
    oversized_ = skipping_ = false;
    if (!open_.empty()) ++badRows_; // a quote still open at the end of the file
    open_.clear();
}

void IeeeCsvReader::line(std::string_view text) {
    if (skipping_) {
        if (!StartsAssignmentRow(text)) return;
        skipping_ = false;
    }
    if (!open_.empty()) {
        if (!StartsAssignmentRow(text) && open_.size() + text.size() <= MaxCsvRecordBytes) {
            open_.append(text);
            if (EndsQuoted(text)) return; // still open: more lines to come
            const std::string record = std::move(open_);
            open_.clear();
            take(record);
            return;
        }
        // The open quote was a stray one: its record is a bad row, and this line
        // is read afresh, or (a record grown too long) lines are skipped up to
        // one that starts an assignment's row.
        ++badRows_;
        open_.clear();
        if (!StartsAssignmentRow(text)) {
            skipping_ = true;
            return;
        }
    }
    take(text);
}

void IeeeCsvReader::take(std::string_view text) {
    ForEachCsvRecord(text, [&](CsvRecord&& record) {
        if (!record.closed) {
            open_.assign(text); // more lines to come, or a stray quote
            return;
        }
        if (IsHeader(record)) return;
        const auto& f = record.fields;
        if (f.size() < 3 || f.size() > 4) {
            ++badRows_;
            return;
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
            ++badRows_;
            return;
        }
        a.registry = TrimBlanks(f[0]);
        sink_(std::move(a));
    });
}

IeeeCsv ParseIeeeCsv(std::string_view text) {
    IeeeCsv file;
    IeeeCsvReader reader([&file](IeeeAssignment&& a) { file.assignments.push_back(std::move(a)); });
    reader.feed(text);
    reader.finish();
    file.badRows = reader.badRows();
    return file;
}

} // namespace vorlan
