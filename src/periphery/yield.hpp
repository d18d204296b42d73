// A yield lets the window system deliver the events that are waiting, once; long
// commands pause with a fixed number of yields so that the window stays responsive.
#pragma once

#include <functional>

namespace vorlan {

// Yields `times` times in a row. Commands, timer ticks and messages may run inside.
void Yield(int times);

// Blocks the window thread for `ms` milliseconds; nothing runs meanwhile.
void Sleep(int ms);

// The yields and pauses of the address book's and the ping log's commands, held as
// replaceable functions so that tests drive the commands without waiting.
struct Pauses {
    std::function<void(int times)> yield = Yield;
    std::function<void(int ms)> sleep = Sleep;
};

} // namespace vorlan
