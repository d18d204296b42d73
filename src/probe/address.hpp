// Text-level handling of IPv4 addresses shared by both windows: classifying and
// normalising typed text, ordering address-list entries, and deriving a network's
// base and broadcast address texts. Pure functions; none of them ever fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// Returned by CheckAddress for text that is to be treated as a host name.
inline constexpr std::string_view HostNameMark = "%#@24r5*";

// A normalised dotted address, the empty text (digits and dots, but no valid
// address), or HostNameMark.
std::string CheckAddress(std::string_view text);

// Like CheckAddress, but exactly three dots are required and anything that is not
// an address gives the empty text; never returns HostNameMark.
std::string CheckStrictAddress(std::string_view text);

// Sort key of one address-list entry: padded octets for addresses, the text itself
// for host names, and ":" + the text for digit-and-dot texts that are no address,
// which places those after every address and before names that start with a letter.
std::string AddressOrderKey(std::string_view entry);

std::string PadOctet(std::string_view part);

// Ascending by AddressOrderKey, in O(n log n); entries with equal keys come in the
// order an exchange sort leaves them (see address.cpp).
void SortAddressList(std::vector<std::string>& entries);

std::string NetworkBaseAddress(std::string_view text);
std::string BroadcastAddress(std::string_view text);

} // namespace vorlan
