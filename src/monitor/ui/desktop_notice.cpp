#include "monitor/ui/desktop_notice.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace vorlan {

bool DesktopNotice::send(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify");
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's).
    call << QString("Vorlan") << 0u << QString("org.vorlan.Vorlan") << summary << body << QStringList() << QVariantMap()
         << -1;
    call.setAutoStartService(false);
    return bus.send(call);
}

} // namespace vorlan
