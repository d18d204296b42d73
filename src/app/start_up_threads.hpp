// The threads the desktop program needs besides its window thread, made sure of
// before the application object exists, while the program can still tell the
// user and end instead of waiting for good on a thread that never started.
#pragma once

namespace vorlan {

// Gives Qt's global thread pool its one thread, which never expires (Qt converts
// and scales large pictures in pieces on that pool and waits for every piece:
// with no second thread ever started, no later thread start can fail), then
// checks that the threads Qt starts for itself at start-up can run too. Call
// once from main, before QApplication, with no other thread running. Returns 0,
// or the errno of the thread start that failed.
int StartUpThreads();

} // namespace vorlan
