// The vendor names in the windows, on the offscreen platform inside the test network
// (run-in-testnet --peer): the tooltip of each MAC Address label of the scanner's
// table after a real scan, with the vendor list from the test's own XDG_DATA_HOME,
// and the vendor list's line in the about box.
#include "netns/testnet.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/scanner_state.hpp"
#include "scanner/ui/worker_deploy.hpp"
#include "ui_kit/message_boxes.hpp"
#include "window_commands/ui/about_box.hpp"

#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

using namespace vorlan;

namespace {

const QByteArray Header = "Registry,Assignment,Organization Name,Organization Address\r\n";

QString VendorFolder() { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/vorlan/ieee"; }

void WriteVendorFiles(const QByteArray& oui36, const QByteArray& oui) {
    QDir().mkpath(VendorFolder());
    const std::pair<const char*, QByteArray> files[] = {
        {"oui36.csv", Header + oui36},   {"iab.csv", Header}, {"mam.csv", Header}, {"oui.csv", Header + oui},
        {".lastupdate", "1661630937\n"}, // 2022-08-27
    };
    for (const auto& [name, bytes] : files) {
        QFile file(VendorFolder() + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
}

bool Run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The tooltip that hovering over `label` shows.
QString HoverText(QLabel* label) {
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &hover);
    return label->toolTip();
}

} // namespace

class VendorWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The peer's hardware address is of a 36-bit assignment inside a 24-bit one;
    // the second address is dead.
    void macAddressTooltips() {
        const char* peer = std::getenv("VORLAN_PEER_PID");
        QVERIFY2(peer, "needs run-in-testnet --peer");
        QVERIFY(Run("nsenter", {QString("--net=/proc/%1/ns/net").arg(peer), "ip", "link", "set", "vorlan1", "address",
                                "70:b3:d5:f2:f1:23"}));

        ScannerState shared;
        DeployEmbeddedWorker(shared);
        QVERIFY2(shared.workerProblem.empty(), shared.workerProblem.c_str());
        QWidget monitor;
        FormIPScan::Options options;
        options.state = &shared;
        QStringList boxes; // the finish's box, or what else the scan tells
        options.prompts = MessageBoxes([&boxes](const MessageBox& box) {
            boxes << box.text;
            return true;
        });
        FormIPScan window(&monitor, options);
        QSignalSpy finished(&window, &FormIPScan::scanFinished);
        window.findChild<QLineEdit*>("TextIP")->setText(testnet::Peer);
        window.findChild<QLineEdit*>("TextIP2")->setText("198.18.0.3");
        window.startCommand();
        QVERIFY(finished.count() > 0 || finished.wait(30000));
        QVERIFY2(boxes.size() == 1 && boxes[0].startsWith("Scanning finished"), qPrintable(boxes.join('|')));

        // The list is read when a vendor is first shown, not before: these files
        // come after the scan.
        WriteVendorFiles("MA-S,70B3D5F2F,\"Sub-Assignment, Ltd\",\"1 Road\r\nTown\"\r\n",
                         "MA-L,70B3D5,IEEE Registration Authority,\r\n");
        auto mac = [&window](int row) { return window.findChild<QLabel*>("sMAC" + QString::number(row)); };
        // The table's values stay as they were.
        QCOMPARE(mac(0)->text(), QString("70-B3-D5-F2-F1-23"));
        QCOMPARE(mac(1)->text(), QString());
        // The list loads on a thread of its own; until it is there the tooltip says so.
        const QString first = HoverText(mac(0));
        QVERIFY2(first == "Loading the vendor list..." || first == "Sub-Assignment, Ltd", qPrintable(first));
        QTRY_COMPARE_WITH_TIMEOUT(mac(0)->toolTip(), QString("Sub-Assignment, Ltd"), 10000);
        QCOMPARE(HoverText(mac(0)), QString("Sub-Assignment, Ltd"));
        QCOMPARE(QToolTip::text(), QString("Sub-Assignment, Ltd"));
        QCOMPARE(HoverText(mac(1)), QString()); // nothing to name in a dead row
        // Loaded once: changed files reach the next window, not this one.
        WriteVendorFiles("", "");
        QCOMPARE(HoverText(mac(0)), QString("Sub-Assignment, Ltd"));
        QTRY_VERIFY_WITH_TIMEOUT(window.unreapedWorkers() == 0, 20000);
    }

    // The about box gives the list's date, or says that no list is installed.
    void aboutBoxLine() {
        WriteVendorFiles("", "MA-L,70B3D5,IEEE Registration Authority,\r\n");
        {
            AboutBox box(nullptr);
            QCOMPARE(box.findChild<QLabel*>("AboutVendorList")->text(),
                     QString("Hardware vendors from the IEEE lists of 2022-08-27."));
        }
        // No user folder and an empty system folder (in this test's own mount namespace).
        QVERIFY(QDir(VendorFolder()).removeRecursively());
        const bool systemFolder = QDir("/var/lib/ieee-data").exists();
        if (systemFolder)
            QVERIFY2(::mount("none", "/var/lib/ieee-data", "tmpfs", 0, nullptr) == 0, std::strerror(errno));
        {
            AboutBox box(nullptr);
            QCOMPARE(box.findChild<QLabel*>("AboutVendorList")->text(),
                     QString("No list of hardware vendors is installed (Debian package ieee-data)."));
        }
        if (systemFolder) QCOMPARE(::umount("/var/lib/ieee-data"), 0);
    }
};

QTEST_MAIN(VendorWindowTest)
#include "vendor_window_test.moc"
