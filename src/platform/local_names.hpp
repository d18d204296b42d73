// Names of a host on the local link from its own responders, for the scan worker
// when reverse DNS found none: mDNS legacy unicast to the host's UDP port 5353
// (the reverse PTR name, then the services it offers and the model its
// "_device-info._tcp" TXT record gives) and LLMNR by multicast to 224.0.0.252:5355
// (the reverse PTR name), both at once and within one budget. No daemon is asked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

struct LocalNames {
    std::string source; // protocol::MdnsWord, protocol::LlmnrWord, or empty without a name
    std::string name;
    std::vector<std::string> services; // service types, "_workstation._tcp"
    std::string model;
    bool found() const { return !name.empty() || !services.empty() || !model.empty(); }
};

// Asks the host at the address (network byte order) for its names, waiting at most
// budgetMs. An mDNS name wins over an LLMNR one; an LLMNR answer counts only from
// the address itself. A closed mDNS port ends that side at once (the connected
// socket's ECONNREFUSED), an mDNS responder that has answered gets a short wait
// (100 ms) from its last query for the rest, and LLMNR the same short wait from the
// start; once either has given a name, a silent mDNS port gets that short wait too.
// A host whose mDNS port stays silent and that names itself nowhere, or one that
// sends without pause, costs the whole budget and no more.
LocalNames LookUpLocalNames(uint32_t address, int budgetMs);

} // namespace vorlan
