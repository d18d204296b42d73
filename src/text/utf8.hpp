// UTF-8 made well-formed: texts that arrive from outside (a forged report, a name
// from a hosts file in another encoding) may hold bytes that are no UTF-8, which
// breaks the files they are written into.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// The text with each ill-formed sequence replaced by one U+FFFD: a byte that
// starts no character, and the longest start of a character that is cut short
// (overlong forms, surrogates and values beyond U+10FFFF count as ill-formed).
// Well-formed text comes back byte for byte.
std::string ValidUtf8(std::string_view text);

// The code point of the character that starts at `i` of well-formed UTF-8 (as
// ValidUtf8 gives it), and its length in bytes.
char32_t CodePointAt(std::string_view text, size_t i, size_t* length);

// A character that makes a terminal or a text view act instead of showing it:
// the C0 and C1 controls (U+009B alone starts an escape sequence) and DEL, and
// the bidirectional format controls, which reorder the text around them
// (U+202E shows "gpj.exe" as "exe.jpg").
bool ActingCharacter(char32_t c);

// The UTF-8 bytes of U+FFFD REPLACEMENT CHARACTER.
inline constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

} // namespace vorlan
