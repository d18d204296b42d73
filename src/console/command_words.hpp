// How a console command line becomes a program and its arguments. No shell runs
// in front of the command, so the line is split here, with the shell's quoting
// and nothing else of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// Splits `line` into words:
//   - blanks (space, tab, and the other ASCII white space) separate words;
//   - '...' keeps everything between the single quotes as it stands;
//   - "..." keeps everything between the double quotes, where \" and \\ stand for
//     " and \ and any other backslash is kept;
//   - outside quotes a backslash makes the next character an ordinary one;
//   - quoted and unquoted parts that touch form one word, and "" or '' alone is an
//     empty word;
//   - a quote left open runs to the end of the line, and a backslash at the very
//     end stands for itself.
// Nothing is expanded: $NAME, ~, *, ?, |, >, ; and & are ordinary characters, so
// "netstat | grep" hands "|" and "grep" to netstat as arguments.
std::vector<std::string> SplitCommandWords(std::string_view line);

} // namespace vorlan
