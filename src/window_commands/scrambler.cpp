#include "window_commands/scrambler.hpp"

namespace vorlan {

namespace {

char Combined(char byte, size_t position) {
    return static_cast<char>(static_cast<unsigned char>(byte) ^ static_cast<unsigned char>(position & 0xFF));
}

} // namespace

std::string ScrambleText(std::string_view text) {
    std::string scrambled(text.rbegin(), text.rend());
    for (size_t p = 1; p <= scrambled.size(); ++p) scrambled[p - 1] = Combined(scrambled[p - 1], p);
    return scrambled;
}

// Position p of the scrambled text combined with p gives the byte that the
// reversal put there; reversing again restores the order.
std::string UnscrambleText(std::string_view text) {
    std::string plain(text.size(), '\0');
    for (size_t p = 1; p <= text.size(); ++p) plain[text.size() - p] = Combined(text[p - 1], p);
    return plain;
}

} // namespace vorlan
