// Page and scroll bookkeeping of the reply list: when the drawing surface moves up
// by one line, and when a line begins a fresh 400-line page.
#pragma once

#include <cstdint>

namespace vorlan {

inline constexpr int LineTwips = 240;
inline constexpr int32_t PageLines = 400;
inline constexpr int VisibleLines = 23; // echo lines below the opening lines of page 1

struct ReplyPager {
    int32_t drawnLineCount = 0; // echo and multi-size lines since the run began
    int32_t pageNumber = 1;
    int16_t extraRows = 0; // 3 on later pages, which have no opening lines

    struct EchoStep {
        bool moveUp = false;  // move the surface up one line before printing
        bool newPage = false; // clear the surface, top back to 0, print at its top
    };
    EchoStep echoLine();

    struct MultiSizeStep {
        bool moveUpForBlank = false;
        bool moveUpForHeader = false;
    };
    // The blank line and the header line of a payload change; never a new page.
    MultiSizeStep multiSizeLines();

    // VScroll1's maximum.
    int32_t scrollMaximum() const { return drawnLineCount % PageLines; }
};

// VScroll1's position after Stop: the end of the list.
inline int32_t ScrollEndPosition(int32_t maximum) { return maximum < 24 ? 0 : maximum - 23; }

} // namespace vorlan
