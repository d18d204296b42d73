// The desktop notices of vorlan-scan, sent to the freedesktop notification
// service (org.freedesktop.Notifications) on the user's session bus through
// libsystemd's sd-bus, as the monitor window sends its own through Qt D-Bus.
#pragma once

#include "cli/session_linux.hpp"
#include "history/device_notices.hpp"

#include <string>
#include <vector>

struct sd_bus;

namespace vorlan::cli {

// How long a notice waits for the service's answer.
inline constexpr int NoticeAnswerWaitMs = 5000;

class DesktopNotices {
public:
    explicit DesktopNotices(Session& session) : session_(session) {}
    ~DesktopNotices();
    DesktopNotices(const DesktopNotices&) = delete;
    DesktopNotices& operator=(const DesktopNotices&) = delete;

    // Sends each notice, connecting to the session bus at the first one. No bus,
    // no service or a refused notice is told once on standard error; the scan
    // goes on, and later notices are not tried.
    void send(const std::vector<DeviceNotice>& notices);

private:
    bool connect();
    void failed(const std::string& reason);

    Session& session_;
    sd_bus* bus_ = nullptr;
    bool markup_ = false; // the service reads markup in a body, so outside text is escaped
    bool failed_ = false;
};

// The notice step of a scan that was stored: the notices of its changes of the
// kinds asked for (DeviceNotices), sent. Called once after each stored scan.
void NoticeChanges(const std::vector<HostChange>& changes, const NoticeKinds& kinds, const DeviceText& labelOf,
                   const DeviceText& vendorOf, DesktopNotices& notices);

} // namespace vorlan::cli
