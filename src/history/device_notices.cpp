#include "history/device_notices.hpp"

#include "output/writers.hpp"

#include <algorithm>

namespace vorlan {
namespace {

std::string Body(const HostChange& change, const DeviceText& labelOf, const DeviceText& vendorOf) {
    std::string body = change.address.text();
    if (!change.hardware) return body;
    const std::string label = labelOf(*change.hardware), vendor = vendorOf(*change.hardware);
    if (!label.empty()) body = Printable(label) + ": " + body;
    body += ", " + change.hardware->text();
    if (!vendor.empty()) body += " (" + Printable(vendor) + ")";
    return body;
}

} // namespace

std::vector<DeviceNotice> DeviceNotices(const std::vector<HostChange>& changes, const NoticeKinds& kinds,
                                        const DeviceText& labelOf, const DeviceText& vendorOf) {
    std::vector<DeviceNotice> notices;
    std::vector<HardwareAddress> announced;
    for (const HostChange& change : changes) {
        const char* summary = nullptr;
        if (kinds.newDevices && change.newDevice && change.hardware &&
            std::find(announced.begin(), announced.end(), *change.hardware) == announced.end()) {
            announced.push_back(*change.hardware);
            summary = "New device on the network";
        } else if (kinds.gone && change.presence == Presence::Gone) {
            summary = "Device gone from the network";
        } else if (kinds.back && change.presence == Presence::Back) {
            summary = "Device back on the network";
        }
        if (summary) notices.push_back({summary, Body(change, labelOf, vendorOf)});
    }
    if (notices.size() > MaxNoticesPerScan) {
        const size_t beyond = notices.size() - (MaxNoticesPerScan - 1);
        notices.resize(MaxNoticesPerScan - 1);
        notices.push_back(
            {"More changes on the network", std::to_string(beyond) + " more devices new, gone or back in this scan"});
    }
    return notices;
}

} // namespace vorlan
