// What kind of device a host says it is, from what it told of itself on the local
// link (its names report): the model of its device-info record, else the services
// it announces. Only what the host itself states; nothing is guessed from a name,
// a vendor or a TTL.
#pragma once

#include "host/host_record.hpp"

#include <string>

namespace vorlan {

struct DeviceKind {
    std::string word;  // "printer", "Cast receiver", ...; empty when the host said nothing that tells
    std::string basis; // "its model" or "its mDNS services": what said it
    bool operator==(const DeviceKind&) const = default;
};

// The kind that a host's names report states:
// - its model when it is an Apple identifier of a product line, the line, letters
//   and "major,minor" ("MacBookPro18,3" or "iMac21,1" Mac, "iPhone14,2" phone,
//   "iPad" tablet, "AppleTV" AirPlay receiver, "AudioAccessory" speaker);
// - else the first of its services in this order: printer or scanner (_ipp,
//   _ipps, _printer, _pdl-datastream, _uscan, _scanner), Cast receiver
//   (_googlecast), AirPlay receiver (_airplay, _raop), file server (_smb,
//   _afpovertcp, _nfs, _adisk), web UI (_http, _https), SSH (_ssh, _sftp-ssh),
//   workstation (_workstation);
// - else nothing.
DeviceKind DeviceKindOf(const NameDetails& details);
// The record's, from its names report; nothing without one.
DeviceKind DeviceKindOf(const HostRecord& record);

} // namespace vorlan
