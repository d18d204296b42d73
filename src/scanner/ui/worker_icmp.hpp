// Whether the scan workers can send echoes, told to the user once per run: a
// worker that can open no ICMP socket reports every address Dead, and nothing in
// its reports says why.
#pragma once

#include <string>

namespace vorlan {

// The text for the user the first time this run that workers started from
// `workerPath` would find no ICMP socket (neither a ping socket nor, by a file
// capability or root's, a raw one); empty otherwise, and every time after it.
// The remedy names the echo helper at echoHelperPath (the monitor's ICMP program)
// beside the worker; empty: where the helper is looked for beside this program.
std::string WorkerIcmpNoticeOnce(const std::string& workerPath, const std::string& echoHelperPath);

} // namespace vorlan
