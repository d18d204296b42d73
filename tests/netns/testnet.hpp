// Addresses of the test network made by tests/netns/run-in-testnet; the rules
// behind them are in testnet.nft and the names in the hosts file beside it.
#pragma once

namespace vorlan::testnet {

inline constexpr const char* Silent = "127.0.0.200";
inline constexpr const char* HostUnreachable = "127.0.0.210";
inline constexpr const char* NetUnreachable = "127.0.0.220";
inline constexpr const char* ProtUnreachable = "127.0.0.230";
inline constexpr const char* Peer = "198.18.0.2";         // with --peer, or the first of --peers
inline constexpr const char* PeerSide = "198.18.0.1";     // our end of the veth pair, or our address on the bridge
inline constexpr const char* AbsentPeer = "198.18.0.200"; // on the link, held by no peer
inline constexpr const char* Router = "198.18.0.254";     // with --router
inline constexpr const char* FarPeer = "198.18.1.2";      // with --router, behind the router

} // namespace vorlan::testnet
