// The console's children are never waited for: a command goes on after a stop and
// the window does not wait for its end; nor is the monitor's second copy of the
// program. Each one is reaped here when it ends, so that none is ever left as a
// zombie.
#pragma once

#include "console/piped_child.hpp"

namespace vorlan {

// Reaps `child` once it has ended, from the event loop (a notifier on its pidfd, or
// a poll every 100 ms where the kernel has no pidfd). Needs the application
// object, which owns the watch; children still running when it goes are left to
// the system, which reaps them when this process ends.
void ReapWhenEnded(StartedChild child);

// How many children handed to ReapWhenEnded have not been reaped yet.
int UnreapedChildren();

} // namespace vorlan
