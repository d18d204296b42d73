// The few values that the whole program shares; everything else belongs to its
// window or its record.
#pragma once

#include <string>

namespace vorlan {

struct ProgramState {
    std::string messageMode;     // "Scan" or "Ping" after the last start of either
    std::string monitorHostText; // host name shown on the monitor's statistics panel
    std::string pendingAddress;  // entry handed from a dialog or start command to the list file
    int scanPause = 10;          // ms between worker starts
    int threadRate = 350;
    std::string workerPath;   // where the worker program file was put
    bool consoleStop = false; // the console panel asks the runner to stop reading
};

// The program's one instance.
ProgramState& Program();

} // namespace vorlan
