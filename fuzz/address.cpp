// Fuzz target: the address checks of probe/address.hpp on typed text.
// Input: the text itself; its first 64 lines (split at LF) are also sorted as the
// entries of an address list.
#include "fuzz_input.hpp"

#include "probe/address.hpp"

#include <algorithm>
#include <vector>

using namespace vorlan;

namespace {

bool IsAddress(const std::string& checked) { return !checked.empty() && checked != HostNameMark; }

// The part of a normalised address up to and including its last dot.
std::string FirstThreeParts(const std::string& address) { return address.substr(0, address.rfind('.') + 1); }

void CheckOneText(std::string_view text) {
    const std::string checked = CheckAddress(text);
    const std::string strict = CheckStrictAddress(text);
    if (IsAddress(checked)) {
        // The output is normalised: checking it again changes nothing, and it has
        // the four parts the strict check wants.
        FUZZ_CHECK(CheckAddress(checked) == checked);
        FUZZ_CHECK(CheckStrictAddress(checked) == checked);
        FUZZ_CHECK(checked.size() >= 7 && checked.size() <= 15);

        const std::string base = NetworkBaseAddress(checked);
        FUZZ_CHECK(base == FirstThreeParts(checked) + "0");
        FUZZ_CHECK(CheckStrictAddress(base) == base);
        const std::string broadcast = BroadcastAddress(base);
        FUZZ_CHECK(broadcast == FirstThreeParts(checked) + "255");
        FUZZ_CHECK(CheckStrictAddress(broadcast) == broadcast);
    }
    // What passes the strict check passes the other with the same result.
    FUZZ_CHECK(strict.empty() || strict == checked);

    const std::string base = NetworkBaseAddress(text);
    FUZZ_CHECK(base.empty() || (base.size() <= text.size() + 1 && base.back() == '0'));
    const std::string broadcast = BroadcastAddress(text);
    FUZZ_CHECK(text.empty() ? broadcast.empty() : broadcast.size() == text.size() + 2);

    const std::string padded = PadOctet(text);
    FUZZ_CHECK(padded.size() >= text.size() && padded.size() <= text.size() + 2);
    FUZZ_CHECK(std::string_view(padded).ends_with(text));
    (void)AddressOrderKey(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ExactBytes input(data, size);
    const std::string_view text = input.text();
    CheckOneText(text);

    std::vector<std::string> entries;
    for (size_t start = 0; start <= text.size() && entries.size() < 64;) {
        size_t end = std::min(text.find('\n', start), text.size());
        const fuzz::ExactBytes line(text.substr(start, end - start));
        if (entries.size() < 8) CheckOneText(line.text());
        entries.emplace_back(line.text());
        start = end + 1;
    }
    const std::vector<std::string> given = entries;
    SortAddressList(entries);
    FUZZ_CHECK(std::is_permutation(entries.begin(), entries.end(), given.begin(), given.end()));
    for (size_t i = 1; i < entries.size(); ++i)
        FUZZ_CHECK(AddressOrderKey(entries[i - 1]) <= AddressOrderKey(entries[i]));
    return 0;
}
