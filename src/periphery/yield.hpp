// A yield lets the window system deliver the events that are waiting, once; long
// commands pause with a fixed number of yields so that the window stays responsive.
#pragma once

namespace vorlan {

// Yields `times` times in a row. Commands, timer ticks and messages may run inside.
void Yield(int times);

} // namespace vorlan
