#include "host/link6_hosts.hpp"

#include <algorithm>

namespace vorlan {
namespace {

// Link-local first, then by bytes.
bool ShownBefore(const IpAddress& a, const IpAddress& b) {
    if (LinkLocal(a) != LinkLocal(b)) return LinkLocal(a);
    return a < b;
}

void SortUnique(std::vector<IpAddress>& addresses) {
    std::sort(addresses.begin(), addresses.end(), ShownBefore);
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
}

} // namespace

bool LinkLocal(const IpAddress& address) {
    return address.isV6() && address.bytes()[0] == 0xFE && (address.bytes()[1] & 0xC0) == 0x80;
}

std::vector<IpAddress> Ipv6AddressesOf(const std::vector<Link6Address>& seen, const HardwareAddress& hardware) {
    std::vector<IpAddress> addresses;
    for (const Link6Address& s : seen)
        if (s.hardware == hardware) addresses.push_back(s.address);
    SortUnique(addresses);
    return addresses;
}

std::vector<Link6Host> Link6HostsBesides(const std::vector<Link6Address>& seen,
                                         const std::vector<HardwareAddress>& known) {
    std::vector<Link6Host> hosts;
    for (const Link6Address& s : seen) {
        if (s.hardware && std::find(known.begin(), known.end(), *s.hardware) != known.end()) continue;
        auto host = s.hardware ? std::find_if(hosts.begin(), hosts.end(),
                                              [&s](const Link6Host& h) { return h.hardware == s.hardware; })
                               : hosts.end();
        if (host == hosts.end()) host = hosts.insert(hosts.end(), Link6Host{{}, s.hardware, false});
        host->addresses.push_back(s.address);
        host->replied = host->replied || s.replied;
    }
    for (Link6Host& host : hosts) SortUnique(host.addresses);
    std::sort(hosts.begin(), hosts.end(),
              [](const Link6Host& a, const Link6Host& b) { return ShownBefore(a.addresses[0], b.addresses[0]); });
    return hosts;
}

HostRecord Link6HostRecord(const Link6Host& host) {
    HostRecord record;
    record.address = host.addresses.front();
    record.texts.ip = record.address->text();
    record.verdict = host.replied ? HostVerdict::Echo : HostVerdict::Present;
    record.hardware = host.hardware;
    record.ipv6 = host.addresses;
    return record;
}

std::string Link6HostsText(const std::vector<Link6Host>& hosts) {
    std::string text = "Hosts found only by IPv6 on the local link:";
    for (size_t h = 0; h < std::min(hosts.size(), ShownLink6Hosts); ++h) {
        text += "\n";
        for (size_t i = 0; i < hosts[h].addresses.size(); ++i) text += (i ? ", " : "") + hosts[h].addresses[i].text();
        if (hosts[h].hardware) text += "  (" + hosts[h].hardware->text() + ")";
    }
    if (hosts.size() > ShownLink6Hosts) text += "\nand " + std::to_string(hosts.size() - ShownLink6Hosts) + " more.";
    return text;
}

} // namespace vorlan
