// Fuzz target: the IEEE registry files of hardware_vendors/ieee_csv.hpp read as CSV
// (ParseCsvRecords, ParseIeeeCsv), the records written back with every field quoted
// and read again, and the vendor list made of the assignments asked for an address.
// Input: a hardware address (6 bytes), then the file's bytes.
#include "fuzz_input.hpp"

#include "hardware_vendors/ieee_csv.hpp"
#include "hardware_vendors/vendor_list.hpp"

#include <algorithm>
#include <cstdio>

using namespace vorlan;

namespace {

std::string Quoted(const std::vector<CsvRecord>& records) {
    std::string text;
    for (const CsvRecord& record : records) {
        for (size_t f = 0; f < record.fields.size(); ++f) {
            if (f) text += ',';
            text += '"';
            for (char c : record.fields[f]) text += c == '"' ? std::string("\"\"") : std::string(1, c);
            text += '"';
        }
        text += "\r\n";
    }
    return text;
}

bool OneTrimmedLine(const std::string& text) {
    return !text.empty() && text.front() != ' ' && text.back() != ' ' &&
           text.find_first_of("\r\n") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    uint64_t address = 0;
    for (int i = 0; i < 6; ++i) address = address << 8 | in.byte();
    const fuzz::ExactBytes fileBytes(in.rest());

    const std::vector<CsvRecord> records = ParseCsvRecords(fileBytes.text());
    for (size_t r = 0; r < records.size(); ++r) {
        FUZZ_CHECK(!records[r].fields.empty());
        FUZZ_CHECK(records[r].closed || r + 1 == records.size()); // only the last can be left open
    }
    // Every record, written back with each field quoted, reads back the same.
    const std::vector<CsvRecord> again = ParseCsvRecords(Quoted(records));
    FUZZ_CHECK(again.size() == records.size());
    for (size_t r = 0; r < records.size(); ++r) {
        FUZZ_CHECK(again[r].closed && again[r].fields == records[r].fields);
    }

    const IeeeCsv file = ParseIeeeCsv(fileBytes.text());
    // Each assignment and each bad row ends at a line end of its own, or at the end.
    const std::string_view whole = fileBytes.text();
    FUZZ_CHECK(file.assignments.size() + file.badRows <= size_t(std::count(whole.begin(), whole.end(), '\n')) + 1);
    // Read in two pieces, split anywhere, the file gives the same.
    {
        std::vector<IeeeAssignment> pieces;
        IeeeCsvReader reader([&pieces](IeeeAssignment&& a) { pieces.push_back(std::move(a)); });
        const size_t split = whole.empty() ? 0 : size_t(address % whole.size());
        reader.feed(whole.substr(0, split));
        reader.feed(whole.substr(split));
        reader.finish();
        FUZZ_CHECK(pieces.size() == file.assignments.size() && reader.badRows() == file.badRows);
        for (size_t i = 0; i < pieces.size(); ++i)
            FUZZ_CHECK(pieces[i].prefix == file.assignments[i].prefix &&
                       pieces[i].organization == file.assignments[i].organization);
    }
    VendorList list;
    list.add(file);
    list.setDate("2022-08-27");
    FUZZ_CHECK(list.size() <= file.assignments.size());
    for (const IeeeAssignment& a : file.assignments) {
        FUZZ_CHECK(a.bits == 24 || a.bits == 28 || a.bits == 36);
        FUZZ_CHECK(a.prefix < uint64_t(1) << a.bits);
        FUZZ_CHECK(OneTrimmedLine(a.organization));
        // The assignment's first address finds a vendor: its own or a longer one's.
        FUZZ_CHECK(list.organizationOf(a.prefix << (48 - a.bits)) != nullptr);
    }
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", unsigned(address >> 40 & 0xFF),
                  unsigned(address >> 32 & 0xFF), unsigned(address >> 24 & 0xFF), unsigned(address >> 16 & 0xFF),
                  unsigned(address >> 8 & 0xFF), unsigned(address & 0xFF));
    FUZZ_CHECK(HardwareAddress::FromText(text) == HardwareAddress::FromBits(address));
    const std::string label = VendorLabel(list, text);
    FUZZ_CHECK(OneTrimmedLine(label));
    return 0;
}
