// The program's own reversible text scrambling, in which fixed texts such as the
// link label's caption are stored. Both functions work on the 8-bit codes of the
// text's bytes (UTF-8 on Linux), one position at a time.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// Reverses the text, then combines the byte at each position p (1-based) with p by
// exclusive or. "abc" gives the bytes 0x62, 0x60, 0x62. Positions beyond 255 use
// the low 8 bits of p, so longer texts stay reversible (no stored text is that long).
std::string ScrambleText(std::string_view text);

// The inverse: UnscrambleText(ScrambleText(t)) == t for every byte string t.
std::string UnscrambleText(std::string_view text);

} // namespace vorlan
