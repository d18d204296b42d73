// The scan history in the scanner window, on a bridge of five peers
// (run-in-testnet --peers 5, 198.18.0.2 to .6): between two scans one peer joins,
// one leaves, one gets a new hardware address and one a new randomised one; each
// change is told once, on its row's IP label and in Changes Only. A damaged
// database gives one warning and the scans go on; a history of 1,000 scans of a
// /24 is not read at start-up; a database that another program keeps locked holds
// the window up neither at a scan's finish nor at its end.
#include "history/history_store.hpp"
#include "platform/spawn.hpp"
#include "scanner/recorded_scanner.hpp"
#include "scanner/scan_processes.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/result_grid.hpp"
#include "scanner/ui/scanner_state.hpp"
#include "scanner/ui/worker_deploy.hpp"
#include "temp_folder.hpp"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace vorlan;

namespace {

ScannerState shared;

QStringList PeerPids() { return qEnvironmentVariable("VORLAN_PEER_PIDS").split(' ', Qt::SkipEmptyParts); }

// Runs `ip` in the network namespace of peer k (0 = 198.18.0.2).
void PeerIp(int k, const QStringList& arguments) {
    QProcess p;
    p.start("nsenter", QStringList{"--net=/proc/" + PeerPids().at(k) + "/ns/net", "--", "ip"} + arguments);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) qFatal("ip %s failed", qPrintable(arguments.join(' ')));
}
void SetHardware(int k, const QString& address) { PeerIp(k, {"link", "set", "vorlan1", "address", address}); }
QString PeerAddress(int k) { return "198.18.0." + QString::number(k + 2) + "/24"; }

// A scanner window whose boxes are kept as records.
struct Scanner : testing::RecordedScanner {
    Scanner() : RecordedScanner(&shared) {}
    // Runs a scan to its finish and, unless told otherwise, until the history has
    // stored it.
    bool scan(const QString& from, const QString& to, bool stored = true) {
        if (!scanToFinish(from, to)) return false;
        if (!stored) return true;
        // The scan is stored and compared off the window's thread.
        return QTest::qWaitFor([this] { return !window->historyPending(); }, 15000);
    }
    int count(MessageBox::Kind kind) const {
        return int(std::count_if(boxes.begin(), boxes.end(), [kind](const MessageBox& b) { return b.kind == kind; }));
    }
    QLabel* ip(int row) const { return window->findChild<QLabel*>("sIP" + QString::number(row)); }
    QAction* item(const char* name) const { return window->findChild<QAction*>(name); }
    // The rows in use: IP text and tooltip.
    QList<QPair<QString, QString>> rows() const {
        QList<QPair<QString, QString>> shown;
        for (int r = 0; r < 26 && !ip(r)->text().isEmpty(); ++r) shown.append({ip(r)->text(), ip(r)->toolTip()});
        return shown;
    }
};

// Another program's connection to the history that holds its write lock until
// released or gone.
class LockHolder {
public:
    LockHolder() {
        {
            HistoryStore made; // as the other program would have made it
            std::string error;
            if (!made.open(HistoryPath(), error)) qFatal("%s", error.c_str());
        }
        if (sqlite3_open(HistoryPath().c_str(), &db_) != SQLITE_OK ||
            sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("cannot lock the history");
    }
    ~LockHolder() { release(); }
    void release() {
        if (db_) sqlite3_close_v2(db_); // the transaction rolls back
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

// The start times of the stored scans, in the order they were stored.
QList<qint64> StoredStarts() {
    QList<qint64> starts;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_open_v2(HistoryPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT started FROM scan ORDER BY id", -1, &select, nullptr) == SQLITE_OK)
        while (sqlite3_step(select) == SQLITE_ROW) starts << sqlite3_column_int64(select, 0);
    sqlite3_finalize(select);
    sqlite3_close_v2(db);
    return starts;
}

QString When(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd HH:mm:ss"); }

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class HistoryScanTest : public QObject {
    Q_OBJECT
    std::unique_ptr<testing::TempFolder> data_;
    QString dataFolder() const { return QString::fromStdString(data_->path()) + "/vorlan"; }

private Q_SLOTS:
    void init() {
        // Each test its own history.
        data_ = std::make_unique<testing::TempFolder>("history-data");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data_->path()));
        shared = {};
        DeployEmbeddedWorker(shared);
        QVERIFY2(shared.workerProblem.empty(), shared.workerProblem.c_str());
        // Every peer at its address again, whatever the test before changed.
        for (int k = 0; k < 5; ++k) PeerIp(k, {"addr", "replace", PeerAddress(k), "dev", "vorlan1"});
        QVERIFY(QProcess::execute("ip", {"neigh", "flush", "dev", "vorlan0"}) == 0);
    }
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(testing::RunningWorkersHere() == 0, 20000); }

    void eachChangeOnceOnItsRowAndInTheFilter() {
        // Before: peer 4 (198.18.0.6) is not there yet, peer 2 has a fixed
        // hardware address and peer 3 a randomised one.
        PeerIp(4, {"addr", "del", PeerAddress(4), "dev", "vorlan1"});
        SetHardware(2, "00:16:3e:00:00:04");
        SetHardware(3, "02:00:00:00:00:05");
        Scanner s;
        QVERIFY(!s.item("mnuShowChanges")->isEnabled());
        QVERIFY(s.item("mnuKeepHistory")->isChecked());
        QVERIFY(s.scan("198.18.0.1", "198.18.0.7"));
        QCOMPARE(s.window->run().intake().activeCount, 5);
        // The first scan of the range: every answering row says since when, none changed.
        for (int r = 0; r < 5; ++r) {
            QVERIFY2(s.ip(r)->toolTip().startsWith("First seen: "), qPrintable(s.ip(r)->toolTip()));
            QVERIFY(!s.ip(r)->font().underline());
        }
        QCOMPARE(s.ip(5)->toolTip(), QString()); // 198.18.0.6: dead, never seen
        QVERIFY(s.item("mnuShowChanges")->isEnabled());

        // Between the scans: peer 4 joins, peer 1 leaves, peer 2 gets a new
        // hardware address, peer 3 another randomised one.
        PeerIp(4, {"addr", "add", PeerAddress(4), "dev", "vorlan1"});
        PeerIp(1, {"addr", "del", PeerAddress(1), "dev", "vorlan1"});
        SetHardware(2, "00:16:3e:00:00:44");
        SetHardware(3, "06:00:00:00:00:55");
        QVERIFY(QProcess::execute("ip", {"neigh", "flush", "dev", "vorlan0"}) == 0);
        QVERIFY(s.scan("198.18.0.1", "198.18.0.7"));
        QVERIFY(s.count(MessageBox::Kind::Notice) == 0 && s.count(MessageBox::Kind::Warning) == 0);

        const QStringList changed[] = {
            {"198.18.0.3", "Gone: present in the last scan, absent now"},
            {"198.18.0.4", "Hardware address changed: 00-16-3E-00-00-04 \u2192 00-16-3E-00-00-44"},
            {"198.18.0.5", "Randomised hardware address rotated: 02-00-00-00-00-05 \u2192 06-00-00-00-00-55"},
            {"198.18.0.6", "New: not seen in earlier scans"},
        };
        for (int r = 0; r < 7; ++r) {
            const QString tip = s.ip(r)->toolTip();
            const bool isChanged = r >= 2 && r <= 5;
            QCOMPARE(s.ip(r)->font().underline(), isChanged);
            QCOMPARE(s.ip(r)->palette().color(QPalette::WindowText) == QColor(ChangedIpColour), isChanged);
            if (isChanged) {
                QCOMPARE(s.ip(r)->text(), changed[r - 2][0]);
                QCOMPARE(tip.split('\n').first(), changed[r - 2][1]); // told once, first
                QCOMPARE(tip.count(": "), 1 + tip.count("seen: "));
            } else if (r < 2) {
                QVERIFY2(tip.startsWith("First seen: "), qPrintable(tip));
            }
        }
        // The exports' values stay as they were.
        QCOMPARE(s.window->snapshot()[3].texts.macAddress, std::string("00-16-3E-00-00-44"));

        // Changes Only: the four rows, the gone one dead; Show All gives them all back.
        s.item("mnuShowChanges")->trigger();
        const auto rows = s.rows();
        QCOMPARE(rows.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rows[i].first, changed[i][0]);
            QCOMPARE(rows[i].second.split('\n').first(), changed[i][1]);
        }
        QCOMPARE(s.window->run().intake().results[0].texts.ping, std::string("Dead"));
        s.item("mnuShowAll")->trigger();
        QCOMPARE(s.rows().size(), 7);

        // A third scan with nothing changed marks nothing.
        QVERIFY(s.scan("198.18.0.1", "198.18.0.7"));
        for (int r = 0; r < 7; ++r) QVERIFY(!s.ip(r)->font().underline());
        s.item("mnuShowChanges")->trigger();
        QCOMPARE(s.rows().size(), 0);

        // Cleared: the next scan has nothing to compare with.
        s.item("mnuClearHistory")->trigger();
        QTRY_COMPARE(s.boxes.last().text, QString("The scan history is cleared."));
        HistoryStore store;
        std::string error;
        QVERIFY(store.open(HistoryPath(), error));
        QCOMPARE(store.scanCount(), 0);
    }

    void turnedOffNothingIsStored() {
        Scanner s;
        s.item("mnuKeepHistory")->trigger();
        QVERIFY(!s.item("mnuKeepHistory")->isChecked());
        QCOMPARE(Bytes(dataFolder() + "/history.conf"), QByteArray("keep=no\n"));
        QVERIFY(s.scan("198.18.0.1", "198.18.0.3"));
        QVERIFY(!QFile::exists(dataFolder() + "/history.sqlite"));
        QVERIFY(!s.item("mnuShowChanges")->isEnabled());
        QCOMPARE(s.ip(1)->toolTip(), QString());
        QCOMPARE(s.count(MessageBox::Kind::Notice), 0);
        // A window made later keeps the setting.
        Scanner later;
        QVERIFY(!later.item("mnuKeepHistory")->isChecked());
    }

    void aDamagedDatabaseWarnsOnceAndScansGoOn() {
        QVERIFY(QDir().mkpath(dataFolder()));
        const QString path = dataFolder() + "/history.sqlite";
        QByteArray damaged = "SQLite format 3";
        damaged.append(char(0));
        damaged.append(QByteArray(8192, char(0x5A)));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        Scanner s;
        QVERIFY(s.scan("198.18.0.1", "198.18.0.3"));
        QCOMPARE(s.window->run().intake().activeCount, 3);
        QCOMPARE(s.count(MessageBox::Kind::Notice), 1);
        // Told when the store fails, after the finish's box: the store works off the window's thread.
        const QString text = std::find_if(s.boxes.begin(), s.boxes.end(), [](const MessageBox& b) {
                                 return b.kind == MessageBox::Kind::Notice;
                             })->text;
        QVERIFY2(text.startsWith("The scan history in " + path + " cannot be used: "), qPrintable(text));
        QVERIFY2(text.endsWith(". Scans go on without history; the file is left as it is."), qPrintable(text));
        QVERIFY(s.scan("198.18.0.1", "198.18.0.3"));
        QCOMPARE(s.count(MessageBox::Kind::Notice), 1);
        QCOMPARE(s.window->run().intake().activeCount, 3);
        QVERIFY(!s.item("mnuShowChanges")->isEnabled());
        // Clearing it is refused, with a word why.
        s.item("mnuClearHistory")->trigger();
        QCOMPARE(s.boxes.last().kind, MessageBox::Kind::Warning);
        QVERIFY(s.boxes.last().text.contains("cannot be cleared; the file is left as it is."));
        QCOMPARE(s.count(MessageBox::Kind::Notice), 1);
        QCOMPARE(Bytes(path), damaged);
    }

    // While another program holds the lock, the window's events go on, no mark
    // comes, and a scan finished meanwhile waits its turn; once the lock is
    // freed, both are stored in their order and the last one's marks arrive.
    void aLockedHistoryHoldsTheWindowUpNowhere() {
        LockHolder other;
        Scanner s;
        QVERIFY(s.scan("198.18.0.1", "198.18.0.3", false));
        QVERIFY(s.window->historyPending());
        QTimer tick;
        tick.setSingleShot(true);
        QSignalSpy ticked(&tick, &QTimer::timeout);
        tick.start(10);
        QVERIFY(ticked.wait(2000)); // the window's event loop runs
        QVERIFY(s.window->historyPending());
        QCOMPARE(s.ip(0)->toolTip(), QString());
        QVERIFY(!s.item("mnuShowChanges")->isEnabled());

        QVERIFY(s.scan("198.18.0.3", "198.18.0.3", false));
        other.release(); // within the store's busy timeout of the first scan
        QTRY_VERIFY_WITH_TIMEOUT(!s.window->historyPending(), 15000);
        QCOMPARE(s.count(MessageBox::Kind::Notice), 0);
        const QList<qint64> starts = StoredStarts();
        QCOMPARE(starts.size(), 2);
        QVERIFY(starts[0] < starts[1]);
        // The second scan, compared with the first one stored before it.
        QCOMPARE(s.ip(0)->text(), QString("198.18.0.3"));
        QCOMPARE(s.ip(0)->toolTip(), "First seen: " + When(starts[0]) + "\nLast seen: " + When(starts[1]));
        QVERIFY(s.item("mnuShowChanges")->isEnabled());
    }

    // The window's end waits briefly for a store that cannot get the lock, then
    // says on standard error which scan was not stored.
    void anEndWhileLockedTellsWhatWasNotStored() {
        LockHolder other;
        Scanner s;
        QVERIFY(s.scan("198.18.0.1", "198.18.0.3", false));
        QVERIFY(s.window->historyPending());
        testing::TempFolder temp("history-end");
        const std::string said = temp.path() + "/stderr";
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        const int file = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY(saved >= 0 && file >= 0);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
        s.window.reset(); // as at the program's end
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        const QString text = QString::fromUtf8(Bytes(QString::fromStdString(said)));
        QVERIFY2(text.startsWith("vorlan: the scan that finished at ") &&
                     text.contains(" was not stored in the scan history in " + QString::fromStdString(HistoryPath())),
                 qPrintable(text));
        other.release();
        QCOMPARE(StoredStarts().size(), 0);
    }

    // A peer that drops echo requests and UDP is seen by its ARP answer once; scanned
    // again while its entry is still REACHABLE it is dead, and not gone.
    void aQuietPeerIsNotGoneWhileItsEntryIsReachable() {
        const QString quiet = "nft add table ip quiet; nft add chain ip quiet input "
                              "'{ type filter hook input priority 0; }'; "
                              "nft add rule ip quiet input icmp type echo-request drop; "
                              "nft add rule ip quiet input meta l4proto udp drop";
        QVERIFY(QProcess::execute("nsenter", {"--net=/proc/" + PeerPids().at(1) + "/ns/net", "sh", "-c", quiet}) == 0);
        Scanner s;
        const bool first = s.scan("198.18.0.3", "198.18.0.3");
        QTest::qWait(2500); // the ARP answer now older than a scan's probe allows
        const bool second = first && s.scan("198.18.0.3", "198.18.0.3");
        QProcess::execute("nsenter",
                          {"--net=/proc/" + PeerPids().at(1) + "/ns/net", "nft", "delete", "table", "ip", "quiet"});
        QVERIFY(second);
        QCOMPARE(s.window->run().intake().results[0].texts.ping, std::string("Dead"));
        QVERIFY2(!s.ip(0)->toolTip().startsWith("Gone"), qPrintable(s.ip(0)->toolTip()));
        QVERIFY(!s.ip(0)->font().underline());
    }

    void aLongHistoryIsNotReadAtStartUp() {
        const int64_t first = 1700000000;
        {
            HistoryStore store;
            std::string error;
            QVERIFY(store.open(HistoryPath(), error));
            for (int i = 0; i < 1000; ++i) {
                FinishedScan scan{first + i * 60,
                                  first + i * 60 + 5,
                                  {IpAddress::V4({198, 18, 0, 0}), IpAddress::V4({198, 18, 0, 255})},
                                  true,
                                  {}};
                for (uint32_t host = 0; host < 256; ++host)
                    scan.rows.push_back({IpAddress::V4(0xC6120000 + host),
                                         host >= 1 && host <= 7 ? HostVerdict::Echo : HostVerdict::Dead, 1, 64, "",
                                         HardwareAddress::FromBits(0x00163E000000 + host % 10)});
                QVERIFY(store.record(scan, error));
            }
            QCOMPARE(store.scanCount(), 1000);
        }
        const QString wal = HistoryPath().c_str() + QString("-wal");
        QVERIFY(!QFile::exists(wal)); // closed: the log went into the file
        Scanner s;
        QCoreApplication::processEvents();
        QVERIFY(!QFile::exists(wal)); // not opened
        QVERIFY(s.scan("198.18.0.1", "198.18.0.7"));
        QVERIFY(s.item("mnuShowChanges")->isEnabled());
        QVERIFY2(s.ip(1)->toolTip().contains("First seen: " +
                                             QDateTime::fromSecsSinceEpoch(first).toString("yyyy-MM-dd HH:mm:ss")),
                 qPrintable(s.ip(1)->toolTip()));
        // 198.18.0.7 answered in every stored scan, not now.
        QVERIFY(s.ip(6)->toolTip().startsWith("Gone: "));
        QCOMPARE(s.count(MessageBox::Kind::Notice), 0);
    }
};

QTEST_MAIN(HistoryScanTest)
#include "history_scan_test.moc"
