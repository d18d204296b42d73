// vorlan-echo-helper: sends ICMP echo requests for the desktop program, which
// carries no capability and loads code chosen by the user's environment (Qt's
// plugins, a GTK theme's modules). The package gives this small program alone the
// file capability cap_net_raw; its start-up step (icmp_privilege.hpp) keeps the raw
// ICMP socket and drops every capability before main, and the program loads no
// plugin and reads no environment variable. It serves one parent over descriptor
// 3, a SOCK_SEQPACKET socket: each request is one echo to one IPv4 address, each
// answer the echo's result (protocol/echo_helper_protocol.hpp,
// docs/echo-helper-protocol.md). A malformed request ends it; so does its parent's
// end (the socket's end, and SIGKILL through PR_SET_PDEATHSIG).
#include "platform/echo.hpp"
#include "probe/status.hpp"
#include "protocol/echo_helper_protocol.hpp"

#include <arpa/inet.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace vorlan;
namespace p = vorlan::protocol;

// The shortest gap between two echo requests, as ping allows a normal user
// (iputils refuses intervals below 2 ms): a parent cannot flood through the helper.
constexpr auto MinimumGap = std::chrono::milliseconds(2);

[[noreturn]] void End(const char* why, int status) {
    if (why) std::fprintf(stderr, "vorlan-echo-helper: %s\n", why);
    std::_Exit(status);
}

uint8_t KindOf(IcmpSocketKind kind) {
    switch (kind) {
    case IcmpSocketKind::Ping: return p::HelperSocketPing;
    case IcmpSocketKind::Raw: return p::HelperSocketRaw;
    default: return p::HelperSocketNone;
    }
}

// Whether the reply carries exactly the data this echo sent (as far as the record
// holds it). The raw socket sees the echo replies of every process on the machine,
// and a caller who guesses another's identifier and sequence could otherwise read
// that process's replies through the helper.
bool EchoesPayload(const EchoReply& reply, std::string_view payload) {
    const size_t kept = std::min(payload.size(), sizeof reply.data);
    return reply.dataSize == kept && std::memcmp(reply.data, payload.data(), kept) == 0;
}

} // namespace

int main(int argc, char**) {
    if (argc > 1) End("takes no arguments; the desktop program starts it", 2);
    // The parent may have gone before this line: then the channel's end below ends us.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int channel = p::EchoHelperChannelFd;
    int type = 0;
    socklen_t typeSize = sizeof type;
    if (::getsockopt(channel, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_SEQPACKET)
        End("descriptor 3 is not the desktop program's channel", 2);

    EchoEngine engine;
    EchoReply reply; // the one record of every echo, as an engine's caller keeps it
    std::vector<char> message(p::MaxEchoRequestSize + 1);
    auto lastSend = std::chrono::steady_clock::time_point{};
    for (;;) {
        // Descriptors passed along with a request are closed by the kernel: the
        // receive takes no control data.
        const ssize_t n = ::recv(channel, message.data(), message.size(), MSG_TRUNC);
        if (n == 0) End(nullptr, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            End(nullptr, 1);
        }
        const std::optional<p::EchoRequest> request =
            size_t(n) < message.size() ? p::DecodeEchoRequest(std::string_view(message.data(), size_t(n)))
                                       : std::nullopt;
        if (!request) End("malformed request; ending", 2);

        const auto earliest = lastSend + MinimumGap;
        if (std::chrono::steady_clock::now() < earliest) std::this_thread::sleep_until(earliest);
        lastSend = std::chrono::steady_clock::now();
        engine.setTimeoutMs(int(request->timeoutMs));
        char text[INET_ADDRSTRLEN];
        in_addr address{request->address};
        ::inet_ntop(AF_INET, &address, text, sizeof text);
        // The engine sends nothing to 0.0.0.0 or 255.255.255.255 and gives their statuses.
        // What the answer tells of the record, kept in case the reply is not ours.
        const auto before =
            std::tuple(reply.address, reply.roundTripTime, reply.roundTripUs, reply.ttl, reply.dataSize);
        int32_t status = engine.sendEcho(text, request->payload, reply);
        if (status == 0 && !EchoesPayload(reply, request->payload)) {
            // Not this echo's reply: nothing of it is handed on, and the answer
            // tells the last reply of the caller's own, as after any failure.
            status = Status::ReqTimedOut;
            std::tie(reply.address, reply.roundTripTime, reply.roundTripUs, reply.ttl, reply.dataSize) = before;
        }

        p::EchoAnswer answer;
        answer.status = status;
        answer.address = reply.address;
        answer.roundTripMs = reply.roundTripTime;
        answer.roundTripExtraUs =
            uint16_t(std::clamp<int64_t>(reply.roundTripUs - int64_t(reply.roundTripTime) * 1000, 0, 999));
        answer.ttl = reply.ttl;
        answer.socketKind = KindOf(engine.lastSocketKind());
        answer.dataSize = reply.dataSize;
        if (status == 0) answer.data.assign(reinterpret_cast<const char*>(reply.data), reply.dataSize);
        const std::string out = p::EncodeEchoAnswer(answer);
        while (::send(channel, out.data(), out.size(), MSG_NOSIGNAL) < 0)
            if (errno != EINTR) End(nullptr, 1);
    }
}
