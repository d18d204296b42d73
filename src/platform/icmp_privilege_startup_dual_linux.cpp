// SPDX-License-Identifier: GPL-3.0-or-later
// vorlan-scan's start-up step: as icmp_privilege_startup_linux.cpp, and it also
// keeps a raw ICMPv6 socket where ICMPv6 ping sockets are closed, for the
// all-nodes echo of a scan and --ping over IPv6.
#include "platform/icmp_privilege.hpp"

namespace {

void RunFirst(int, char**, char**) { vorlan::KeepRawSocketAndDropCapabilities(true); }

[[gnu::section(".preinit_array"), gnu::used]] void (*const PreInitEntry)(int, char**, char**) = RunFirst;

} // namespace
