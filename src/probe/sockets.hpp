// The sockets start-up and clean-up that the monitor calls around a run and after
// each echo. Linux sockets need neither, so both do nothing and never fail;
// SocketsError is what a failure would raise.
#pragma once

#include <stdexcept>

namespace vorlan {

struct SocketsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline void StartSockets() {}
inline void StopSockets() {}

} // namespace vorlan
