// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into each program (never into a library or a test): puts the start-up step
// of icmp_privilege.hpp into the program's pre-initialisation array, which the
// dynamic loader runs before the initialiser of any shared library (Qt's included)
// and before main.
#include "platform/icmp_privilege.hpp"

namespace {

void RunFirst(int, char**, char**) { vorlan::KeepRawSocketAndDropCapabilities(); }

[[gnu::section(".preinit_array"), gnu::used]] void (*const PreInitEntry)(int, char**, char**) = RunFirst;

} // namespace
