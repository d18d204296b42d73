// The desktop notices against a real notification service: dunst, started by the test
// with a private configuration on a private session bus, under the private X server
// of run-under-xvfb inside the test network. dunst prints each notice it shows.
#include "monitor/ui/chart_window.hpp"
#include "temp_folder.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace vorlan;

class NoticeDaemonTest : public QObject {
    Q_OBJECT
    QProcess bus_;
    QProcess dunst_;
    vorlan::testing::TempFolder folder_{"notice"};
    QString printed_;

private Q_SLOTS:
    void initTestCase() {
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        QVERIFY2(bus_.waitForStarted(), "dbus-daemon did not start");
        QTRY_VERIFY(bus_.canReadLine());
        const QString address = QString::fromUtf8(bus_.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

        const QString config = QString::fromStdString(folder_.path()) + "/dunstrc";
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[global]\n    timeout = 2\n");
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folder_.path()));
        dunst_.setProcessEnvironment(environment);
        connect(&dunst_, &QProcess::readyReadStandardOutput, this,
                [this] { printed_ += QString::fromUtf8(dunst_.readAllStandardOutput()); });
        dunst_.start("dunst", {"-config", config, "-print"});
        QVERIFY2(dunst_.waitForStarted(), "dunst did not start");
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.Notifications"));
    }
    void cleanupTestCase() {
        // The two processes this test started, by their process.
        dunst_.kill();
        dunst_.waitForFinished();
        bus_.kill();
        bus_.waitForFinished();
    }

    void downAndBack() {
        MonitorChart monitor;
        monitor.beginRun("10.9.0.2");
        monitor.setNoticesOn(true);
        const QString marks = "rrxxxxrr";
        for (int i = 0; i < marks.size(); ++i) monitor.addEchoAt(i * 1000, marks[i] == 'r', 4'000);
        QTRY_VERIFY2(printed_.contains("10.9.0.2 is back"), qPrintable(printed_));
        QVERIFY(printed_.contains("10.9.0.2 is down"));
        QVERIFY(printed_.indexOf("is down") < printed_.indexOf("is back"));
        QVERIFY(printed_.contains("Down for 4.0 s, 4 echoes lost."));
        QVERIFY(printed_.contains("Vorlan"));
    }
};

QTEST_MAIN(NoticeDaemonTest)
#include "notice_daemon_test.moc"
