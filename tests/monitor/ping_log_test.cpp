// The ping log: its menu, the three modes against a run's reply lines, the
// overwrite question, the block that Stop appends, and a log file that vanished.
#include "monitor/ui/ping_log_menu.hpp"
#include "scoped_environment.hpp"
#include "ui_kit/qt_text.hpp"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace vorlan;

namespace {

QString Pad(const QString& text) { return text.leftJustified(100, ' '); }

// A run with replies, a time-out and an unreachable host, as the reply list shows
// the lines (leading blanks, 100 characters).
const QStringList RunLines = {
    Pad("    1.   12/21 03:00:00  127.0.0.1  time<1ms  TTL=64"),
    Pad("    2.   12/21 03:00:01  Request  timed  out."),
    Pad("    3.   12/21 03:00:02  ip dest host unreachable"),
    Pad("    4.   12/21 03:00:03  127.0.0.1  time=2ms  TTL=64"),
};

QByteArray Record(int i) { return RunLines[i].mid(4).toUtf8() + "\r\n"; }

QStringList Summary() {
    return {"Host:   " + QString(255, ' '),
            "IP:   127.0.0.1      ",
            " ",
            "Sent:   4",
            "Received:   3",
            "Lost:   1",
            "Loss Rate:   25.00 %",
            " ",
            "Min Time:   1 ms",
            "Max Time:   2 ms",
            "Avg Time:   1 ms",
            "Avg TTL:   64"};
}

QByteArray SummaryBytes() {
    QByteArray bytes = QByteArray(62, '-') + "\r\n";
    for (const QString& line : Summary()) bytes += line.toUtf8() + "\r\n";
    return bytes + " \r\n \r\n \r\n";
}

} // namespace

class PingLogTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir home_;
    testing::ScopedEnvironment environment_;
    QString path_;
    QStringList warnings_, plains_, questions_, saveProposals_, opened_;
    bool answerYes_ = true;
    QString saveAnswer_, openAnswer_;
    int openDialogs_ = 0;

    struct Window {
        QWidget widget;
        QLineEdit* addressField = new QLineEdit("10.0.0.1", &widget);
        QMenu* menu = new QMenu(&widget);
        PingLog log{menu, &widget, addressField};
    };
    std::unique_ptr<Window> w_;

    QByteArray fileBytes() const {
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeFile(const QByteArray& bytes) {
        QFile f(path_);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QList<bool> checks() const {
        return {w_->log.saveAllAction()->isChecked(), w_->log.saveTimeoutsAction()->isChecked(),
                w_->log.saveSuccessesAction()->isChecked()};
    }
    void expectNoLog() {
        QVERIFY(!w_->log.active());
        QCOMPARE(checks(), (QList<bool>{false, false, false}));
        QVERIFY(!w_->log.stopLogAction()->isEnabled());
    }
    void runAll() {
        QVERIFY(w_->log.openLogForRun());
        for (const QString& line : RunLines) w_->log.writeLogRecord(line);
        w_->log.writeLogStopBlock(Summary());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(home_.isValid());
        environment_.set("HOME", ToStdString(home_.path()));
        environment_.set("XDG_DATA_HOME", ToStdString(home_.path() + "/data"));
        path_ = home_.path() + "/Ping_10_0_0_1.txt";
    }
    void cleanupTestCase() { environment_.restore(); }
    void init() {
        QFile::remove(path_);
        warnings_.clear();
        plains_.clear();
        questions_.clear();
        saveProposals_.clear();
        opened_.clear();
        answerYes_ = true;
        saveAnswer_ = path_;
        openAnswer_.clear();
        openDialogs_ = 0;
        w_ = std::make_unique<Window>();
        w_->log.setPrompts(MessageBoxes([this](const MessageBox& box) {
            switch (box.kind) {
            case MessageBox::Kind::Warning: warnings_ << box.text; return true;
            case MessageBox::Kind::Plain: plains_ << box.text; return true;
            case MessageBox::Kind::Question: questions_ << box.title + "|" + box.text; return answerYes_;
            default: return MessageBoxes().show(box);
            }
        }));
        w_->log.setPauses({.yield = [](int) {}, .sleep = Sleep});
        LogDialogs dialogs;
        dialogs.save = [this](QWidget*, const QString& proposed) {
            saveProposals_ << proposed;
            return saveAnswer_;
        };
        dialogs.open = [this](QWidget*) {
            ++openDialogs_;
            return openAnswer_;
        };
        dialogs.openInEditor = [this](const QString& path) {
            opened_ << path;
            return true;
        };
        w_->log.setDialogs(dialogs);
    }

    void menuAtStartUp() {
        QMenu* menu = w_->menu;
        QCOMPARE(menu->title(), QString("&Auto.Save.ping.Log"));
        QCOMPARE(menu->objectName(), QString("mnuExportPing"));
        const QList<QAction*> items = menu->actions();
        QCOMPARE(items.size(), 7);
        QVERIFY(items[0]->isSeparator());
        QCOMPARE(items[1]->menu(), w_->log.startLogMenu());
        QCOMPARE(items[1]->text(), QString("Start Ping Log Auto Saving"));
        QVERIFY(items[2]->isSeparator());
        QCOMPARE(items[3], w_->log.stopLogAction());
        QCOMPARE(items[3]->text(), QString("Stop Ping Log's Auto Saving"));
        QVERIFY(items[4]->isSeparator());
        QCOMPARE(items[5], w_->log.openLogAction());
        QCOMPARE(items[5]->text(), QString("Open Ping Log File"));
        QVERIFY(items[5]->isEnabled());
        QVERIFY(items[6]->isSeparator());
        const QList<QAction*> modes = w_->log.startLogMenu()->actions();
        QCOMPARE(modes.size(), 3);
        QCOMPARE(modes[0]->text(), QString("Auto Save All Ping Records to Text File"));
        QCOMPARE(modes[1]->text(), QString("Auto Save Only Ping Time Out Records to Text File"));
        QCOMPARE(modes[2]->text(), QString("Auto Save Only Ping Succeed Records to Text File"));
        QCOMPARE(modes[0]->objectName(), QString("mnuExpAll"));
        expectNoLog();
        // No log: a run opens nothing and records go nowhere.
        QVERIFY(w_->log.openLogForRun());
        w_->log.writeLogRecord(RunLines[0]);
        w_->log.writeLogStopBlock(Summary());
        QVERIFY(!QFile::exists(path_));
    }

    void modesAgainstARun_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QList<int>>("written");
        QTest::newRow("all") << 0 << QList<int>{0, 1, 2, 3};
        QTest::newRow("time-outs only") << 1 << QList<int>{1};
        QTest::newRow("successes only, unreachable included") << 2 << QList<int>{0, 2, 3};
    }
    void modesAgainstARun() {
        QFETCH(int, item);
        QFETCH(QList<int>, written);
        QAction* modeItem = w_->log.startLogMenu()->actions()[item];
        modeItem->trigger();
        QCOMPARE(saveProposals_, QStringList{"Ping_10_0_0_1"});
        QVERIFY(questions_.isEmpty()); // a new file: no question
        QCOMPARE(w_->log.logFileName(), path_);
        QList<bool> expected{false, false, false};
        expected[item] = true;
        QCOMPARE(checks(), expected);
        QVERIFY(w_->log.stopLogAction()->isEnabled());
        QCOMPARE(w_->menu->title(), QString("Auto.Saving.ping.Log..."));
        QCOMPARE(fileBytes(), QByteArray());

        runAll();
        QByteArray bytes;
        for (int i : written) bytes += Record(i);
        bytes += SummaryBytes();
        QCOMPARE(fileBytes(), bytes);

        // A second Stop writes nothing more.
        w_->log.writeLogStopBlock(Summary());
        QCOMPARE(fileBytes(), bytes);

        w_->log.stopLogAction()->trigger();
        expectNoLog();
        QCOMPARE(w_->menu->title(), QString("Auto.Save.ping.Log"));
        QVERIFY(w_->log.openLogForRun());
        w_->log.writeLogRecord(RunLines[0]);
        QCOMPARE(fileBytes(), bytes);
    }

    void existingFileOverwriteQuestion() {
        for (bool yes : {false, true}) {
            init();
            writeFile("old line\r\n");
            answerYes_ = yes;
            w_->log.saveAllAction()->trigger();
            QCOMPARE(questions_, QStringList{"Information|The same filename exist, overwrite it?"});
            QVERIFY(w_->log.active());
            QVERIFY(w_->log.openLogForRun());
            w_->log.writeLogRecord(RunLines[0]);
            QCOMPARE(fileBytes(), (yes ? QByteArray() : QByteArray("old line\r\n")) + Record(0));
        }
    }

    void cancelledSaveDialogChangesNothing() {
        saveAnswer_.clear();
        w_->log.saveTimeoutsAction()->trigger();
        QCOMPARE(saveProposals_.size(), 1);
        expectNoLog();
        QCOMPARE(w_->menu->title(), QString("&Auto.Save.ping.Log"));
    }

    void secondModeOnlyMovesTheCheckMark() {
        w_->log.saveAllAction()->trigger();
        QVERIFY(w_->log.openLogForRun());
        w_->log.saveTimeoutsAction()->trigger();
        QCOMPARE(saveProposals_.size(), 1);
        QCOMPARE(checks(), (QList<bool>{false, true, false}));
        // Clicking the checked item again keeps it checked.
        w_->log.saveTimeoutsAction()->trigger();
        QCOMPARE(checks(), (QList<bool>{false, true, false}));
        for (const QString& line : RunLines) w_->log.writeLogRecord(line);
        QCOMPARE(fileBytes(), Record(1));
    }

    // A log started during a run receives records from the next run on.
    void logStartedDuringARunWaitsForTheNextRun() {
        w_->log.saveAllAction()->trigger();
        w_->log.writeLogRecord(RunLines[0]);
        w_->log.writeLogStopBlock(Summary());
        QCOMPARE(fileBytes(), QByteArray());
        QVERIFY(w_->log.openLogForRun());
        w_->log.writeLogRecord(RunLines[0]);
        QCOMPARE(fileBytes(), Record(0));
    }

    void deletedLogFileStopsTheRunStart() {
        w_->log.saveAllAction()->trigger();
        QVERIFY(QFile::remove(path_));
        QVERIFY(!w_->log.openLogForRun());
        QCOMPARE(warnings_.size(), 1);
        QVERIFY2(warnings_[0].endsWith(": No such file or directory ()"), qPrintable(warnings_[0]));
        QVERIFY(!QFile::exists(path_)); // not created by the run start
    }

    void unwritableFolderRefusesTheLog() {
        saveAnswer_ = home_.path() + "/no-such-folder/log.txt";
        w_->log.saveAllAction()->trigger();
        QCOMPARE(plains_.size(), 1);
        expectNoLog();
    }

    void openPingLogFile() {
        // No log: the open dialog; Cancel opens nothing.
        w_->log.openLogAction()->trigger();
        QCOMPARE(openDialogs_, 1);
        QVERIFY(opened_.isEmpty());
        openAnswer_ = "/some/file.txt";
        w_->log.openLogAction()->trigger();
        QCOMPARE(opened_, QStringList{"/some/file.txt"});
        // An active log opens without a dialog.
        w_->log.saveAllAction()->trigger();
        w_->log.openLogAction()->trigger();
        QCOMPARE(openDialogs_, 2);
        QCOMPARE(opened_.last(), path_);
    }

    void recordFilterAndNames() {
        QVERIFY(IsTimeoutRecord("2.   12/21 03:00:01  Request  timed  out."));
        QVERIFY(!IsTimeoutRecord("Ping timed out"));
        QVERIFY(!IsTimeoutRecord("Request  Timed  Out."));
        QCOMPARE(LogRecordText("    1.  x  "), std::string("1.  x  "));
        QCOMPARE(ProposedLogName("192.168.0.10"), std::string("Ping_192_168_0_10"));
        QVERIFY(!LogAccepts(LogMode::None, "anything"));
    }
};

QTEST_MAIN(PingLogTest)
#include "ping_log_test.moc"
