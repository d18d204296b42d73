// Names of devices in the scanner window, on one peer (run-in-testnet --peers 1,
// 198.18.0.2): a name given with Name This Device… shows in the row's tooltip and in
// vorlan-scan's records, which read the same history in the private XDG_DATA_HOME;
// one given with vorlan-scan --label shows in the window's next scan. Scan Again
// Every… repeats the scan quietly, tells a new device once, and keeps its interval.
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/scanner_state.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace vorlan;

namespace {

// vorlan-scan's record of one address, as JSON.
QJsonObject CommandLineRecord(const QString& address) {
    QProcess scan;
    scan.start(VORLAN_SCAN_PROGRAM, {"--worker", VORLAN_WORKER_PROGRAM, "--format", "jsonl", address});
    if (!scan.waitForFinished(60000)) qFatal("vorlan-scan did not end");
    return QJsonDocument::fromJson(scan.readAllStandardOutput()).object();
}

// Runs `ip` in the peer's network namespace.
void PeerIp(const QStringList& arguments) {
    QProcess p;
    const QString peer = qEnvironmentVariable("VORLAN_PEER_PIDS").split(' ', Qt::SkipEmptyParts).at(0);
    p.start("nsenter", QStringList{"--net=/proc/" + peer + "/ns/net", "--", "ip"} + arguments);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) qFatal("ip %s failed", qPrintable(arguments.join(' ')));
}

int CommandLine(const QStringList& arguments) {
    QProcess p;
    p.start(VORLAN_SCAN_PROGRAM, arguments);
    if (!p.waitForFinished(60000)) qFatal("vorlan-scan did not end");
    return p.exitCode();
}

} // namespace

class DeviceNamesTest : public QObject {
    Q_OBJECT
    QWidget monitor_;
    ScannerState state_;
    QList<MessageBox> boxes_;
    std::optional<QString> answer_; // what the name dialog's stand-in answers
    QString offered_;               // and the name it was offered
    std::unique_ptr<FormIPScan> window_;
    QList<QPair<QString, QString>> notices_; // the desktop notices sent
    std::optional<int> interval_;            // what Scan Again Every…'s stand-in answers

    bool scan(const QString& address) {
        QSignalSpy finished(window_.get(), &FormIPScan::scanFinished);
        window_->findChild<QLineEdit*>("TextIP")->setText(address);
        window_->findChild<QLineEdit*>("TextIP2")->setText(address);
        window_->startCommand();
        if (finished.count() == 0 && !finished.wait(60000)) return false;
        return QTest::qWaitFor([this] { return !window_->historyPending(); }, 15000);
    }
    // The IP label's tooltip as it shows (a name that looks like HTML as it stands).
    QString tooltip() const {
        QTextDocument shown;
        shown.setHtml(window_->findChild<QLabel*>("sIP0")->toolTip());
        return shown.toPlainText();
    }
    // The top row's Name This Device…, from the menu a right click opens; null
    // when the menu does not offer it.
    QAction* rowMenuEntry() {
        QLabel* label = window_->findChild<QLabel*>("sIP0");
        QContextMenuEvent event(QContextMenuEvent::Mouse, label->rect().center(),
                                label->mapToGlobal(label->rect().center()));
        QApplication::sendEvent(label, &event);
        QWidget* menu = QApplication::activePopupWidget();
        return menu ? menu->findChild<QAction*>("mnuNameDevice") : nullptr;
    }
    // Name This Device… of the top row, answered by the stand-in.
    bool name(const std::optional<QString>& answer) {
        answer_ = answer;
        QAction* entry = rowMenuEntry();
        if (!entry) return false;
        entry->trigger();
        QApplication::activePopupWidget()->close();
        QCoreApplication::processEvents(); // the entry's handler runs queued
        return QTest::qWaitFor([this] { return !window_->historyPending(); }, 15000);
    }

private Q_SLOTS:
    void initTestCase() {
        FormIPScan::Options options;
        options.state = &state_;
        options.prompts = MessageBoxes([this](const MessageBox& box) {
            boxes_ << box;
            return true;
        });
        options.askDeviceName = [this](QWidget*, const QString&, const QString& current) {
            offered_ = current;
            return answer_;
        };
        options.askScanRepeat = [this](QWidget*, int) { return interval_; };
        options.sendNotice = [this](const QString& summary, const QString& body) { notices_.append({summary, body}); };
        window_ = std::make_unique<FormIPScan>(&monitor_, options);
        window_->show();
    }

    void aNameGivenInTheWindowShowsInTheCommandLine() {
        QVERIFY(scan("198.18.0.2"));
        const QString mac = window_->findChild<QLabel*>("sMAC0")->text();
        QVERIFY2(!mac.isEmpty(), "the peer's hardware address");
        QVERIFY(!tooltip().contains("Device name"));
        QVERIFY(name(QString("  Lab printer <b>1</b> ")));
        QCOMPARE(offered_, QString());
        QVERIFY2(tooltip().startsWith("Device name: Lab printer <b>1</b>"), qPrintable(tooltip()));
        QCOMPARE(CommandLineRecord("198.18.0.2").value("label").toString(), QString("Lab printer <b>1</b>"));
        // Offered again; cancelled, nothing changes.
        QVERIFY(name(std::nullopt));
        QCOMPARE(offered_, QString("Lab printer <b>1</b>"));
        QVERIFY(tooltip().startsWith("Device name: Lab printer"));
    }

    void aNameGivenOnTheCommandLineShowsInTheWindow() {
        const QString mac = window_->findChild<QLabel*>("sMAC0")->text();
        QCOMPARE(CommandLine({"--label", mac, "Bench scope"}), 0);
        QVERIFY(scan("198.18.0.2"));
        QVERIFY2(tooltip().startsWith("Device name: Bench scope"), qPrintable(tooltip()));
        // An empty name removes it, in both.
        QVERIFY(name(QString("")));
        QVERIFY(!tooltip().contains("Device name"));
        QVERIFY(!CommandLineRecord("198.18.0.2").contains("label"));
    }

    void aRefusedNameIsToldAndNothingKept() {
        boxes_.clear();
        QVERIFY(name(QString("tab\there")));
        QCOMPARE(boxes_.size(), 1);
        QCOMPARE(boxes_.front().kind, MessageBox::Kind::Warning);
        QCOMPARE(boxes_.front().text, QString("The device's name cannot be kept: the name holds a control character."));
        QVERIFY(!tooltip().contains("Device name"));
    }

    void aRepeatedScanTellsANewDeviceOnce() {
        QAction* entry = window_->findChild<QAction*>("mnuScanRepeat");
        QVERIFY(!entry->isChecked()); // off by default
        interval_ = 60;
        entry->trigger();
        QVERIFY(entry->isChecked());
        QCOMPARE(ReadScanRepeat(), 60);
        QVERIFY(scan("198.18.0.2"));
        QTimer* due = window_->scanRepeat().timer();
        QVERIFY(due->isActive());
        QCOMPARE(due->interval(), 60000);

        // A card never seen at the peer's address: told by the next repeated scan,
        // whose finish shows no box.
        PeerIp({"link", "set", "dev", "vorlan1", "address", "00:1b:21:00:00:0c"});
        QProcess::execute("ip", {"neigh", "flush", "dev", "vorlan0"});
        boxes_.clear();
        notices_.clear();
        QSignalSpy finished(window_.get(), &FormIPScan::scanFinished);
        due->start(0);
        QVERIFY(finished.wait(60000));
        QVERIFY(QTest::qWaitFor([this] { return !window_->historyPending(); }, 15000));
        QCOMPARE(notices_.size(), 1);
        QCOMPARE(notices_.front().first, QString("New device on the network"));
        QVERIFY2(notices_.front().second.startsWith("198.18.0.2, 00-1B-21-00-00-0C"),
                 qPrintable(notices_.front().second));
        QCOMPARE(boxes_.size(), 0);
        QVERIFY(due->isActive()); // the next one is due

        // Seen now: the next repeated scan tells nothing.
        due->start(0);
        QVERIFY(finished.wait(60000));
        QVERIFY(QTest::qWaitFor([this] { return !window_->historyPending(); }, 15000));
        QCOMPARE(notices_.size(), 1);

        // Off again, and kept so.
        interval_ = 0;
        entry->trigger();
        QVERIFY(!entry->isChecked());
        QVERIFY(!due->isActive());
        QCOMPARE(ReadScanRepeat(), 0);
    }

    void aRowWithoutAHardwareAddressHasNoEntry() {
        QVERIFY(scan("127.0.0.1"));
        answer_ = QString("loopback");
        QVERIFY(!rowMenuEntry());
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    }
};

QTEST_MAIN(DeviceNamesTest)
#include "device_names_test.moc"
