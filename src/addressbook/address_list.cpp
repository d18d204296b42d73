// Address list file format and change planning.
#include "addressbook/address_list.hpp"
#include "text/fields.hpp"

#include "probe/address.hpp"

#include <algorithm>
#include <iterator>

namespace vorlan {

std::string RangeText(std::string_view first, std::string_view last) {
    std::string text(first);
    text.append(RangeGap, ' ');
    text += last;
    return text;
}

std::string RangeLine(std::string_view rangeText) { return "=" + std::string(rangeText); }

bool IsRangeLine(std::string_view line) { return !line.empty() && line.front() == '='; }

std::string RangeTextOfLine(std::string_view line) {
    if (IsRangeLine(line)) line.remove_prefix(1);
    return TrimBlanks(line.substr(0, RangeTextLimit));
}

namespace {
// One line of the file as the list takes it: without the CR of a CR LF, trimmed.
std::string ListLine(std::string_view raw) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    return TrimBlanks(raw);
}
} // namespace

std::string ReadListLine(std::istream& in) {
    std::string line;
    try {
        if (!std::getline(in, line)) return {};
    } catch (...) {
        return {};
    }
    return ListLine(line);
}

ListFileLines ParseListFile(std::istream& in) {
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (...) {
        // A read error ends the text, as the end of the file would.
    }
    return ParseListText(text);
}

ListFileLines ParseListText(std::string_view text) {
    ListFileLines file;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const size_t next = end == text.size() ? end : end + 1;
        std::string line = ListLine(text.substr(start, end - start));
        if (line.empty()) {
            file.tail = text.substr(next);
            break;
        }
        file.lines.push_back(std::move(line));
        start = next;
    }
    return file;
}

std::string FormatListFile(const std::vector<std::string>& lines, std::string_view tail) {
    size_t size = tail.size() + 3;
    for (const auto& line : lines) size += line.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    out += " \r\n";
    out += tail;
    return out;
}

std::vector<std::string> MonitorEntries(const ListFileLines& file) {
    std::vector<std::string> entries;
    for (const auto& line : file.lines)
        if (!IsRangeLine(line)) entries.push_back(line);
    SortAddressList(entries);
    return entries;
}

std::vector<std::string> ScannerRanges(const ListFileLines& file) {
    std::vector<std::string> ranges;
    for (const auto& line : file.lines)
        if (IsRangeLine(line)) ranges.push_back(RangeTextOfLine(line));
    SortAddressList(ranges);
    return ranges;
}

bool IsStorableEntry(std::string_view entry) { return entry.find_first_of("\r\n") == std::string_view::npos; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return true;
}

bool ListHoldsIgnoringCase(const std::vector<std::string>& shown, std::string_view entry) {
    for (const auto& s : shown)
        if (EqualIgnoringCase(s, entry)) return true;
    return false;
}

bool ListHoldsExactly(const std::vector<std::string>& shown, std::string_view entry) {
    for (const auto& s : shown)
        if (s == entry) return true;
    return false;
}

std::vector<std::string> LinesAfterAddMonitor(const ListFileLines& file, std::string_view entry) {
    std::vector<std::string> lines{std::string(entry)};
    lines.insert(lines.end(), file.lines.begin(), file.lines.end());
    return lines;
}

namespace {
std::vector<std::string> AllBut(const ListFileLines& file, std::string_view gone) {
    std::vector<std::string> lines;
    for (const auto& line : file.lines)
        if (line != gone) lines.push_back(line);
    return lines;
}
} // namespace

std::vector<std::string> LinesAfterDeleteMonitor(const ListFileLines& file, std::string_view entry) {
    return AllBut(file, entry);
}

std::vector<std::string> LinesAfterAppendPinged(const ListFileLines& file, std::string_view entry) {
    std::vector<std::string> lines = MonitorEntries(file);
    // Already in the file (another copy of the program added it after this window's
    // list was loaded): keep that line rather than doubling it.
    if (!ListHoldsExactly(lines, entry)) lines.emplace_back(entry);
    for (const auto& line : file.lines)
        if (IsRangeLine(line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> LinesAfterAddRange(const ListFileLines& file, std::string_view rangeText) {
    std::vector<std::string> lines{RangeLine(rangeText)};
    lines.insert(lines.end(), file.lines.begin(), file.lines.end());
    return lines;
}

std::vector<std::string> LinesAfterDeleteRange(const ListFileLines& file, std::string_view rangeText) {
    return AllBut(file, RangeLine(rangeText));
}

} // namespace vorlan
