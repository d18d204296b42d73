// Fuzz target: the scan worker's reading of its command line and the reports it
// builds from it (worker/command_line.hpp).
// Input: the command-line text.
#include "fuzz_input.hpp"

#include "worker/command_line.hpp"

#include <algorithm>
#include <cmath>

using namespace vorlan;
using namespace vorlan::worker;

namespace {

std::string Join(const std::vector<std::string>& fields) {
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) text += (i ? "," : "") + fields[i];
    return text;
}

void CheckHandle(const std::string& field) {
    const auto handle = ParseHandle(field);
    if (!handle) return;
    // Only blanks and decimal digits, and the digits are the number's.
    const size_t begin = field.find_first_not_of(' ');
    const size_t end = field.find_last_not_of(' ') + 1;
    const std::string digits = field.substr(begin, end - begin);
    FUZZ_CHECK(std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }));
    const size_t significant = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    FUZZ_CHECK(digits.substr(significant) == std::to_string(*handle));
}

void CheckNumber(const std::string& field) {
    const double value = LeadingNumberAfterBlanks(field);
    FUZZ_CHECK(!std::isnan(value));
    const uint64_t rounds = PauseRoundCount(field);
    FUZZ_CHECK(rounds <= 1000000000u);
    FUZZ_CHECK((rounds == 0) == (value < 0));
}

void CheckFollowOn(const std::vector<std::string>& fields, int slot) {
    const std::vector<std::string> next = SplitFields(FollowOnArguments(fields, slot));
    FUZZ_CHECK(next.size() == 8);
    FUZZ_CHECK(next[0] == fields[0]);
    // The slots after this one move up, in order; the rest are empty.
    int moved = 0;
    for (int from = slot + 1; from < 3; ++from, ++moved) {
        FUZZ_CHECK(next[size_t(1 + 2 * moved)] == fields[size_t(1 + 2 * from)]);
        FUZZ_CHECK(next[size_t(2 + 2 * moved)] == fields[size_t(2 + 2 * from)]);
        FUZZ_CHECK(SlotPresent(next, moved) == SlotPresent(fields, from));
    }
    for (; moved < 3; ++moved) {
        FUZZ_CHECK(next[size_t(1 + 2 * moved)].empty() && next[size_t(2 + 2 * moved)].empty());
        FUZZ_CHECK(!SlotPresent(next, moved));
    }
    FUZZ_CHECK(PauseRoundCount(next[7]) == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ExactBytes input(data, size);
    const std::string_view text = input.text();

    const std::vector<std::string> fields = SplitFields(text);
    FUZZ_CHECK(fields.size() == size_t(std::count(text.begin(), text.end(), ',')) + 1);
    FUZZ_CHECK(Join(fields) == text);

    CheckHandle(fields[0]);
    for (const auto& field : fields) CheckNumber(field);
    FUZZ_CHECK(NameOnlyMode(fields) == (fields.size() > 1 && fields[1] == "0"));
    for (int slot = 0; slot < 3; ++slot) (void)SlotPresent(fields, slot);

    if (fields.size() >= 8) {
        CheckFollowOn(fields, 0);
        CheckFollowOn(fields, 1);
        FUZZ_CHECK(DeadReport(fields[2]) == fields[2] + ",Dead");
        const std::string answer = AnswerReport(fields[2], fields[3], 64, fields[5], fields[6]);
        FUZZ_CHECK(SplitFields(answer).size() == 5);
        const std::string cut = CutReport(answer);
        FUZZ_CHECK(cut.size() <= 254 && answer.starts_with(cut));
    }
    return 0;
}
