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

// Yields up to `times` times in a row, and ends early once a yield delivered no
// event: nothing was waiting then, nor posted meanwhile, so each further yield
// would only look again. What arrives later runs at the next yield or wait. For a
// pause that comes again and again (each piece of a command's output), where a
// yield that finds nothing still costs microseconds.
void YieldWhileBusy(int times);

} // namespace vorlan
