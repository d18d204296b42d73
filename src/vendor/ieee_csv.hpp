// Reading the IEEE registry files as Debian's ieee-data ships them (oui.csv,
// mam.csv, oui36.csv, iab.csv): comma-separated records by RFC 4180, whose quoted
// fields may hold commas, doubled quotes and line breaks, under the header row
// "Registry,Assignment,Organization Name,Organization Address".
#pragma once

#include <cstddef>
#include <cstdint>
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

// The header row is skipped wherever it stands; every other record is an
// assignment or a bad row.
IeeeCsv ParseIeeeCsv(std::string_view text);

} // namespace vorlan
