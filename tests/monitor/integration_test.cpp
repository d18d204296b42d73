// The monitor window with its address book, ping log and message filter in place,
// inside the test network: what a run leaves in the list file and the log, and a
// result message reaching the window.
#include "addressbook/ui/address_book.hpp"
#include "monitor/ui/form_main.hpp"
#include "monitor/ui/ping_log_menu.hpp"
#include "platform/result_endpoint.hpp"
#include "scanner/scan_results.hpp"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QtTest>

#include <thread>

using namespace vorlan;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Entries(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

} // namespace

class IntegrationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runFillsListFileAndLog() {
        const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/vorlan";
        QVERIFY(QDir().mkpath(folder));
        const QString listFile = folder + "/VorlanIPsList.txt";
        QFile::remove(listFile);
        {
            QFile f(listFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("10.0.0.2\r\n=127.0.0.0                                        127.0.0.9\r\n \r\n");
        }
        QTemporaryDir logDir;
        const QString logPath = logDir.filePath("run.txt");

        FormMain w;
        auto* list1 = w.findChild<QListWidget*>("List1");
        QCOMPARE(Entries(list1), QStringList{"10.0.0.2"});

        auto* log = w.findChild<PingLog*>();
        QVERIFY(log);
        LogDialogs dialogs;
        dialogs.save = [&](QWidget*, const QString&) { return logPath; };
        log->setDialogs(dialogs);
        log->saveAllAction()->trigger();
        QVERIFY(log->active());

        w.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
        w.pingCommand();
        QVERIFY(w.runActive());
        QCOMPARE(w.route().messageMode, MessageMode::Ping);
        w.findChild<QTimer*>("Timer1")->stop();
        for (int i = 0; i < 3; ++i) w.tick();
        w.stopCommand();

        QCOMPARE(Entries(list1), (QStringList{"10.0.0.2", "127.0.0.1"}));
        const QByteArray list = ReadAll(listFile);
        QVERIFY2(list.contains("127.0.0.1\r\n"), list.constData());
        QVERIFY2(list.contains("=127.0.0.0" + QByteArray(40, ' ') + "127.0.0.9\r\n"), list.constData());

        const QList<QByteArray> lines = ReadAll(logPath).split('\n');
        int records = 0;
        for (const QByteArray& line : lines)
            if (line.contains("127.0.0.1  time")) ++records;
        QCOMPARE(records, 3);
        QVERIFY(ReadAll(logPath).contains(QByteArray(62, '-') + "\r\n"));
        QVERIFY(ReadAll(logPath).contains("Sent:   3\r\n"));
    }

    void resultMessageInPingModeSetsTheHostText() {
        FormMain w;
        const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/vorlan";
        const QStringList endpoints = QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot);
        QCOMPARE(endpoints.size(), 1);
        const uint32_t handle = endpoints.first().toUInt();
        w.route().messageMode = MessageMode::Ping;

        SendOutcome outcome = SendOutcome::NotDelivered;
        std::thread sender([&] { outcome = SendResultMessage(handle, 3, "  pc-7.vorlan.test  "); });
        QTRY_COMPARE(w.route().monitorHostText, std::string("pc-7.vorlan.test"));
        sender.join();
        QCOMPARE(outcome, SendOutcome::Delivered);

        w.close();
        QVERIFY(QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty());
    }
};

QTEST_MAIN(IntegrationTest)
#include "integration_test.moc"
