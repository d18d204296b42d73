// The ping log's record filter, the proposed file name and the block that ends a
// run in the log. Pure functions; the file is ping_log_file.hpp, the menu
// ping_log_menu.hpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

enum class LogMode { None, All, TimeoutsOnly, SuccessesOnly };

// A record holding "timed  out" (two blanks, exact case); every other record,
// failures of other kinds included, counts as a success record.
bool IsTimeoutRecord(std::string_view record);
bool LogAccepts(LogMode mode, std::string_view record);

// The reply line without its leading blanks; trailing blanks stay.
std::string LogRecordText(std::string_view replyLine);

// "Ping_" + the address field with every "." made "_".
std::string ProposedLogName(std::string_view addressField);

inline constexpr std::string_view LogDashedLine = "--------------------------------------------------------------";

// The dashed line, the given summary lines, then three lines " ".
std::vector<std::string> LogStopBlock(const std::vector<std::string>& summaryLines);

} // namespace vorlan
