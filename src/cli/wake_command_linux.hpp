// vorlan-scan --wake: a wake-on-LAN packet for each operand, a hardware address or
// an IPv4 address that the scan history knows the hardware address of.
#pragma once

#include "cli/wake_targets.hpp"

namespace vorlan::cli {

// Sends the packets (wake/wake_sender.hpp): for an address, on the interface
// whose subnet holds it; for a hardware address alone, on every interface that
// can broadcast. One line on standard output per packet sent, the rest on
// standard error. Returns the exit status: 0 all sent, 2 an address the history
// does not know (the others still sent), 4 the history unreadable or a send failed.
int RunWake(const std::vector<WakeTarget>& targets);

} // namespace vorlan::cli
