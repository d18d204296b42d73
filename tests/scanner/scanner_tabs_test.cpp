// The monitor and the scanner window together: the worker put on disk at start-up,
// the scanner loaded hidden at the first activation, the tabs both ways, hiding
// that keeps the scan, and the end of the program from either window.
#include "app/program_shell.hpp"
#include "monitor/ui/form_main.hpp"
#include "scanner/scan_processes.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/worker_deploy.hpp"
#include "scanner/ui/worker_resource.hpp"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorlan;

namespace {

QString DataFolder() { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/vorlan"; }
QString WorkerFile() { return DataFolder() + "/Quellix306"; }

void PressAt(QWidget* picture, int x, int y) { QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(x, y)); }

// Accepts the message boxes of the program while it lives.
class BoxCloser : public QObject {
public:
    QStringList texts;
    BoxCloser() {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    texts << box->text();
                    box->accept();
                }
        });
        timer->start(20);
    }
};

} // namespace

class ScannerTabsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:

    void tabsBothWays() {
        ProgramShell shell;
        FormMain& monitor = shell.monitor();
        QVERIFY(!shell.scanner());
        monitor.show();
        QTRY_COMPARE(monitor.lastFocusName(), QString("TextIP"));
        FormIPScan* scanner = shell.scanner();
        QVERIFY(scanner);
        QVERIFY(!scanner->isVisible());
        QCOMPARE(scanner->pos(), monitor.pos());
        QCOMPARE(scanner->size(), monitor.size());

        // The monitor's strip: x above 3000 and below 5800 twips, y below 290.
        QWidget* monitorPicture = monitor.findChild<QWidget*>("Picture1");
        for (QPoint outside : {QPoint(200, 5), QPoint(387, 5), QPoint(300, 20)}) {
            PressAt(monitorPicture, outside.x(), outside.y());
            QVERIFY2(monitor.isVisible() && !scanner->isVisible(), qPrintable(QString::number(outside.x())));
        }
        QSignalSpy activated(scanner, &FormIPScan::activated);
        PressAt(monitorPicture, 386, 19);
        QVERIFY(scanner->isVisible());
        QVERIFY(!monitor.isVisible());
        QVERIFY(activated.count() > 0 || activated.wait(5000));
        QCOMPARE(scanner->windowTitle(), QString("Vorlan 3.06"));
        QCOMPARE(scanner->lastFocus(), QString("TextIP"));
        QCOMPARE(scanner->pos(), monitor.pos());

        // The scanner's strip: x below 2900 twips, y below 290.
        QWidget* scannerPicture = scanner->findChild<QWidget*>("Picture2");
        for (QPoint outside : {QPoint(194, 5), QPoint(100, 20)}) {
            PressAt(scannerPicture, outside.x(), outside.y());
            QVERIFY(scanner->isVisible() && !monitor.isVisible());
        }
        PressAt(scannerPicture, 193, 19);
        QVERIFY(monitor.isVisible());
        QVERIFY(!scanner->isVisible());
        QCOMPARE(shell.scanner(), scanner); // loaded once
    }

    // Hiding keeps the scan; the switch back shows the same table.
    void hidingKeepsTheScan() {
        BoxCloser boxes;
        ProgramShell shell;
        FormMain& monitor = shell.monitor();
        monitor.show();
        QTRY_VERIFY(shell.scanner());
        FormIPScan* scanner = shell.scanner();
        PressAt(monitor.findChild<QWidget*>("Picture1"), 300, 5);
        QSignalSpy finished(scanner, &FormIPScan::scanFinished);
        scanner->findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
        scanner->findChild<QLineEdit*>("TextIP2")->setText("127.0.0.3");
        scanner->startCommand();
        PressAt(scanner->findChild<QWidget*>("Picture2"), 100, 5);
        QVERIFY(!scanner->isVisible());
        QVERIFY(finished.count() > 0 || finished.wait(20000)); // the scan finishes while hidden
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts[0].startsWith("Scanning finished:   "));
        PressAt(monitor.findChild<QWidget*>("Picture1"), 300, 5);
        QVERIFY(scanner->isVisible());
        QCOMPARE(int(scanner->snapshot().size()), 3);
        QCOMPARE(scanner->findChild<QLabel*>("sIP2")->text(), QString("127.0.0.3"));
        QTRY_COMPARE_WITH_TIMEOUT(testing::RunningWorkersHere(), 0, 20000);
    }

    // Exit in the scanner, or closing it, ends the whole program: every window
    // closes and the scanner's endpoint goes.
    void exitFromTheScanner_data() {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("Exit") << true;
        QTest::newRow("closing the window") << false;
    }
    void exitFromTheScanner() {
        QFETCH(bool, byMenu);
        ProgramShell shell;
        FormMain& monitor = shell.monitor();
        monitor.show();
        QTRY_VERIFY(shell.scanner());
        FormIPScan* scanner = shell.scanner();
        PressAt(monitor.findChild<QWidget*>("Picture1"), 300, 5);
        const QString endpoint =
            QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + "/vorlan/" + QString::number(scanner->handle());
        QVERIFY(QFile::exists(endpoint));
        if (byMenu)
            scanner->findChild<QAction*>("mnuExit")->trigger();
        else
            scanner->close();
        QVERIFY(!scanner->isVisible());
        QVERIFY(!monitor.isVisible());
        QVERIFY(!QFile::exists(endpoint));
    }

    // Exit during a dispatch ends it at its next check: no worker starts for the
    // rest of the range (at 10 ms a worker, 256 addresses take over 2.5 s).
    void exitDuringADispatch() {
        ProgramShell shell;
        FormMain& monitor = shell.monitor();
        monitor.show();
        QTRY_VERIFY(shell.scanner());
        FormIPScan* scanner = shell.scanner();
        PressAt(monitor.findChild<QWidget*>("Picture1"), 300, 5);
        scanner->findChild<QLineEdit*>("TextIP")->setText("127.0.0.0");
        scanner->findChild<QLineEdit*>("TextIP2")->setText("127.0.0.255");
        QTimer::singleShot(300, scanner, [scanner] { scanner->findChild<QAction*>("mnuExit")->trigger(); });
        scanner->startCommand();
        QVERIFY(!monitor.isVisible() && !scanner->isVisible());
        QVERIFY2(scanner->progress().dispatchedCount < 256,
                 qPrintable(QString::number(scanner->progress().dispatchedCount)));
        QCOMPARE(scanner->progress().dispatchTotal, scanner->progress().dispatchedCount);
        QTRY_COMPARE_WITH_TIMEOUT(testing::RunningWorkersHere(), 0, 20000);
    }

    // Start-up keeps an identical worker file of the user and replaces anything else.
    void workerFileAtStartUp_data() {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<bool>("kept");
        QTest::newRow("none") << "" << false;
        QTest::newRow("identical") << "identical" << true;
        QTest::newRow("different bytes") << "different" << false;
        QTest::newRow("cut short") << "cut short" << false;
        QTest::newRow("group-writable") << "group-writable" << false;
        QTest::newRow("another user's") << "foreign" << false;
    }
    void workerFileAtStartUp() {
        QFETCH(QString, plant);
        QFETCH(bool, kept);
        const QByteArray bytes = WorkerProgramBytes();
        QVERIFY(!bytes.isEmpty());
        QDir().mkpath(DataFolder());
        QFile::remove(WorkerFile());
        if (!plant.isEmpty()) {
            QFile f(WorkerFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (plant == "different")
                f.write(QByteArray(bytes.size(), 'x'));
            else if (plant == "cut short")
                f.write(bytes.left(bytes.size() / 2));
            else
                f.write(bytes);
            f.close();
            const std::string path = WorkerFile().toStdString();
            QCOMPARE(::chmod(path.c_str(), plant == "group-writable" ? 0770 : 0700), 0);
            if (plant == "foreign") {
                if (::geteuid() != 0) QSKIP("needs root to give the file to another user");
                QCOMPARE(::chown(path.c_str(), 12345, 12345), 0);
            }
        }
        struct stat before {};
        ::stat(WorkerFile().toStdString().c_str(), &before);

        ProgramShell shell;
        QCOMPARE(shell.state().scanner.workerPath, WorkerFile().toStdString());
        QVERIFY(shell.state().scanner.workerProblem.empty());
        struct stat after {};
        QCOMPARE(::stat(WorkerFile().toStdString().c_str(), &after), 0);
        QCOMPARE(after.st_ino == before.st_ino, kept);
        QCOMPARE(after.st_mode & 07777, mode_t(0700));
        QCOMPARE(after.st_uid, ::geteuid());
        QFile f(WorkerFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == bytes);
    }

    // The first folder that takes the file wins; when none does, each one's cause
    // is told.
    void workerFolders() {
        QTemporaryDir dir;
        const std::string blocked = (dir.path() + "/blocked").toStdString(); // a file where a folder should be
        QFile(QString::fromStdString(blocked)).open(QIODevice::WriteOnly);
        const std::string good = (dir.path() + "/good").toStdString();
        const std::string bytes = WorkerProgramBytes().toStdString();

        WorkerPlacement placement = PlaceWorker({blocked, good}, bytes);
        QCOMPARE(placement.path, good + "/Quellix306");
        QVERIFY(placement.problem.empty());

        placement = PlaceWorker({blocked, blocked + "/deeper"}, bytes);
        QVERIFY(placement.path.empty());
        const QString problem = QString::fromStdString(placement.problem);
        QVERIFY2(problem.startsWith("The scan worker could not be put on disk, so the scanner cannot scan:\n"),
                 qPrintable(problem));
        QVERIFY2(problem.contains(QString::fromStdString(blocked + "/Quellix306")), qPrintable(problem));
        QVERIFY2(problem.contains(QString::fromStdString(blocked + "/deeper/Quellix306")), qPrintable(problem));
    }

    // A folder that another user can change takes no worker: the worker goes into a
    // private folder made fresh, where that user's file renamed over it cannot
    // land, and which goes when the program ends.
    void aFolderOtherUsersCanChangeIsEscaped_data() {
        QTest::addColumn<bool>("madeByThem");
        QTest::newRow("open to all") << false;
        QTest::newRow("made by another user") << true;
    }
    void aFolderOtherUsersCanChangeIsEscaped() {
        QFETCH(bool, madeByThem);
        if (::geteuid() != 0) QSKIP("needs root to act as another user");
        constexpr uid_t Them = 12345;
        QTemporaryDir dir;
        const std::string top = dir.path().toStdString(), usual = top + "/vorlan", shared = top + "/shared";
        QCOMPARE(::chmod(top.c_str(), 0755), 0);
        QCOMPARE(::mkdir(usual.c_str(), 0700), 0);
        QCOMPARE(::mkdir(shared.c_str(), 0700), 0);
        QCOMPARE(::chmod(shared.c_str(), 01777), 0); // as /tmp
        if (madeByThem)
            QCOMPARE(::chown(usual.c_str(), Them, Them), 0);
        else
            QCOMPARE(::chmod(usual.c_str(), 0777), 0);
        const std::string bytes = WorkerProgramBytes().toStdString();

        const WorkerPlacement placement = PlaceWorker({usual}, bytes, {shared});
        QVERIFY2(placement.problem.empty(), placement.problem.c_str());
        const QString path = QString::fromStdString(placement.path);
        QVERIFY2(path.startsWith(QString::fromStdString(shared + "/vorlan-worker.")), qPrintable(path));
        QVERIFY(!QFile::exists(QString::fromStdString(usual + "/Quellix306")));

        // Their program, renamed over the worker by them; the same works where they
        // may write.
        auto renameAsThem = [&](const QString& target) {
            QProcess rename;
            rename.start("setpriv",
                         {"--reuid", QString::number(Them), "--regid", QString::number(Them), "--clear-groups", "sh",
                          "-c", "printf '#!/bin/sh\\n' > \"$1\" && chmod 755 \"$1\" && mv -f \"$1\" \"$2\"", "sh",
                          QString::fromStdString(shared + "/theirs"), target});
            return rename.waitForFinished() && rename.exitStatus() == QProcess::NormalExit ? rename.exitCode() : -1;
        };
        QCOMPARE(renameAsThem(QString::fromStdString(shared + "/elsewhere")), 0);
        QVERIFY2(renameAsThem(path) > 0, "their rename went through");
        QFile worker(path);
        QVERIFY(worker.open(QIODevice::ReadOnly));
        QVERIFY(worker.readAll().toStdString() == bytes);
        worker.close();

        // Later deployments use the same folder; the end removes it.
        QCOMPARE(PlaceWorker({usual}, bytes, {shared}).path, placement.path);
        RemoveFreshWorkerFolders();
        QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
    }
};

QTEST_MAIN(ScannerTabsTest)
#include "scanner_tabs_test.moc"
