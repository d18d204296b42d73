// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into the desktop program only: puts DropCapabilitiesUnlessRoot
// (icmp_privilege.hpp) into its pre-initialisation array, which the dynamic loader
// runs before the initialiser of any shared library (Qt's included) and before main.
#include "platform/icmp_privilege.hpp"

namespace {

void RunFirst(int, char**, char**) { vorlan::DropCapabilitiesUnlessRoot(); }

[[gnu::section(".preinit_array"), gnu::used]] void (*const PreInitEntry)(int, char**, char**) = RunFirst;

} // namespace
