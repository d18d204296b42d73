#include "cli/desktop_notices_linux.hpp"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>

namespace vorlan::cli {
namespace {

constexpr const char* Service = "org.freedesktop.Notifications";
constexpr const char* Path = "/org/freedesktop/Notifications";

// The user's session bus: $DBUS_SESSION_BUS_ADDRESS, else the bus socket in
// $XDG_RUNTIME_DIR. Read with getenv, not sd-bus's secure_getenv: a package gives
// this program a file capability, which it has dropped before main, and the
// user's own bus is what it must reach. Only a socket address is taken, never one
// that would start a program.
std::string SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string("unix:path=") + runtime + "/bus";
    return {};
}

// Each part of an address list is "transport:key=value,..."; only unix ones.
bool SocketsOnly(const std::string& address) {
    size_t start = 0;
    for (;;) {
        if (address.compare(start, 5, "unix:") != 0) return false;
        const size_t next = address.find(';', start);
        if (next == std::string::npos || next + 1 == address.size()) return true;
        start = next + 1;
    }
}

// The text with the three characters that markup gives a meaning escaped.
std::string Escaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

std::string ErrorText(const sd_bus_error& error, int status) {
    if (error.message && *error.message) return error.message;
    return std::strerror(-status);
}

} // namespace

DesktopNotices::~DesktopNotices() { sd_bus_flush_close_unref(bus_); }

void DesktopNotices::failed(const std::string& reason) {
    failed_ = true;
    session_.tell("cannot show desktop notices: " + reason);
}

bool DesktopNotices::connect() {
    if (bus_) return true;
    const std::string address = SessionBusAddress();
    if (address.empty()) {
        failed("no session bus (DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR are not set)");
        return false;
    }
    if (!SocketsOnly(address)) {
        failed("the session bus address " + address + " is not a Unix socket's");
        return false;
    }
    sd_bus* bus = nullptr;
    int status = sd_bus_new(&bus);
    if (status >= 0) status = sd_bus_set_address(bus, address.c_str());
    if (status >= 0) status = sd_bus_set_bus_client(bus, 1);
    if (status >= 0) status = sd_bus_set_method_call_timeout(bus, uint64_t(NoticeAnswerWaitMs) * 1000);
    if (status >= 0) status = sd_bus_start(bus);
    if (status < 0) {
        sd_bus_unref(bus);
        failed("the session bus " + address + " cannot be reached: " + std::strerror(-status));
        return false;
    }
    bus_ = bus;
    // Whether the service reads markup in a body: then the outside text is escaped.
    // A service that is not running is not started for a notice.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    status = sd_bus_message_new_method_call(bus_, &call, Service, Path, Service, "GetCapabilities");
    if (status >= 0) status = sd_bus_message_set_auto_start(call, 0);
    if (status >= 0) status = sd_bus_call(bus_, call, 0, &error, &reply);
    sd_bus_message_unref(call);
    if (status < 0) {
        failed("no desktop notification service answers on the session bus (" + ErrorText(error, status) + ")");
        sd_bus_error_free(&error);
        return false;
    }
    if (sd_bus_message_enter_container(reply, 'a', "s") > 0) {
        const char* capability = nullptr;
        while (sd_bus_message_read_basic(reply, 's', &capability) > 0)
            if (std::strcmp(capability, "body-markup") == 0) markup_ = true;
    }
    sd_bus_message_unref(reply);
    return true;
}

void DesktopNotices::send(const std::vector<DeviceNotice>& notices) {
    for (const DeviceNotice& notice : notices) {
        if (failed_ || !connect()) return;
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const std::string body = markup_ ? Escaped(notice.body) : notice.body;
        // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's).
        int status = sd_bus_message_new_method_call(bus_, &call, Service, Path, Service, "Notify");
        if (status >= 0)
            status = sd_bus_message_append(call, "susssasa{sv}i", "vorlan-scan", 0u, "org.vorlan.Vorlan",
                                           notice.summary.c_str(), body.c_str(), 0, 0, -1);
        if (status >= 0) status = sd_bus_message_set_auto_start(call, 0);
        if (status >= 0) status = sd_bus_call(bus_, call, 0, &error, &reply);
        if (status < 0) failed("the notification service refused a notice (" + ErrorText(error, status) + ")");
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_message_unref(call);
    }
}

void NoticeChanges(const std::vector<HostChange>& changes, const NoticeKinds& kinds, const DeviceText& labelOf,
                   const DeviceText& vendorOf, DesktopNotices& notices) {
    if (!kinds.any()) return;
    notices.send(DeviceNotices(changes, kinds, labelOf, vendorOf));
}

} // namespace vorlan::cli
