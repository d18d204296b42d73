// Takes CAP_NET_RAW out of this test process's effective, permitted and inheritable
// sets and leaves the bounding set alone: the process then opens no raw socket, as
// a normal user's desktop program, while a program it starts as root (the echo
// helper) gains the capability back at its start, as an installed helper gains it
// from its file.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorlan::testing {

inline bool DropOwnNetRaw() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, sets) != 0) return false;
    auto& word = sets[CAP_TO_INDEX(CAP_NET_RAW)];
    word.effective &= ~CAP_TO_MASK(CAP_NET_RAW);
    word.permitted &= ~CAP_TO_MASK(CAP_NET_RAW);
    word.inheritable &= ~CAP_TO_MASK(CAP_NET_RAW);
    return syscall(SYS_capset, &header, sets) == 0;
}

} // namespace vorlan::testing
