// Ill-formed UTF-8 replaced, well-formed UTF-8 kept byte for byte.
#include "text/utf8.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

TEST(ValidUtf8, Table) {
    const std::string R(ReplacementCharacter);
    const struct {
        const char* name;
        std::string text, expected;
    } rows[] = {
        {"empty", "", ""},
        {"ASCII", "host-1.lan", "host-1.lan"},
        {"two-byte character", "b\xC3\xBCro-pc", "b\xC3\xBCro-pc"},
        {"three-byte characters", "\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC"},
        {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"highest character U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"control characters are well-formed", "a\r\n\x01\x7F", "a\r\n\x01\x7F"},
        {"a Latin-1 byte in a name", "b\xFCro-pc", "b" + R + "ro-pc"},
        {"a lone continuation byte", "a\x80z", "a" + R + "z"},
        {"bytes that start nothing", "\xFE\xFF", R + R},
        {"overlong two-byte form", "\xC0\xAF", R + R},
        {"overlong three-byte form", "\xE0\x80\xAF", R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"character cut short at the end", "ab\xE6\x9D", "ab" + R},
        {"character cut short inside",
         "\xF0\x9F\x98"
         "A\xE6"
         "B",
         R + "A" + R + "B"},
        {"ill-formed then well-formed", "\xFF\xC3\xBC", R + "\xC3\xBC"},
    };
    for (const auto& row : rows) EXPECT_EQ(ValidUtf8(row.text), row.expected) << row.name;
}
