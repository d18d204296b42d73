// The desktop notices of a stored scan's changes, which vorlan-scan's --notify
// and the scanner window's repeated scans give: a new device (a hardware address
// no scan saw before), and, when asked, an address gone or back. Pure text work;
// the programs send them.
#pragma once

#include "history/host_changes.hpp"

#include <functional>
#include <string>
#include <vector>

namespace vorlan {

// The kinds of notices asked for.
struct NoticeKinds {
    bool newDevices = false, gone = false, back = false;
    bool any() const { return newDevices || gone || back; }
    bool operator==(const NoticeKinds&) const = default;
};

struct DeviceNotice {
    std::string summary, body; // plain text, without markup
    bool operator==(const DeviceNotice&) const = default;
};

// A scan tells at most this many notices; the changes beyond them are told in
// one more notice that counts them.
inline constexpr size_t MaxNoticesPerScan = 10;

// The name the user gave a hardware address's device ("" for none), and its vendor
// ("" for none).
using DeviceText = std::function<std::string(const HardwareAddress&)>;

// The notices of the kinds asked for, in the changes' order: one per new device
// (each hardware address once), per address gone and per address back. The body
// names the device: its name, address, hardware address and vendor where known,
// as "Kitchen printer: 192.168.1.20, 00-1B-21-00-00-0C (Intel Corporate)"; outside
// text with control characters shown as "?".
std::vector<DeviceNotice> DeviceNotices(const std::vector<HostChange>& changes, const NoticeKinds& kinds,
                                        const DeviceText& labelOf, const DeviceText& vendorOf);

} // namespace vorlan
