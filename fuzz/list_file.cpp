// Fuzz target: the address list file of addressbook/address_list.hpp: the file's
// text read with ParseListText, every change planned on what it read, and the
// planned lines written with FormatListFile and read back.
// Input: entry length byte, the entry (a typed address or a range text), then the
// file's bytes.
#include "fuzz_input.hpp"

#include "addressbook/address_list.hpp"

#include <algorithm>
#include <vector>

using namespace vorlan;

namespace {

using Lines = std::vector<std::string>;

bool Trimmed(std::string_view text) { return text.empty() || (text.front() != ' ' && text.back() != ' '); }

// What reading the file back yields for lines that a change wrote.
Lines ReadBack(const Lines& lines) {
    const std::string bytes = FormatListFile(lines);
    FUZZ_CHECK(std::string_view(bytes).ends_with(" \r\n"));
    return ParseListText(bytes).lines;
}

bool SameLinesInAnyOrder(Lines a, Lines b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const size_t entryLength = in.byte();
    const fuzz::ExactBytes entryBytes(in.run(entryLength));
    const fuzz::ExactBytes fileBytes(in.rest());
    const std::string_view entry = entryBytes.text();

    const ListFileLines file = ParseListText(fileBytes.text());
    for (const auto& line : file.lines) {
        FUZZ_CHECK(!line.empty() && Trimmed(line));
        FUZZ_CHECK(line.find('\n') == std::string::npos);
    }
    // What was read is written back unchanged.
    FUZZ_CHECK(ReadBack(file.lines) == file.lines);

    const Lines& lines = file.lines;
    const std::string entryText(entry);
    const std::string rangeLine = "=" + entryText;

    const Lines added = LinesAfterAddMonitor(file, entry);
    FUZZ_CHECK(added.size() == lines.size() + 1 && added.front() == entry);
    FUZZ_CHECK(std::equal(lines.begin(), lines.end(), added.begin() + 1));

    const Lines deleted = LinesAfterDeleteMonitor(file, entry);
    FUZZ_CHECK(std::find(deleted.begin(), deleted.end(), entry) == deleted.end());
    FUZZ_CHECK(deleted.size() + size_t(std::count(lines.begin(), lines.end(), entry)) == lines.size());

    const Lines pinged = LinesAfterAppendPinged(file, entry);
    Lines withEntry = lines;
    withEntry.push_back(entryText);
    FUZZ_CHECK(SameLinesInAnyOrder(pinged, lines) || SameLinesInAnyOrder(pinged, withEntry));
    FUZZ_CHECK(std::find(pinged.begin(), pinged.end(), entry) != pinged.end());

    const Lines rangeAdded = LinesAfterAddRange(file, entry);
    FUZZ_CHECK(rangeAdded.size() == lines.size() + 1 && rangeAdded.front() == rangeLine);
    FUZZ_CHECK(std::equal(lines.begin(), lines.end(), rangeAdded.begin() + 1));

    const Lines rangeDeleted = LinesAfterDeleteRange(file, entry);
    FUZZ_CHECK(std::find(rangeDeleted.begin(), rangeDeleted.end(), rangeLine) == rangeDeleted.end());
    FUZZ_CHECK(rangeDeleted.size() + size_t(std::count(lines.begin(), lines.end(), rangeLine)) == lines.size());

    // An entry that can stand on a line of its own (the windows store only such
    // entries) is read back as written, whatever the file held before.
    const bool storable = !entry.empty() && Trimmed(entry) && entry.find_first_of("\r\n") == std::string_view::npos;
    if (storable)
        for (const Lines* written : {&added, &deleted, &pinged, &rangeAdded, &rangeDeleted})
            FUZZ_CHECK(ReadBack(*written) == *written);
    return 0;
}
