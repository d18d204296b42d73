#include "scanner/scan_repeat.hpp"

#include "text/fields.hpp"

#include <algorithm>

namespace vorlan {

std::string ScanRepeatText(int seconds) {
    if (seconds <= 0) return "Off";
    const bool hours = seconds % 3600 == 0;
    const int count = hours ? seconds / 3600 : seconds / 60;
    return std::to_string(count) + (hours ? " hour" : " minute") + (count == 1 ? "" : "s");
}

int ScanRepeatOf(std::string_view setting) {
    for (std::string line : SplitText(setting, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = TrimBlanks(line);
        if (!line.starts_with("repeat=")) continue;
        const std::string value = TrimBlanks(line.substr(7));
        for (int choice : ScanRepeatChoices)
            if (value == std::to_string(choice)) return choice;
        return 0;
    }
    return 0;
}

std::string ScanRepeatSetting(int seconds) {
    const bool offered =
        std::find(ScanRepeatChoices.begin(), ScanRepeatChoices.end(), seconds) != ScanRepeatChoices.end();
    return "repeat=" + std::to_string(offered ? seconds : 0) + "\n";
}

} // namespace vorlan
