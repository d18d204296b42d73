// Scans of a local network bed: a bridge with peers in namespaces of their own, two
// answering echo requests, two dropping them but answering ARP (run-in-testnet
// --peers 4 --quiet-peers 2), absent addresses, and a peer beyond a router
// (--router). Each address gets its verdict: answered, present without an echo
// reply, or dead; the table, the filter and the exports agree.
#include "netns/testnet.hpp"
#include "platform/spawn.hpp"
#include "scanner/recorded_scanner.hpp"
#include "scanner/scan_export.hpp"
#include "scanner/scan_processes.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/scanner_state.hpp"
#include "scanner/ui/worker_deploy.hpp"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cctype>
#include <memory>

using namespace vorlan;

namespace {

ScannerState shared;

// The peers' process ids, in address order (198.18.0.2 first).
QStringList PeerPids() { return qEnvironmentVariable("VORLAN_PEER_PIDS").split(' ', Qt::SkipEmptyParts); }

// Runs a command in the network namespace of a process; its standard output.
QString InNamespace(const QString& pid, const QStringList& command) {
    QProcess p;
    p.start("nsenter", QStringList{"--net=/proc/" + pid + "/ns/net", "--"} + command);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) qFatal("nsenter %s failed", qPrintable(command.join(' ')));
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The hardware address of peer k (0 = 198.18.0.2) as the scanner shows it.
QString PeerHardware(int k) {
    const QString link = InNamespace(PeerPids().at(k), {"ip", "-o", "link", "show", "dev", "vorlan1"});
    const QRegularExpressionMatch m = QRegularExpression("link/ether ([0-9a-f:]{17})").match(link);
    if (!m.hasMatch()) qFatal("no hardware address in %s", qPrintable(link));
    return m.captured(1).toUpper().replace(':', '-');
}

// A scanner window whose workers start through `wrap` (none: as they are).
struct Scanner : testing::RecordedScanner {
    explicit Scanner(QStringList wrap = {})
        : RecordedScanner(&shared, [wrap](const StartRequest& request, StartedChild& child) {
              if (wrap.isEmpty()) return StartProgram(request, child);
              StartRequest wrapped{wrap.first().toStdString(), {}};
              for (const QString& word : wrap) wrapped.argv.push_back(word.toStdString());
              wrapped.argv.push_back(request.path);
              wrapped.argv.insert(wrapped.argv.end(), request.argv.begin() + 1, request.argv.end());
              return StartProgram(wrapped, child);
          }) {}
    bool scan(const QString& from, const QString& to) { return scanToFinish(from, to); }
    const ScanRecord& record(const QString& ip) const {
        for (const HostRecord& r : window->snapshot())
            if (r.texts.ip == ip.toStdString()) return r.texts;
        qFatal("no record for %s", qPrintable(ip));
    }
    QColor colour(int row) const {
        return window->findChild<QLabel*>("sIP" + QString::number(row))->palette().color(QPalette::Window);
    }
};

void WaitForWorkersGone() { QTRY_VERIFY_WITH_TIMEOUT(testing::RunningWorkersHere() == 0, 20000); }

} // namespace

class PresenceScanTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        shared = {};
        DeployEmbeddedWorker(shared);
        QVERIFY2(shared.workerProblem.empty(), shared.workerProblem.c_str());
        QVERIFY(QProcess::execute("ip", {"neigh", "flush", "dev", "vorlan0"}) == 0);
    }
    void cleanup() { WaitForWorkersGone(); }

    // Two answering peers, two quiet ones, three absent addresses; this machine's
    // own address answers its echo as ever.
    void threeVerdictsOnTheLocalLink() {
        Scanner s;
        QVERIFY(s.scan("198.18.0.1", "198.18.0.8"));
        QVERIFY2(s.warnings().isEmpty(), qPrintable(s.warnings().join('\n')));
        for (const char* ip : {"198.18.0.1", "198.18.0.2", "198.18.0.3"}) {
            const ScanRecord& r = s.record(ip);
            QVERIFY2(!r.ping.empty() && std::all_of(r.ping.begin(), r.ping.end(), ::isdigit), ip);
        }
        QCOMPARE(s.record("198.18.0.2").ttl, std::string("128"));
        for (int k : {2, 3}) {
            const QString ip = "198.18.0." + QString::number(k + 2);
            const ScanRecord& r = s.record(ip);
            QCOMPARE(r.ping, std::string("No echo"));
            QCOMPARE(QString::fromStdString(r.macAddress), PeerHardware(k));
            QCOMPARE(r.ttl, std::string());
        }
        QCOMPARE(s.record("198.18.0.4").hostName, std::string("peer3.vorlan.test")); // from the hosts file
        for (const char* ip : {"198.18.0.6", "198.18.0.7", "198.18.0.8"})
            QCOMPARE(s.record(ip).ping, std::string("Dead"));
        QCOMPARE(s.window->run().intake().activeCount, 5);
        QCOMPARE(s.window->run().intake().deadCount, 3);
        QCOMPARE(s.colour(3), QColor(150, 200, 255)); // 198.18.0.4
        QCOMPARE(s.colour(1), QColor(128, 255, 128));
        QCOMPARE(s.colour(5), QColor(255, 255, 192));

        // Both exports write the values ExportFields gives.
        const std::string text = ExportText(s.window->snapshot());
        const ScanRecord& quiet = s.record("198.18.0.4");
        const std::string line = "4,198.18.0.4,No echo," + quiet.hostName + "," + quiet.macAddress + ",\r\n";
        QVERIFY2(text.find(line) != std::string::npos, text.c_str());
        QCOMPARE(ExportFields(HostRecordOf(s.record("198.18.0.5")), 4)[2].value, std::string("No echo"));

        s.window->applyFilter(FilterMode::Active);
        QCOMPARE(int(s.window->run().intake().results.size()), 5);
        s.window->applyFilter(FilterMode::Inactive);
        QCOMPARE(int(s.window->run().intake().results.size()), 3);
    }

    // Unnamed peers: the result message gives no hardware address, the link report
    // does. The File menu's switch, on by default, shows it in the MAC Address cell
    // (and so in its vendor tooltip); off, the cells are the reports' texts as
    // before. The setting is kept beside the history's, for the next window too.
    void detailsFromTheLinkAndTheirSwitch() {
        QFile hosts("/etc/hosts");
        QVERIFY(hosts.open(QIODevice::ReadOnly));
        const QByteArray named = hosts.readAll();
        hosts.close();
        QVERIFY(hosts.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hosts.write("127.0.0.1\tlocalhost\n");
        hosts.close();
        Scanner s;
        const bool scanned = s.scan("198.18.0.2", "198.18.0.3");
        QVERIFY(hosts.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hosts.write(named);
        hosts.close();
        QVERIFY(scanned);
        const auto cell = [&s](const char* column, int row) {
            return s.window->findChild<QLabel*>(column + QString::number(row))->text();
        };
        QAction* details = s.window->findChild<QAction*>("mnuLinkDetails");
        QVERIFY(details && details->isCheckable() && details->isChecked());
        for (int k : {0, 1}) {
            QCOMPARE(s.record("198.18.0." + QString::number(k + 2)).macAddress, std::string());
            QCOMPARE(cell("sMAC", k), PeerHardware(k));
        }
        details->trigger();
        for (int k : {0, 1}) QCOMPARE(cell("sMAC", k), QString());
        QFile setting(qEnvironmentVariable("XDG_DATA_HOME") + "/vorlan/link.conf");
        QVERIFY(setting.open(QIODevice::ReadOnly));
        QCOMPARE(setting.readAll(), QByteArray("show=no\n"));
        setting.close();
        {
            Scanner later;
            QVERIFY(!later.window->findChild<QAction*>("mnuLinkDetails")->isChecked());
        }
        details->trigger();
        QCOMPARE(cell("sMAC", 1), PeerHardware(1));
    }

    // A peer that answered and then left: its entry still holds its hardware
    // address, confirmed before the scan, which is no presence.
    void aPeerThatLeftIsDead() {
        Scanner s;
        QVERIFY(s.scan("198.18.0.4", "198.18.0.4"));
        QCOMPARE(s.record("198.18.0.4").ping, std::string("No echo"));
        const QString pid = PeerPids().at(2);
        InNamespace(pid, {"ip", "link", "set", "vorlan1", "down"});
        QThread::msleep(3000); // older than the window's resolving ahead
        const bool scanned = s.scan("198.18.0.4", "198.18.0.4");
        InNamespace(pid, {"ip", "link", "set", "vorlan1", "up"});
        QVERIFY(scanned);
        QCOMPARE(s.record("198.18.0.4").ping, std::string("Dead"));
    }

    // Beyond a router only echoes count: the far peer answers as ever, and once it
    // drops echo requests it is dead, though it would answer ARP and UDP.
    void beyondARouterEchoAlone() {
        const QString far = qEnvironmentVariable("VORLAN_FAR_PEER_PID");
        QVERIFY(!far.isEmpty());
        Scanner s;
        QVERIFY(s.scan(testnet::FarPeer, testnet::FarPeer));
        QVERIFY(s.record(testnet::FarPeer).ping != "Dead" && s.record(testnet::FarPeer).ping != "No echo");
        InNamespace(far, {"nft", "add", "table", "ip", "quiet"});
        InNamespace(far, {"nft", "add chain ip quiet input { type filter hook input priority 0; }"});
        InNamespace(far, {"nft", "add", "rule", "ip", "quiet", "input", "icmp", "type", "echo-request", "drop"});
        const bool scanned = s.scan(testnet::FarPeer, testnet::FarPeer);
        InNamespace(far, {"nft", "delete", "table", "ip", "quiet"});
        QVERIFY(scanned);
        QCOMPARE(s.record(testnet::FarPeer).ping, std::string("Dead"));
    }

    // Without any ICMP socket (the ping group range is closed and the workers run
    // without CAP_NET_RAW) the neighbour table still finds every host on the link.
    void withoutIcmpTheTableFindsTheHosts() {
        QFile range("/proc/sys/net/ipv4/ping_group_range");
        QVERIFY(range.open(QIODevice::ReadOnly));
        const QByteArray before = range.readAll();
        range.close();
        QVERIFY(range.open(QIODevice::WriteOnly));
        range.write("1 0");
        range.close();
        Scanner s({"/usr/bin/setpriv", "--bounding-set=-net_raw", "--inh-caps=-net_raw", "--"});
        const bool scanned = s.scan("198.18.0.2", "198.18.0.7");
        QVERIFY(range.open(QIODevice::WriteOnly));
        range.write(before);
        range.close();
        QVERIFY(scanned);
        for (int k : {0, 1, 2, 3}) {
            const ScanRecord& r = s.record("198.18.0." + QString::number(k + 2));
            QCOMPARE(r.ping, std::string("No echo"));
            QCOMPARE(QString::fromStdString(r.macAddress), PeerHardware(k));
        }
        QCOMPARE(s.record("198.18.0.6").ping, std::string("Dead"));
        QCOMPARE(s.record("198.18.0.7").ping, std::string("Dead"));
    }

    // A range where nobody is: every address dead, and the scan finishes.
    void anAllAbsentRangeFinishes() {
        Scanner s;
        QVERIFY(s.scan("198.18.0.100", "198.18.0.140"));
        QCOMPARE(s.window->run().intake().deadCount, 41);
        QCOMPARE(s.window->run().intake().activeCount, 0);
    }
};

QTEST_MAIN(PresenceScanTest)
#include "presence_scan_test.moc"
