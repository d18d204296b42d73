// The monitor of a process that may open no ICMP socket (no ping group, no
// CAP_NET_RAW of its own) pings through the echo helper: the same reply lines,
// statuses and statistics as on a socket of its own, no hint, and the window
// holds no ICMP socket.
#include "monitor/ui/form_main.hpp"
#include "monitor/ui/reply_surface.hpp"
#include "raw_capability.hpp"
#include "ui_kit/qt_text.hpp"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

using vorlan::FormMain;

namespace {

// Descriptors of this process that are ICMP sockets (datagram or raw).
int IcmpSocketsHeld() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename());
        int protocol = 0;
        socklen_t size = sizeof protocol;
        if (::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &size) == 0 && protocol == IPPROTO_ICMP) ++count;
    }
    return count;
}

} // namespace

class EchoHelperMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(vorlan::testing::DropOwnNetRaw());
        QCOMPARE(::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP), -1);
        QCOMPARE(::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP), -1);
    }

    void repliesAndStatusesAsOnASocketOfItsOwn() {
        QStringList boxes;
        FormMain::Options options;
        options.echoHelper = VORLAN_ECHO_HELPER;
        options.prompts = vorlan::MessageBoxes([&](const vorlan::MessageBox& box) {
            boxes << box.text;
            return true;
        });
        FormMain w(options);
        QCOMPARE(w.echoHelperPath(), std::string(VORLAN_ECHO_HELPER));
        w.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
        w.pingCommand();
        QVERIFY(w.runActive());
        w.findChild<QTimer*>("Timer1")->stop();
        for (int i = 0; i < 3; ++i) w.tick();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
        const QStringList lines = w.findChild<vorlan::ReplySurface*>("Text12")->lines();
        QCOMPARE(lines.size(), 6);
        const QRegularExpression reply(
            R"(^ *\d+\.   \d\d/\d\d \d\d:\d\d:\d\d  127\.0\.0\.1  time(=\d+|<1)ms  TTL=64 +    _$)");
        for (int i = 3; i < 6; ++i) QVERIFY2(reply.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        QCOMPARE(w.runStats().lost, 0.0);
        QCOMPARE(IcmpSocketsHeld(), 0);

        // An ICMP error through the helper: the status line the window's own socket gives.
        w.stopCommand();
        w.findChild<QLineEdit*>("TextIP")->setText("127.0.0.210");
        w.pingCommand();
        w.findChild<QTimer*>("Timer1")->stop();
        w.tick();
        const QStringList after = w.findChild<vorlan::ReplySurface*>("Text12")->lines();
        QVERIFY2(after.last().contains("ip dest host unreachable"), qPrintable(after.last()));
        QVERIFY(boxes.isEmpty());
    }
};

QTEST_MAIN(EchoHelperMonitorTest)
#include "echo_helper_test.moc"
