// Addresses of the test network made by tests/netns/run-in-testnet; the rules
// behind them are in testnet.nft and the names in the hosts file beside it.
#pragma once

namespace vorlan::testnet {

inline constexpr const char* Silent = "127.0.0.200";
inline constexpr const char* HostUnreachable = "127.0.0.210";
inline constexpr const char* NetUnreachable = "127.0.0.220";
inline constexpr const char* ProtUnreachable = "127.0.0.230";
inline constexpr const char* Peer = "198.18.0.2";     // with --peer
inline constexpr const char* PeerSide = "198.18.0.1"; // our end of the veth pair

} // namespace vorlan::testnet
