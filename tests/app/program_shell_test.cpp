// The program's shell in the test network: result messages that reach the
// monitor's endpoint, routed by the shell before and after the scanner window is
// loaded.
#include "app/program_shell.hpp"
#include "monitor/ui/form_main.hpp"
#include "platform/result_endpoint.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/ui/form_ip_scan.hpp"

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace vorlan;

namespace {

QStringList Endpoints() {
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/vorlan").entryList(QDir::System | QDir::NoDotAndDotDot);
}

// Sends one message to `handle` as a worker does, the window's event loop running
// meanwhile, which answers it.
SendOutcome Send(uint32_t handle, uint32_t kind, const std::string& payload) {
    SendOutcome outcome = SendOutcome::NotDelivered;
    std::atomic<bool> done = false;
    std::thread sender([&] {
        outcome = SendResultMessage(handle, kind, payload);
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done.load(); }, 10000); // the outcome tells a failure
    sender.join();
    return outcome;
}

FormMain::Options QuietBoxes() {
    FormMain::Options options;
    options.prompts = MessageBoxes([](const MessageBox&) { return true; });
    return options;
}

} // namespace

class ProgramShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Before the monitor's first activation there is no scanner window: the shell's
    // route takes the message alone, and a report during a ping run names the host.
    void beforeTheScannerLoadsTheRouteTakesTheMessage() {
        ProgramShell shell(QuietBoxes());
        QVERIFY(!shell.scanner());
        const QStringList endpoints = Endpoints();
        QCOMPARE(endpoints.size(), 1);
        shell.state().route.messageMode = MessageMode::Ping;
        QCOMPARE(Send(endpoints.first().toUInt(), 3, "  pc-7.vorlan.test  "), SendOutcome::Delivered);
        QCOMPARE(shell.state().route.monitorHostText, std::string("pc-7.vorlan.test"));
        QCOMPARE(&shell.monitor().route(), &shell.state().route);
        QVERIFY(!shell.scanner());
    }

    // Once the scanner window is loaded, a scan report that reaches the monitor's
    // endpoint is filed into the scanner window's run.
    void aScanReportAtTheMonitorReachesTheScanner() {
        ProgramShell shell(QuietBoxes());
        shell.monitor().show();
        QTRY_VERIFY(shell.scanner());
        FormIPScan& scanner = *shell.scanner();
        QVERIFY(!scanner.isVisible());
        QCOMPARE(&scanner.route(), &shell.state().route);
        QCOMPARE(&scanner.state(), &shell.state().scanner);

        QSignalSpy finished(&scanner, &FormIPScan::scanFinished);
        scanner.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
        scanner.findChild<QLineEdit*>("TextIP2")->setText("127.0.0.1");
        scanner.startCommand();
        QVERIFY(finished.count() > 0 || finished.wait(20000));
        QCOMPARE(shell.state().route.messageMode, MessageMode::Scan);

        QStringList endpoints = Endpoints();
        endpoints.removeAll(QString::number(scanner.handle()));
        QCOMPARE(endpoints.size(), 1);
        const int32_t received = scanner.run().intake().receivedCount;
        QCOMPARE(Send(endpoints.first().toUInt(), 3, "0,7,64,at-monitor.vorlan.test,"), SendOutcome::Delivered);
        QCOMPARE(scanner.run().intake().receivedCount, received + 1);
        QCOMPARE(scanner.run().intake().results.at(0).texts.hostName, std::string("at-monitor.vorlan.test"));
        QCOMPARE(shell.state().route.monitorHostText, std::string());
    }
};

QTEST_MAIN(ProgramShellTest)
#include "program_shell_test.moc"
