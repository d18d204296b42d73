// The scanner window and IPv6 on a bridge (run-in-testnet --peers 3 --quiet-peers 1
// --v6-only-peers 1): the all-nodes echo beside the scan gives each peer's Host
// Name tooltip its link-local address (the peer that drops IPv4 echo too), and the
// host with only IPv6 is told in a notice after the scan, the rows unchanged.
#include "platform/spawn.hpp"
#include "scanner/result_table.hpp"
#include "scanner/scan_processes.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/scanner_state.hpp"
#include "scanner/ui/worker_deploy.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace vorlan;

namespace {

ScannerState shared;

// The standard output of `ip ARGS` in a peer's network namespace.
QString PeerIp(const QString& pid, const QStringList& arguments) {
    QProcess ip;
    ip.setProgram("nsenter");
    ip.setArguments(QStringList{"--net=/proc/" + pid + "/ns/net", "--", "ip"} + arguments);
    ip.start();
    const bool ran = ip.waitForFinished(10000) && ip.exitCode() == 0;
    if (!ran) qFatal("ip %s failed in %s", qPrintable(arguments.join(' ')), qPrintable(pid));
    return QString::fromLocal8Bit(ip.readAllStandardOutput()).trimmed();
}

// A peer's hardware address as the scanner shows it, and its link-local address.
struct Peer {
    QString hardware, linkLocal;
};

Peer PeerOf(const QString& pid) {
    const QString link = PeerIp(pid, {"-o", "link", "show", "dev", "vorlan1"});
    const QString address = PeerIp(pid, {"-o", "-6", "addr", "show", "dev", "vorlan1", "scope", "link"});
    const auto mac = QRegularExpression("link/ether ([0-9a-f:]{17})").match(link);
    const auto ll = QRegularExpression("inet6 ([0-9a-f:]+)/").match(address);
    if (!mac.hasMatch() || !ll.hasMatch()) qFatal("no addresses in %s %s", qPrintable(link), qPrintable(address));
    return {mac.captured(1).toUpper().replace(':', '-'), ll.captured(1)};
}

QStringList Pids(const char* variable) { return qEnvironmentVariable(variable).split(' ', Qt::SkipEmptyParts); }

} // namespace

class Ipv6ScanTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DeployEmbeddedWorker(shared);
        QVERIFY2(shared.workerProblem.empty(), shared.workerProblem.c_str());
    }
    void cleanupTestCase() { QTRY_VERIFY_WITH_TIMEOUT(testing::RunningWorkersHere() == 0, 20000); }

    void tooltipsGiveIpv6AddressesAndANoteTellsIpv6OnlyHosts() {
        QWidget monitor;
        QStringList notices;
        FormIPScan::Options options;
        options.state = &shared;
        options.prompts = MessageBoxes([&notices](const MessageBox& box) {
            if (box.kind == MessageBox::Kind::Notice) notices << box.text;
            return true;
        });
        FormIPScan window(&monitor, options);
        window.show();
        QSignalSpy finished(&window, &FormIPScan::scanFinished);
        window.findChild<QLineEdit*>("TextIP")->setText("198.18.0.1");
        window.findChild<QLineEdit*>("TextIP2")->setText("198.18.0.254");
        window.startCommand();
        QVERIFY(finished.count() > 0 || finished.wait(60000));

        const QStringList peers = Pids("VORLAN_PEER_PIDS");
        QCOMPARE(peers.size(), 3);
        // The first rows in view again: the table followed the scan to its end.
        window.findChild<QScrollBar*>("VScroll1")->setValue(0);
        QTRY_COMPARE(window.findChild<QLabel*>("sIP1")->text().trimmed(), QString("198.18.0.2"));
        for (int k = 0; k < peers.size(); ++k) {
            const Peer peer = PeerOf(peers[k]);
            const HostRecord& record = window.snapshot()[size_t(k + 1)]; // 198.18.0.2 onwards
            QCOMPARE(QString::fromStdString(record.texts.macAddress), peer.hardware);
            QCOMPARE(record.ipv6, std::vector<IpAddress>{*IpAddress::FromV6Text(peer.linkLocal.toStdString())});
            const QString tip = window.findChild<QLabel*>("sHOST" + QString::number(k + 1))->toolTip();
            QVERIFY2(tip.endsWith("IPv6: " + peer.linkLocal), qPrintable(tip));
        }
        QCOMPARE(QString::fromStdString(window.snapshot()[3].texts.ping), QString("No echo")); // drops IPv4 echo

        const Peer v6Only = PeerOf(Pids("VORLAN_V6_PEER_PIDS").value(0));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        QCOMPARE(notices[0],
                 "Hosts found only by IPv6 on the local link:\n" + v6Only.linkLocal + "  (" + v6Only.hardware + ")");
        QCOMPARE(window.snapshot().size(), size_t(254)); // the rows stay the range's
    }
};

QTEST_MAIN(Ipv6ScanTest)
#include "ipv6_scan_test.moc"
