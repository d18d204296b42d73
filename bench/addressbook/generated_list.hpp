// A large address list for the load benchmarks: single addresses in shuffled order
// with host names and range lines mixed in, the same lines on every run.
#pragma once

#include "addressbook/address_list.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vorlan {

// `count` lines: every tenth a host name, every twentieth a range, the rest
// distinct addresses; shuffled with a fixed seed.
inline std::vector<std::string> GeneratedListLines(size_t count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string address = "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) +
                                    "." + std::to_string(i % 256);
        if (i % 20 == 0)
            lines.push_back(RangeLine(RangeText(address, "10.255.255.254")));
        else if (i % 10 == 5)
            lines.push_back("host-" + std::to_string(i) + ".example");
        else
            lines.push_back(address);
    }
    std::shuffle(lines.begin(), lines.end(), std::mt19937(20240601));
    return lines;
}

} // namespace vorlan
