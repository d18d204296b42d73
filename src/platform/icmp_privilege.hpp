// SPDX-License-Identifier: GPL-3.0-or-later
// The one privileged step of each capable program. A package gives the echo
// helper, the scan worker and vorlan-scan the file capability cap_net_raw, so that
// they can ping where the ping group range is closed. Before any library
// initialiser or any look-up runs (icmp_privilege_startup_linux.cpp puts the call
// into each of those programs' pre-initialisation array), the process opens the
// raw ICMP socket it will need, keeps it for the echo engine, and drops every
// capability for good. The kept socket is the only thing the capability ever
// bought. The desktop program, which loads code that the user's environment
// chooses (Qt's plugins), keeps no socket: its step only drops what a file
// capability gave it (capability_drop_startup_linux.cpp), and it pings through
// the echo helper (echo_helper.hpp).
#pragma once

#include "platform/unique_fd.hpp"

namespace vorlan {

// What the start-up step did.
struct StartupPrivilege {
    bool pingSocketsAllowed = false; // a ping socket opened: no raw socket was needed
    int rawSocket = -1;              // the raw ICMP socket kept for the engine, or -1
    // With keepIcmpv6 (vorlan-scan's step): the same for ICMPv6, whose ping sockets
    // the same group range governs.
    bool ping6SocketsAllowed = false;
    int rawSocket6 = -1;
};

// Where ping sockets are closed, opens a raw ICMP socket (close-on-exec) while the
// process still holds CAP_NET_RAW and keeps it; then clears the ambient, inheritable,
// permitted and effective capability sets. The bounding set stays, so that a
// program started later (the scan worker, a second copy) still gains its own file
// capability. Uses raw system calls only: it runs before the C library's and the
// sanitizers' initialisers. A process whose capabilities cannot be dropped is ended
// with exit status 126 and a line on standard error rather than run privileged.
// keepIcmpv6 also keeps a raw ICMPv6 socket where ICMPv6 ping sockets are closed
// (vorlan-scan, for the all-nodes echo and --ping over IPv6).
void KeepRawSocketAndDropCapabilities(bool keepIcmpv6 = false);

// The desktop program's start-up step: clears the same sets as the step above,
// without opening any socket, unless every user id of the process is root's (root
// gains its capabilities back at any start, and owns the files a plugin comes
// from). A capability that a file gave the program, as an older package did, then
// never reaches Qt's code. Raw system calls only; ends the process with exit
// status 126 when the drop fails.
void DropCapabilitiesUnlessRoot();

// The outcome of the start-up step; all defaults in a program that did not run it
// (the tests).
const StartupPrivilege& StartupPrivilegeState();

// The kept raw socket, handed to one echo engine at a time: the first that asks
// gets it (an empty UniqueFd for the others and when none was kept), and gives it
// back when it goes.
UniqueFd TakeKeptRawSocket();
void ReturnKeptRawSocket(UniqueFd socket);
// The kept raw ICMPv6 socket, the same way.
UniqueFd TakeKeptRawSocket6();
void ReturnKeptRawSocket6(UniqueFd socket);

} // namespace vorlan
