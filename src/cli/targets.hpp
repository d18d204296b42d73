// The scan's operands as addresses: "A-B" (every address from A to B, counted as
// one 32-bit number), "A.B.C.D/NN" (the block, without its network and broadcast
// address for blocks larger than two), one dotted address, or a host name to be
// resolved by the caller. An IPv6 address, range or block is refused as such.
// Pure.
#pragma once

#include "host/ip_address.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::cli {

struct Target {
    std::vector<IpAddress> addresses; // in scan order
    std::string hostName;             // set instead when the operand is a name
    std::string error;                // set instead when the operand is refused
};

// One operand; an operand of more than `limit` addresses is refused, naming
// its size.
Target ParseTarget(std::string_view operand, uint64_t limit);

// Every operand, in order, or the refusal of the first bad one; the addresses of
// all of them (a name counts as one) are counted before any range is expanded,
// so that many large ranges are refused without building them.
struct Targets {
    std::vector<Target> targets;
    std::string error;
};
Targets ParseTargets(const std::vector<std::string>& operands, uint64_t limit);

} // namespace vorlan::cli
