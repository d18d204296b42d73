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

int32_t Icmp6ErrorStatus(int type, int code) {
    switch (type) {
    case 1: // destination unreachable
        switch (code) {
        case 0:                                    // no route
        case 2:                                    // beyond the source's scope
        case 6: return Status::DestNetUnreachable; // reject route
        case 4: return Status::DestPortUnreachable;
        default: return Status::DestHostUnreachable; // prohibited, address unreachable, source policy
        }
    case 2: return Status::PacketTooBig;
    case 3: return code == 1 ? Status::TtlExpiredReassem : Status::TtlExpiredTransit;
    case 4: return Status::ParamProblem;
    case 128:
    case 129:
    case 137: return Status::KeepWaiting;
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

namespace {

// A path as one word of a shell command line: quoted where it holds anything but
// letters, digits and / . _ - +.
std::string ShellWord(const std::string& path) {
    if (!path.empty() &&
        path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+") ==
            std::string::npos)
        return path;
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ErrnoNote(int error) { return error ? std::string(" (") + std::strerror(error) + ")" : std::string(); }

} // namespace

std::string IcmpRemedy(const std::string& programPath, const std::string& workerPath) {
    std::string files = ShellWord(programPath.empty() ? "/path/to/vorlan" : programPath);
    if (!workerPath.empty()) files += " " + ShellWord(workerPath);
    return "To allow it for both windows, either let your group use ICMP sockets:\n"
           "    sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"
           "(add the line net.ipv4.ping_group_range = 0 2147483647 to a file in /etc/sysctl.d/ to keep it), "
           "or give these programs the raw-socket capability and start Vorlan again:\n"
           "    sudo setcap cap_net_raw+ep " +
           files +
           "\n"
           "(the worker is the copy at that path; a program built anew may write a new one), or install "
           "Vorlan's package, which gives them the capability.";
}

std::string IcmpAccessHint(int pingErrno, int rawErrno, const std::string& programPath, const std::string& workerPath) {
    return "Vorlan cannot send ICMP echo requests: this user may open neither an unprivileged ICMP socket" +
           ErrnoNote(pingErrno) + " nor a raw socket" + ErrnoNote(rawErrno) + ".\n\n" +
           IcmpRemedy(programPath, workerPath) + "\n\nUntil then every echo reports a failure.";
}

std::string WorkerIcmpHint(int pingErrno, const std::string& programPath, const std::string& workerPath) {
    return "The scan workers cannot send ICMP echo requests: this user may not open an unprivileged ICMP socket" +
           ErrnoNote(pingErrno) + ", and the worker " + workerPath +
           " gains no raw-socket capability when it starts. Hosts on this machine's local network are still "
           "found, through the kernel's neighbour table, and show \"No echo\"; every address beyond a router "
           "will show as Dead.\n\n" +
           IcmpRemedy(programPath, workerPath) + "\n\nThe scan runs all the same.";
}

} // namespace vorlan
