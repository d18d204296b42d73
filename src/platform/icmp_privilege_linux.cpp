// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up step of icmp_privilege.hpp, in raw system calls: it runs before the
// C library, the C++ runtime and the sanitizer runtimes have run their own
// initialisers, so it calls none of their functions but the syscall() wrapper.
#include "platform/icmp_privilege.hpp"

#include <linux/capability.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace vorlan {
namespace {

// What the start-up step did, and the raw socket it kept until an engine takes it:
// the step runs once, before main, for the whole process.
StartupPrivilege StartState;
std::atomic<int> KeptSocket{-1};
std::atomic<int> KeptSocket6{-1};

// A filter that passes nothing: the kept socket queues no packet until an engine
// attaches its own.
void PassNothing(int fd) {
    sock_filter drop[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
    sock_fprog program{1, drop};
    (void)syscall(SYS_setsockopt, fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

[[noreturn]] void EndPrivileged() {
    static const char line[] = "vorlan: cannot drop the process's capabilities; not running with them\n";
    (void)syscall(SYS_write, 2, line, sizeof line - 1);
    syscall(SYS_exit_group, 126);
    __builtin_unreachable();
}

// Ambient capabilities first (EINVAL on kernels without them), then every other
// set; lowering them needs no privilege. Ends the process where that fails.
void DropEveryCapability() {
    (void)syscall(SYS_prctl, PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capset, &header, none) != 0) EndPrivileged();
    __user_cap_data_struct now[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, now) != 0) EndPrivileged();
    for (const auto& set : now)
        if (set.effective || set.permitted || set.inheritable) EndPrivileged();
}

// Where the family's ping socket cannot be opened, opens its raw socket and keeps
// it in `kept`; whether the ping socket opened.
bool KeepRawSocketUnlessPing(int family, int protocol, int* rawSocket, std::atomic<int>& kept) {
    const long ping = syscall(SYS_socket, family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (ping >= 0) {
        (void)syscall(SYS_close, ping);
        return true;
    }
    const long raw = syscall(SYS_socket, family, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (raw >= 0) {
        PassNothing(int(raw));
        *rawSocket = int(raw);
        kept.store(int(raw));
    }
    return false;
}

void GiveBack(UniqueFd socket, std::atomic<int>& kept) {
    if (!socket) return;
    PassNothing(socket.get());
    const int fd = socket.release();
    int expected = -1;
    if (!kept.compare_exchange_strong(expected, fd)) ::close(fd);
}

} // namespace

void KeepRawSocketAndDropCapabilities(bool keepIcmpv6) {
    StartState.pingSocketsAllowed = KeepRawSocketUnlessPing(AF_INET, IPPROTO_ICMP, &StartState.rawSocket, KeptSocket);
    if (keepIcmpv6)
        StartState.ping6SocketsAllowed =
            KeepRawSocketUnlessPing(AF_INET6, IPPROTO_ICMPV6, &StartState.rawSocket6, KeptSocket6);
    DropEveryCapability();
}

void DropCapabilitiesUnlessRoot() {
    // getresuid, not getuid: the C library's wrappers may not be ready yet.
    unsigned int real = 0, effective = 0, saved = 0;
    if (syscall(SYS_getresuid, &real, &effective, &saved) != 0) EndPrivileged();
    if (real == 0 && effective == 0 && saved == 0) return;
    DropEveryCapability();
}

const StartupPrivilege& StartupPrivilegeState() { return StartState; }

UniqueFd TakeKeptRawSocket() { return UniqueFd(KeptSocket.exchange(-1)); }

void ReturnKeptRawSocket(UniqueFd socket) { GiveBack(std::move(socket), KeptSocket); }

UniqueFd TakeKeptRawSocket6() { return UniqueFd(KeptSocket6.exchange(-1)); }

void ReturnKeptRawSocket6(UniqueFd socket) { GiveBack(std::move(socket), KeptSocket6); }

} // namespace vorlan
