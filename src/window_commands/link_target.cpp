#include "window_commands/link_target.hpp"

#ifndef VORLAN_LINK_ADDRESS
#error "VORLAN_LINK_ADDRESS is set by the build (src/window_commands/CMakeLists.txt)"
#endif

namespace vorlan {

// ScrambleText("Open the Vorlan user guide").
std::string_view StoredLinkCaption() {
    return "\x64\x66\x6a\x71\x62\x26\x75\x6d\x7a\x7f\x2b\x62\x6c\x62\x7d\x7f\x47\x32\x76\x7c\x61\x36\x79\x7d\x69\x55";
}

std::string_view LinkAddress() { return VORLAN_LINK_ADDRESS; }

} // namespace vorlan
