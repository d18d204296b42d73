// The sockets library's start-up and clean-up checks and their messages. Linux
// sockets need neither step, so the checks are fed a result that always passes;
// the messages stay so that callers handle the failure path the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorlan {

struct SocketsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The start-up message for a library result, the granted version word (major in
// the low byte) and the socket limit; nothing when start-up succeeded.
std::optional<std::string> SocketsStartupMessage(int result, uint16_t versionWord, int maxSockets);
std::optional<std::string> SocketsCleanupMessage(int result);

// Throw SocketsError with the message; never throw on Linux.
void StartSockets();
void StopSockets();

} // namespace vorlan
