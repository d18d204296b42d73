// Status texts and the Linux evidence behind each status code.
#include "probe/status.hpp"

#include <cerrno>
#include <cstring>

namespace vorlan {

// The texts stand as users and their logs know them, underscores and blanks mixed
// ("ip buf too_small", "ip param_problem"): kept on purpose, not typos to fix.
std::string StatusText(int32_t status) {
    switch (status) {
    case Status::Success: return "ip success";
    case Status::PingTimedOut: return "Ping timed out";
    case Status::BufTooSmall: return "ip buf too_small";
    case Status::DestNetUnreachable: return "ip dest net unreachable";
    case Status::DestHostUnreachable: return "ip dest host unreachable";
    // Protocol unreachable shares the text of port unreachable.
    case Status::DestProtUnreachable: return "ip dest port unreachable";
    case Status::DestPortUnreachable: return "ip dest port unreachable";
    case Status::NoResources: return "ip no resources";
    case Status::BadOption: return "ip bad option";
    case Status::HwError: return "ip hw_error";
    case Status::PacketTooBig: return "ip packet too_big";
    case Status::ReqTimedOut: return "Request  timed  out.";
    case Status::BadReq: return "ip bad req";
    case Status::BadRoute: return "ip bad route";
    case Status::TtlExpiredTransit: return "ip ttl expired transit";
    case Status::TtlExpiredReassem: return "ip ttl expired reassem";
    case Status::ParamProblem: return "ip param_problem";
    case Status::SourceQuench: return "ip source quench";
    case Status::OptionTooBig: return "ip option too_big";
    case Status::BadDestination: return "ip bad destination";
    case Status::AddrDeleted: return "ip addr deleted";
    case Status::SpecificMtuChange: return "ip spec mtu change";
    case Status::MtuChange: return "ip mtu_change";
    case Status::Unload: return "ip unload";
    case Status::AddrAdded: return "ip addr added";
    case Status::GeneralFailure: return "ip general failure";
    case Status::Pending: return "ip pending";
    case Status::BadAddress: return "inet_addr: bad IP format";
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
        return Status::KeepWaiting;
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
