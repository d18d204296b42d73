// Output arrives in pieces cut at byte counts, not at characters: a UTF-8
// character can straddle two reads. Holding back its first bytes until the rest
// arrives lets every piece be decoded on its own and never shows a broken one.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

class Utf8Carry {
public:
    // The bytes held from before followed by `piece`, up to the end of the last
    // character that is complete; the unfinished character at the end (at most three
    // bytes) is held for the next call. Bytes that can never form a character pass
    // on at once, for the decoder to replace.
    std::string take(std::string_view piece);
    // The bytes still held when the stream ends (an unfinished last character), and
    // nothing held afterwards.
    std::string finish();

private:
    std::string held_;
};

} // namespace vorlan
