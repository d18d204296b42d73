// Ping log filter and formats.
#include "monitor/ping_log.hpp"

namespace vorlan {

bool IsTimeoutRecord(std::string_view record) { return record.find("timed  out") != std::string_view::npos; }

bool LogAccepts(LogMode mode, std::string_view record) {
    switch (mode) {
    case LogMode::All: return true;
    case LogMode::SuccessesOnly: return !IsTimeoutRecord(record);
    case LogMode::TimeoutsOnly: return IsTimeoutRecord(record);
    case LogMode::None: break;
    }
    return false;
}

std::string LogRecordText(std::string_view replyLine) {
    size_t first = replyLine.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(replyLine.substr(first));
}

std::string ProposedLogName(std::string_view addressField) {
    std::string name = "Ping_";
    for (char c : addressField) name += c == '.' ? '_' : c;
    return name;
}

std::vector<std::string> LogStopBlock(const std::vector<std::string>& summaryLines) {
    std::vector<std::string> block{std::string(LogDashedLine)};
    block.insert(block.end(), summaryLines.begin(), summaryLines.end());
    block.insert(block.end(), 3, " ");
    return block;
}

} // namespace vorlan
