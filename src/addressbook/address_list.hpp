// The address list file's format and the pure halves of its changes: which lines a
// change writes, given the lines the file holds. No file access here; see
// list_file.hpp for the locked read-modify-write and address_book.hpp for the
// window side.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

inline constexpr std::string_view AddressListFileName = "VorlanIPsList.txt";

// Blanks between the two addresses of a range text.
inline constexpr size_t RangeGap = 40;
// Characters of a range line kept behind the "=".
inline constexpr size_t RangeTextLimit = 99;

// The lines of the file as one read found them, trimmed, in file order, both kinds
// mixed.
struct ListFileLines {
    std::vector<std::string> lines;
    // Every byte behind the line that ended the list (the first line that is empty
    // after trimming, its line end included), exactly as it stands; empty when the
    // list ran to the end of the file. The program never reads these lines, but a
    // rewrite puts them back behind its end line, so a hand-edited file loses nothing.
    // A file the program wrote ends with the end line, so its tail is empty.
    std::string tail;
};

// first + forty blanks + last.
std::string RangeText(std::string_view first, std::string_view last);
// "=" + range text: how a range stands in the file.
std::string RangeLine(std::string_view rangeText);
bool IsRangeLine(std::string_view line);
// The text behind the "=", at most 99 characters of it, trimmed.
std::string RangeTextOfLine(std::string_view line);

// The next line of the stream with its line end (LF, CR LF) removed and trimmed of
// blanks; the empty text at the end of the stream or on a read error. Never throws.
std::string ReadListLine(std::istream& in);

// Lines up to the first one that is empty after trimming (or the end), and the
// tail behind that line. The stream is read to its end.
ListFileLines ParseListFile(std::istream& in);
ListFileLines ParseListText(std::string_view text);

// The file's bytes for the given lines: each ended by CR LF, then the end line " "
// and CR LF, then `tail` unchanged.
std::string FormatListFile(const std::vector<std::string>& lines, std::string_view tail = {});

// What each window shows: the single entries, or the range texts, sorted by
// SortAddressList.
std::vector<std::string> MonitorEntries(const ListFileLines& file);
std::vector<std::string> ScannerRanges(const ListFileLines& file);

// False for text that would break the line structure of the file (CR or LF
// inside), which no entry may carry.
bool IsStorableEntry(std::string_view entry);

bool EqualIgnoringCase(std::string_view a, std::string_view b);
// Whether a shown list holds the entry: ignoring case, or exactly.
bool ListHoldsIgnoringCase(const std::vector<std::string>& shown, std::string_view entry);
bool ListHoldsExactly(const std::vector<std::string>& shown, std::string_view entry);

// The lines each change writes, computed from the file as it stands.
// The given entry first, then every line of the file in file order.
std::vector<std::string> LinesAfterAddMonitor(const ListFileLines& file, std::string_view entry);
// Every line that differs (case-sensitive) from the entry; doubled entries all go.
std::vector<std::string> LinesAfterDeleteMonitor(const ListFileLines& file, std::string_view entry);
// The file's single entries in the order the monitor list shows them, then the
// entry unless the file already holds it exactly, then the file's range lines in
// file order.
std::vector<std::string> LinesAfterAppendPinged(const ListFileLines& file, std::string_view entry);
// "=" + range text first, then every line of the file in file order.
std::vector<std::string> LinesAfterAddRange(const ListFileLines& file, std::string_view rangeText);
// Every line that differs (case-sensitive) from "=" + range text.
std::vector<std::string> LinesAfterDeleteRange(const ListFileLines& file, std::string_view rangeText);

} // namespace vorlan
