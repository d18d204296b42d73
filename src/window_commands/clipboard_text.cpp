#include "window_commands/clipboard_text.hpp"

namespace vorlan {

std::string ListClipboardText(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) text += "\r\n" + entry;
    return text;
}

} // namespace vorlan
