// Fuzz target: what the console does with a command's output bytes and with a
// typed command line: Utf8Carry over pieces, and SplitCommandWords with the plan of
// what the words start.
// Input: one byte n (taken mod 16), n piece lengths (one byte each, used in turn;
// 0 is an empty piece; all 0: the bytes in one piece), then the bytes: split into those pieces for Utf8Carry, and
// read whole as a command line.
#include "fuzz_input.hpp"

#include "console/command_words.hpp"
#include "console/console_commands.hpp"
#include "console/utf8_carry.hpp"

#include <vector>

using namespace vorlan;

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t ValidSequence(std::string_view s, size_t at) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    size_t length = c < 0x80                 ? 1
                    : c >= 0xC2 && c <= 0xDF ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    if (length == 0 || at + length > s.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 0;
    return length;
}

bool IsWholeCharacters(std::string_view s) {
    for (size_t at = 0; at < s.size();) {
        const size_t length = ValidSequence(s, at);
        if (!length) return false;
        at += length;
    }
    return true;
}

void CheckCarry(std::string_view bytes, const std::vector<size_t>& lengths) {
    Utf8Carry carry;
    std::string taken;
    size_t consumed = 0, turn = 0;
    const bool valid = IsWholeCharacters(bytes);
    while (consumed < bytes.size()) {
        const size_t length = lengths.empty() ? bytes.size() : lengths[turn++ % lengths.size()];
        const fuzz::ExactBytes piece(bytes.substr(consumed, length));
        consumed += piece.size();
        const std::string out = carry.take(piece.text());
        // Valid output is never cut inside a character.
        if (valid) FUZZ_CHECK(IsWholeCharacters(out));
        taken += out;
        // Nothing is lost or reordered, and at most one unfinished character is held.
        FUZZ_CHECK(std::string_view(bytes).substr(0, taken.size()) == taken);
        FUZZ_CHECK(consumed - taken.size() <= 3);
        if (lengths.empty()) break;
    }
    taken += carry.finish();
    FUZZ_CHECK(taken == bytes.substr(0, consumed));
    FUZZ_CHECK(carry.finish().empty());
}

// Each word in single quotes, a quote inside as '\''.
std::string Quoted(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) {
        line += " '";
        for (char c : w) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += "'";
    }
    return line;
}

void CheckWords(std::string_view line) {
    const std::vector<std::string> words = SplitCommandWords(line);
    // Quoting the words again gives them back, whatever they hold.
    FUZZ_CHECK(SplitCommandWords(Quoted(words)) == words);
    const ProgramFinder everywhere = [](const std::string& name, bool) { return "/usr/bin/" + name; };
    const ProgramFinder nowhere = [](const std::string&, bool) { return std::string(); };
    const CommandPlan found = PlanCommand(words, everywhere);
    FUZZ_CHECK(found.path.empty() == (words.empty() || words[0].empty()));
    if (!found.path.empty()) FUZZ_CHECK(found.argv == words);
    const CommandPlan standIn = PlanCommand(words, nowhere);
    FUZZ_CHECK(standIn.path.empty() && standIn.argv.empty());
    for (const StandIn& s : StandIns) {
        const std::vector<std::string> argv = StandInArguments(s.program, words);
        FUZZ_CHECK(!argv.empty() && argv[0] == s.program);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    const size_t count = in.byte() % 16;
    std::vector<size_t> lengths;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += lengths.emplace_back(in.byte());
    if (total == 0) lengths.clear(); // empty pieces alone would never get through the bytes
    const fuzz::ExactBytes rest(in.rest());
    CheckCarry(rest.text(), lengths);
    CheckWords(rest.text());
    return 0;
}
