// Plain text helpers for typed text, list-file lines, command lines and messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// Leading and trailing blanks removed (blanks only, as typed-text trimming does).
std::string TrimBlanks(std::string_view text);

// The text split at every separator: n separators give n + 1 fields, empty ones kept.
std::vector<std::string> SplitText(std::string_view text, char separator);

// The value of a hexadecimal digit (either case), or -1.
int HexDigitValue(char c);

// 16777216 as "16,777,216".
std::string GroupedDecimal(uint64_t value);

} // namespace vorlan
