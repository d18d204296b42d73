// Sockets start-up and clean-up checks.
#include "probe/sockets.hpp"

namespace vorlan {

std::optional<std::string> SocketsStartupMessage(int result, uint16_t versionWord, int maxSockets) {
    if (result != 0) return "Winsock.dll is not responding.";
    const int major = versionWord & 0xFF;
    const int minor = versionWord >> 8;
    if (major < 1 || (major == 1 && minor < 1))
        return "Windows Sockets version " + std::to_string(major) + "." + std::to_string(minor) +
               " is not supported by winsock.dll ";
    if (maxSockets <= 0) return "This application requires a minimum of " + std::to_string(1) + " supported sockets.";
    return std::nullopt;
}

std::optional<std::string> SocketsCleanupMessage(int result) {
    if (result == 0) return std::nullopt;
    return "Socket error " + std::to_string(result) + " occurred in Cleanup \"";
}

void StartSockets() {
    // Linux grants version 1.1 and has no socket limit worth checking here.
    if (auto message = SocketsStartupMessage(0, 0x0101, 1024)) throw SocketsError(*message);
}

void StopSockets() {
    if (auto message = SocketsCleanupMessage(0)) throw SocketsError(*message);
}

} // namespace vorlan
