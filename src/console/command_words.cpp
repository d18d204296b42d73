#include "console/command_words.hpp"

namespace vorlan {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

std::vector<std::string> SplitCommandWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false; // a word has begun, possibly still empty ("")
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (IsBlank(c)) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            ++i;
        } else if (c == '\'') {
            inWord = true;
            const size_t close = line.find('\'', i + 1);
            const size_t end = close == std::string_view::npos ? n : close;
            word.append(line.substr(i + 1, end - i - 1));
            i = end == n ? n : end + 1;
        } else if (c == '"') {
            inWord = true;
            ++i;
            while (i < n && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < n && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
                word += line[i++];
            }
            if (i < n) ++i; // the closing quote
        } else if (c == '\\') {
            inWord = true;
            word += i + 1 < n ? line[i + 1] : '\\';
            i += 2;
        } else {
            inWord = true;
            word += c;
            ++i;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

} // namespace vorlan
