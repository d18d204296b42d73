// Reading the IEEE registry files as Debian's ieee-data ships them (oui.csv,
// mam.csv, oui36.csv, iab.csv): comma-separated records by RFC 4180, whose quoted
// fields may hold commas, doubled quotes and line breaks, under the header row
// "Registry,Assignment,Organization Name,Organization Address".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

struct CsvRecord {
    std::vector<std::string> fields;
    bool closed = true; // false: a quoted field was still open at the end of the text
};

// The records of `text`, ended by CRLF or LF outside quotes. A field that starts
// with a quote runs to the next lone quote, a doubled quote inside it standing for
// one; what follows its closing quote up to the next comma is kept as it stands.
// Empty lines hold no record.
std::vector<CsvRecord> ParseCsvRecords(std::string_view text);

// One assignment of a registry: the first `bits` bits of a hardware address.
struct IeeeAssignment {
    std::string registry;     // "MA-L", "MA-M", "MA-S", "IAB", as the file names it
    uint64_t prefix = 0;      // the assignment's hex digits as a number (below 2^bits)
    int bits = 0;             // 24 (6 digits), 28 (7) or 36 (9)
    std::string organization; // blanks trimmed, line breaks made blanks; never empty
};

struct IeeeCsv {
    std::vector<IeeeAssignment> assignments; // in the file's order
    // Records that are no assignment: too few or too many fields, an assignment
    // that is not 6, 7 or 9 hex digits, no organization, a quote left open.
    size_t badRows = 0;
};

// The longest record a registry file may hold (a real one is a few hundred
// bytes); a longer one is a bad row.
inline constexpr size_t MaxCsvRecordBytes = 64u << 10;

// Whether `line` starts an assignment's record as the registry files write it:
// the registry (MA-L, MA-M, MA-S or IAB), a comma, 6, 7 or 9 hex digits, a comma.
bool StartsAssignmentRow(std::string_view line);

// A registry file read piece by piece as it comes from disk, holding no more than
// the record in hand: each assignment goes to the sink as its record ends. The
// header row is skipped wherever it stands; every other record is an assignment
// or a bad row. A quoted field may run over line breaks, but a quote left open
// ends its record as a bad row at the next line that starts an assignment's row
// (StartsAssignmentRow), or once the record is longer than MaxCsvRecordBytes
// (the lines up to one that starts an assignment's row are then skipped), so
// that one stray quote costs one row.
class IeeeCsvReader {
public:
    using Sink = std::function<void(IeeeAssignment&&)>;
    explicit IeeeCsvReader(Sink sink);

    void feed(std::string_view bytes);
    // The end of the file: the record in hand ends there.
    void finish();
    size_t badRows() const { return badRows_; }

private:
    void line(std::string_view text); // one line with its LF, or the file's last line
    void take(std::string_view record);

    Sink sink_;
    std::string partial_;    // the start of a line whose end has not come yet
    bool oversized_ = false; // the line in hand is longer than a record may be
    bool skipping_ = false;  // after a record too long: up to a line that starts a row
    std::string open_;       // a record whose quoted field runs on past its line
    size_t badRows_ = 0;
};

// The whole of a file's text through IeeeCsvReader.
IeeeCsv ParseIeeeCsv(std::string_view text);

} // namespace vorlan
