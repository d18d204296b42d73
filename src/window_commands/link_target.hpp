// What the link label in the top strip of both windows shows and opens.
#pragma once

#include <string_view>

namespace vorlan {

// The label's caption as the program stores it: ScrambleText of the caption, which
// the windows unscramble each time they set it.
std::string_view StoredLinkCaption();

// The address the label and "Goto Our Website" open: the build setting
// VORLAN_LINK_ADDRESS, by default the user guide that `cmake --install` puts
// into the documentation folder.
std::string_view LinkAddress();

} // namespace vorlan
