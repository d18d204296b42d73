#include "monitor/reply_pager.hpp"

namespace vorlan {

ReplyPager::EchoStep ReplyPager::echoLine() {
    EchoStep step;
    const int32_t c = drawnLineCount++;
    step.moveUp = extraRows + VisibleLines < c - pageNumber * PageLines + PageLines + 1;
    if (drawnLineCount > pageNumber * PageLines) {
        step.newPage = true;
        ++pageNumber;
        extraRows = 3;
    }
    return step;
}

ReplyPager::MultiSizeStep ReplyPager::multiSizeLines() {
    MultiSizeStep step;
    ++drawnLineCount;
    step.moveUpForBlank = extraRows + VisibleLines < drawnLineCount - pageNumber * PageLines + PageLines;
    const int32_t c = drawnLineCount++;
    step.moveUpForHeader = extraRows + VisibleLines < c - pageNumber * PageLines + PageLines + 1;
    return step;
}

} // namespace vorlan
