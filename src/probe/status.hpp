// Echo status codes, their fixed texts, and the mapping from what Linux reports
// (ICMP error type and code, sendto errno) onto those codes.
#pragma once

#include <cstdint>
#include <string>

namespace vorlan {

namespace Status {
inline constexpr int32_t Success = 0;
inline constexpr int32_t BadAddress = -1; // the engine's own: address text does not convert
inline constexpr int32_t PingTimedOut = 500;
inline constexpr int32_t BufTooSmall = 11001;
inline constexpr int32_t DestNetUnreachable = 11002;
inline constexpr int32_t DestHostUnreachable = 11003;
inline constexpr int32_t DestProtUnreachable = 11004;
inline constexpr int32_t DestPortUnreachable = 11005;
inline constexpr int32_t NoResources = 11006;
inline constexpr int32_t BadOption = 11007;
inline constexpr int32_t HwError = 11008;
inline constexpr int32_t PacketTooBig = 11009;
inline constexpr int32_t ReqTimedOut = 11010;
inline constexpr int32_t BadReq = 11011;
inline constexpr int32_t BadRoute = 11012;
inline constexpr int32_t TtlExpiredTransit = 11013;
inline constexpr int32_t TtlExpiredReassem = 11014;
inline constexpr int32_t ParamProblem = 11015;
inline constexpr int32_t SourceQuench = 11016;
inline constexpr int32_t OptionTooBig = 11017;
inline constexpr int32_t BadDestination = 11018;
inline constexpr int32_t AddrDeleted = 11019;
inline constexpr int32_t SpecificMtuChange = 11020;
inline constexpr int32_t MtuChange = 11021;
inline constexpr int32_t Unload = 11022;
inline constexpr int32_t AddrAdded = 11023;
inline constexpr int32_t GeneralFailure = 11050;
inline constexpr int32_t Pending = 11255;
// Not a status of an echo: the packet just read is not an answer to it (a redirect,
// a reply to another echo), so the engine keeps waiting. No status code is negative
// but BadAddress, so this value never stands for a result.
inline constexpr int32_t KeepWaiting = INT32_MIN;
} // namespace Status

// The text printed for a status code; "unknown msg returned" for unlisted codes.
std::string StatusText(int32_t status);

// Status for an ICMP error message. Returns Status::KeepWaiting for types that are
// not errors of an echo (redirects and anything else the caller should ignore).
int32_t IcmpErrorStatus(int type, int code);
// The same for an ICMPv6 message (RFC 4443): destination unreachable (1), packet
// too big (2), time exceeded (3), parameter problem (4); KeepWaiting for echo
// requests and replies (128, 129) and redirects (137).
int32_t Icmp6ErrorStatus(int type, int code);

// Status for a failed sendto() or a locally generated error-queue entry.
int32_t SendErrnoStatus(int err);

// How to allow ICMP for both programs: the ping group range, the raw-socket
// capability on the program's file and on the worker's (empty: not on disk), or
// the package.
std::string IcmpRemedy(const std::string& programPath, const std::string& workerPath);

// What the user is told, once, when no ICMP socket of either kind could be opened.
// pingErrno and rawErrno are the errno values of the two attempts.
std::string IcmpAccessHint(int pingErrno, int rawErrno, const std::string& programPath, const std::string& workerPath);

// What the scanner tells, once, when the workers it starts from workerPath could
// open no ICMP socket; pingErrno is why a ping socket does not open.
std::string WorkerIcmpHint(int pingErrno, const std::string& programPath, const std::string& workerPath);

} // namespace vorlan
