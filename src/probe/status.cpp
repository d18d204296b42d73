// Status texts and the Linux evidence behind each status code.
#include "probe/status.hpp"

#include <cerrno>
#include <cstring>

namespace vorlan {

std::string StatusText(int32_t status) {
    switch (status) {
    case 0: return "ip success";
    case 500: return "Ping timed out";
    case 11001: return "ip buf too_small";
    case 11002: return "ip dest net unreachable";
    case 11003: return "ip dest host unreachable";
    // 11004 shares the text of 11005.
    case 11004: return "ip dest port unreachable";
    case 11005: return "ip dest port unreachable";
    case 11006: return "ip no resources";
    case 11007: return "ip bad option";
    case 11008: return "ip hw_error";
    case 11009: return "ip packet too_big";
    case 11010: return "Request  timed  out.";
    case 11011: return "ip bad req";
    case 11012: return "ip bad route";
    case 11013: return "ip ttl expired transit";
    case 11014: return "ip ttl expired reassem";
    case 11015: return "ip param_problem";
    case 11016: return "ip source quench";
    case 11017: return "ip option too_big";
    case 11018: return "ip bad destination";
    case 11019: return "ip addr deleted";
    case 11020: return "ip spec mtu change";
    case 11021: return "ip mtu_change";
    case 11022: return "ip unload";
    case 11023: return "ip addr added";
    case 11050: return "ip general failure";
    case 11255: return "ip pending";
    case -1: return "inet_addr: bad IP format";
    default: return "unknown msg returned";
    }
}

int32_t IcmpErrorStatus(int type, int code) {
    switch (type) {
    case 3: // destination unreachable
        switch (code) {
        case 0:
        case 6:
        case 9:
        case 11: return Status::DestNetUnreachable;
        case 1:
        case 7:
        case 8:
        case 10:
        case 12:
        case 13:
        case 14:
        case 15: return Status::DestHostUnreachable;
        case 2: return Status::DestProtUnreachable;
        case 3: return Status::DestPortUnreachable;
        case 4: return Status::PacketTooBig; // fragmentation needed
        default: return Status::GeneralFailure;
        }
    case 4: return Status::SourceQuench;
    case 11: return code == 1 ? Status::TtlExpiredReassem : Status::TtlExpiredTransit;
    case 12: return Status::ParamProblem;
    case 5: // redirect: not an error of the echo
    case 0: // a reply, handled elsewhere
    case 8: // a request, e.g. our own on a raw socket
        return -2;
    default: return Status::GeneralFailure;
    }
}

int32_t SendErrnoStatus(int err) {
    switch (err) {
    case ENETUNREACH: return Status::DestNetUnreachable;
    case EHOSTUNREACH: return Status::DestHostUnreachable;
    case ENOBUFS:
    case ENOMEM:
    case EAGAIN: return Status::NoResources;
    case EMSGSIZE: return Status::PacketTooBig;
    default: return Status::GeneralFailure; // EACCES, EPERM, EINVAL and the rest
    }
}

std::string IcmpAccessHint(int pingErrno, int rawErrno) {
    std::string text = "Vorlan cannot send ICMP echo requests: this user may open neither an "
                       "unprivileged ICMP socket";
    if (pingErrno) text += std::string(" (") + std::strerror(pingErrno) + ")";
    text += " nor a raw socket";
    if (rawErrno) text += std::string(" (") + std::strerror(rawErrno) + ")";
    text += ".\n\nTo allow it, either let your group use ICMP sockets:\n"
            "    sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"
            "(add the line net.ipv4.ping_group_range = 0 2147483647 to a file in "
            "/etc/sysctl.d/ to keep it), or give the program the raw-socket capability:\n"
            "    sudo setcap cap_net_raw+ep /path/to/vorlan\n\n"
            "Until then every echo reports a failure.";
    return text;
}

} // namespace vorlan
