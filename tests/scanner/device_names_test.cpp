// Names of devices in the scanner window, on one peer (run-in-testnet --peers 1,
// 198.18.0.2): a name given with Name This Device… shows in the row's tooltip and in
// vorlan-scan's records, which read the same history in the private XDG_DATA_HOME;
// one given with vorlan-scan --label shows in the window's next scan.
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/scanner_state.hpp"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTextDocument>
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
    // Name This Device… of the top row, answered by the stand-in.
    bool name(const std::optional<QString>& answer) {
        answer_ = answer;
        std::unique_ptr<QMenu> menu(window_->makeRowMenu(0));
        QAction* entry = menu->findChild<QAction*>("mnuNameDevice");
        if (!entry || !entry->isEnabled()) return false;
        entry->trigger();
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

    void aRowWithoutAHardwareAddressHasNoEntry() {
        QVERIFY(scan("127.0.0.1"));
        answer_ = QString("loopback");
        std::unique_ptr<QMenu> menu(window_->makeRowMenu(0));
        QVERIFY(!menu->findChild<QAction*>("mnuNameDevice")->isEnabled());
    }
};

QTEST_MAIN(DeviceNamesTest)
#include "device_names_test.moc"
