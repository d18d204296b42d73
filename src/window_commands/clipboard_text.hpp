// The clipboard text of a whole address or range list.
#pragma once

#include <string>
#include <vector>

namespace vorlan {

// CR LF before each entry, in list order: the text begins with a line break and
// has none at its end; no entry gives the empty text.
std::string ListClipboardText(const std::vector<std::string>& entries);

} // namespace vorlan
