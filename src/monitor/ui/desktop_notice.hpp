// Desktop notices through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications). A call is sent without waiting for its answer:
// where no service runs, or no session bus, nothing happens and nothing is shown.
#pragma once

#include <QString>

namespace vorlan {

class DesktopNotice {
public:
    // Sends one notice; false when there is no session bus to send it on.
    static bool send(const QString& summary, const QString& body);
};

} // namespace vorlan
