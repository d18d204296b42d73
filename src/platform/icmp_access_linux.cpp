// The started program's ICMP access, from the kernel's own rules (capabilities(7)).
#include "platform/icmp_access.hpp"

#include "platform/byte_order.hpp"

#include <linux/capability.h>
#include <linux/securebits.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vorlan {
namespace {

uint32_t LittleEndian32(std::string_view bytes, size_t at) {
    return ReadLe32(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

bool PermittedNetRaw() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, sets) != 0) return false;
    return (sets[CAP_TO_INDEX(CAP_NET_RAW)].permitted & CAP_TO_MASK(CAP_NET_RAW)) != 0;
}

} // namespace

bool FileCapabilityGivesNetRaw(std::string_view attribute) {
    if (attribute.size() < 4) return false;
    const uint32_t magic = LittleEndian32(attribute, 0);
    if (!(magic & VFS_CAP_FLAGS_EFFECTIVE)) return false;
    size_t size = 0;
    switch (magic & VFS_CAP_REVISION_MASK) {
    case VFS_CAP_REVISION_1: size = XATTR_CAPS_SZ_1; break;
    case VFS_CAP_REVISION_2: size = XATTR_CAPS_SZ_2; break;
    default: return false;
    }
    if (attribute.size() < size) return false;
    // After the magic word: (permitted, inheritable) pairs of 32-bit words, low word first.
    const size_t permitted = 4 + 8 * size_t(CAP_TO_INDEX(CAP_NET_RAW));
    return (LittleEndian32(attribute, permitted) & CAP_TO_MASK(CAP_NET_RAW)) != 0;
}

StartedIcmpFacts StartedProgramIcmpFacts(const std::string& path) {
    StartedIcmpFacts facts;
    // EACCES: no group of this process lies in net.ipv4.ping_group_range.
    const int ping = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (ping >= 0) {
        facts.pingSockets = true;
        ::close(ping);
    } else {
        facts.pingErrno = errno;
    }
    const int secure = ::prctl(PR_GET_SECUREBITS, 0, 0, 0, 0);
    facts.root = ::geteuid() == 0 && !(secure > 0 && (secure & SECBIT_NOROOT));
    char attribute[XATTR_CAPS_SZ_3];
    const ssize_t size = ::getxattr(path.c_str(), "security.capability", attribute, sizeof attribute);
    facts.fileCapability = size > 0 && FileCapabilityGivesNetRaw(std::string_view(attribute, size_t(size)));
    struct statvfs fs {};
    facts.nosuidMount = ::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_NOSUID);
    facts.boundingNetRaw = ::prctl(PR_CAPBSET_READ, CAP_NET_RAW, 0, 0, 0) == 1;
    facts.noNewPrivileges = ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1;
    facts.permittedNetRaw = PermittedNetRaw();
    return facts;
}

bool StartedProgramCanPing(const StartedIcmpFacts& facts) {
    if (facts.pingSockets) return true;
    const bool gains = facts.root || (facts.fileCapability && !facts.nosuidMount);
    // With no_new_privs a start keeps at most what this process is permitted.
    return gains && facts.boundingNetRaw && (!facts.noNewPrivileges || facts.permittedNetRaw);
}

} // namespace vorlan
