// The scan worker's look-ups for an address that answered: its host name and the
// hardware address of the host. Every failure gives the empty text.
#pragma once

#include "host/hardware_address.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlan {

// Host name of an address text in inet_addr form, taken as it stands (getnameinfo
// with NI_NAMEREQD), or empty. 255.255.255.255 and texts that do not convert give
// empty text. The look-up may take at most budgetMs: one still running then (a
// resolver that never answers waits its timeout for every attempt) gives empty text
// and is left to finish on its own thread, which does not keep the process alive.
// Where no thread can be started (a process limit), the look-up runs on the caller's
// thread, without the budget.
std::string ReverseLookup(std::string_view address, int budgetMs = 1000);

// The same look-up on the caller's thread, for as long as the resolver takes: for a
// caller that bounds its wait for the thread it runs on.
std::string ReverseLookupHere(std::string_view address);

// Hardware address of the host at the address as "00-0C-29-3A-4B-5C", or empty:
// the machine's own interface for its own addresses (loopback has none); the
// kernel's neighbour table for hosts on a local segment; otherwise a NetBIOS
// node-status query to UDP port 137 of the host, waiting at most waitMs. An
// all-zero address counts as none.
std::string AdapterAddress(std::string_view address, int waitMs = 1000);

// The 50-byte node-status request for the name "*" (RFC 1002 4.2.17).
std::array<uint8_t, 50> NodeStatusRequest(uint16_t transactionId);

// The unit id (hardware address) of a node-status response to the request with
// the transaction id; nullopt for anything else, for a packet that ends before
// any part it announces, and for an all-zero unit id.
std::optional<HardwareAddress> ParseNodeStatus(const uint8_t* packet, size_t size, uint16_t transactionId);

// The complete entry of the neighbour table (/proc/net/arp format) for the
// address, in network byte order; nullopt when there is none or it is all-zero.
std::optional<HardwareAddress> ArpTableEntry(std::string_view arpTable, uint32_t address);

} // namespace vorlan
