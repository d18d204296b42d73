// The few values that the two windows share; everything else belongs to its
// window or its record. main owns the one object and hands it to the monitor
// window, which hands it to the scanner window; a window made without one (in
// tests) keeps its own.
#pragma once

#include <string>

namespace vorlan {

// Which window's work an arriving result message belongs to: none at start-up, then
// whichever of a ping run and a scan started last.
enum class MessageMode { None, Ping, Scan };

struct ProgramState {
    MessageMode messageMode = MessageMode::None;
    std::string monitorHostText; // host name shown on the monitor's statistics panel
    int scanPause = 10;          // ms between worker starts
    int threadRate = 350;
    std::string workerPath;    // the worker program file the scanner starts
    std::string workerProblem; // why no folder took the worker file; empty once it is on disk
    // The echo helper the monitor pings through where this process may open no
    // ICMP socket, or where the user is told to put one (EchoHelperPathFor).
    std::string echoHelperPath;
};

} // namespace vorlan
