// Without any ICMP socket (run with no ping group and without the raw-socket
// capability) each window tells the user once how to allow ICMP for both: the
// monitor at its first echo, whose reply lines show the failure, and the scanner
// at its first scan, which runs all the same.
#include "app/program_shell.hpp"
#include "monitor/ui/form_main.hpp"
#include "monitor/ui/reply_surface.hpp"
#include "probe/status.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/worker_deploy.hpp"
#include "ui_kit/qt_text.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using vorlan::FormMain;

class IcmpHintTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toldOnceWhenNoIcmpSocketOpens() {
        auto boxes = [] {
            QList<QMessageBox*> found;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) found << box;
            return found;
        };
        vorlan::ProgramShell shell; // the worker placed, as at the program's start
        FormMain& w = shell.monitor();
        w.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
        w.pingCommand();
        QVERIFY(w.runActive());
        w.findChild<QTimer*>("Timer1")->stop();
        w.tick();
        QCOMPARE(boxes().size(), 1);
        QMessageBox* box = boxes().first();
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY2(box->text().contains("ping_group_range") && box->text().contains("cap_net_raw"),
                 qPrintable(box->text()));
        // The capability on the echo helper and the worker at their paths helps
        // both windows; the window itself never takes one. No helper stands beside
        // this program: the path is where one is looked for.
        const std::string& worker = shell.state().scanner.workerPath;
        QVERIFY(!worker.empty());
        QCOMPARE(w.echoHelperPath(),
                 vorlan::ToStdString(QCoreApplication::applicationDirPath()) + "/vorlan-echo-helper");
        QVERIFY2(box->text().contains(vorlan::ToQString(vorlan::IcmpRemedy(w.echoHelperPath(), worker))),
                 qPrintable(box->text()));
        // The run goes on while the box is open, and the box comes only once.
        w.tick();
        box->close();
        w.tick();
        QCOMPARE(boxes().size(), 0);
        const QStringList lines = w.findChild<vorlan::ReplySurface*>("Text12")->lines();
        QCOMPARE(lines.size(), 6);
        QVERIFY2(lines[3].contains("  ip general failure  "), qPrintable(lines[3]));
        QCOMPARE(w.runStats().lost, 3.0);
    }

    // The worker file carries no capability and the process cannot give one: the
    // first scan says so, what helps, and runs; the next scan says nothing.
    void scannerToldOnceAtItsFirstScan() {
        vorlan::ScannerState shared;
        vorlan::DeployEmbeddedWorker(shared);
        QVERIFY2(shared.workerProblem.empty(), shared.workerProblem.c_str());
        QWidget monitor;
        QStringList notices, information;
        vorlan::FormIPScan::Options options;
        options.state = &shared;
        options.prompts = vorlan::MessageBoxes([&](const vorlan::MessageBox& box) {
            using Kind = vorlan::MessageBox::Kind;
            if (box.kind == Kind::Notice)
                notices << box.text;
            else if (box.kind == Kind::Information)
                information << box.text;
            else if (box.kind == Kind::Warning)
                [&] { QFAIL(qPrintable(box.text)); }();
            else
                return vorlan::MessageBoxes().show(box);
            return true;
        });
        vorlan::FormIPScan scanner(&monitor, options);
        for (int scan = 1; scan <= 2; ++scan) {
            QSignalSpy finished(&scanner, &vorlan::FormIPScan::scanFinished);
            scanner.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
            scanner.findChild<QLineEdit*>("TextIP2")->setText("127.0.0.3");
            scanner.startCommand();
            QVERIFY(finished.count() > 0 || finished.wait(30000));
            QCOMPARE(scanner.run().intake().deadCount, 3);
            QCOMPARE(information.size(), scan);
            QCOMPARE(notices.size(), 1);
        }
        // The remedy names where the monitor's echo helper is looked for.
        const std::string helper = vorlan::ToStdString(QCoreApplication::applicationDirPath()) + "/vorlan-echo-helper";
        QCOMPARE(notices[0], vorlan::ToQString(vorlan::WorkerIcmpHint(EACCES, helper, shared.workerPath)));
    }
};

QTEST_MAIN(IcmpHintTest)
#include "icmp_hint_test.moc"
