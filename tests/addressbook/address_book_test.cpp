// The address book as the windows use it: loading, the Add, Delete and list-click
// commands of both windows, the ping start's addition, and failures.
#include "addressbook/list_file.hpp"
#include "addressbook/ui/address_book.hpp"
#include "platform/data_folder.hpp"
#include "scoped_environment.hpp"
#include "ui_kit/qt_text.hpp"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

using namespace vorlan;

namespace {

QString Range(const char* first, const char* last) { return ToQString(RangeText(first, last)); }

QStringList Items(const QListWidget& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i) items << list.item(i)->text();
    return items;
}

} // namespace

class AddressBookTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir home_;
    testing::ScopedEnvironment environment_;
    QString folder_;
    QStringList warnings_;
    QStringList notices_;
    int yields_ = 0;
    std::function<void()> duringYield_;

    QString listPath() const { return folder_ + "/VorlanIPsList.txt"; }
    QByteArray fileBytes() const {
        QFile f(listPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(folder_);
        QFile f(listPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    struct StandIns {
        MessageBoxes boxes;
        Pauses pauses;
    };
    StandIns testPrompts() {
        StandIns p;
        p.boxes = MessageBoxes([this](const MessageBox& box) {
            if (box.kind == MessageBox::Kind::Warning)
                warnings_ << box.text;
            else if (box.kind == MessageBox::Kind::Notice)
                notices_ << box.text;
            else
                return MessageBoxes().show(box);
            return true;
        });
        p.pauses.yield = [this](int times) {
            yields_ += times;
            if (auto f = std::exchange(duringYield_, nullptr)) f();
        };
        p.pauses.sleep = [](int) {};
        return p;
    }

    struct Monitor {
        QWidget window;
        QListWidget* list = new QListWidget(&window);
        QLineEdit* addressField = new QLineEdit(&window);
        QPushButton* addButton = new QPushButton(&window);
        QPushButton* deleteButton = new QPushButton(&window);
        MonitorAddressBook book{&window, list, addressField};
        QString nextDialogResult;
        Monitor(const StandIns& prompts) {
            book.setPrompts(prompts.boxes);
            book.setPauses(prompts.pauses);
            book.setAddDialog([this](QWidget*, const MessageBoxes&) { return ToStdString(nextDialogResult); });
            book.connectCommands(addButton, deleteButton, nullptr, nullptr);
        }
    };

    struct Scanner {
        QWidget window;
        QListWidget* list = new QListWidget(&window);
        QLineEdit* firstField = new QLineEdit(&window);
        QLineEdit* lastField = new QLineEdit(&window);
        QPushButton* copyButton = new QPushButton(&window);
        ScannerAddressBook book{&window, list, firstField, lastField};
        QString nextDialogResult;
        Scanner(const StandIns& prompts) {
            book.setPrompts(prompts.boxes);
            book.setPauses(prompts.pauses);
            book.setAddDialog([this](QWidget*, const MessageBoxes&) { return ToStdString(nextDialogResult); });
            book.connectCommands(nullptr, nullptr, nullptr, nullptr, copyButton);
        }
    };

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(home_.isValid());
        environment_.set("HOME", ToStdString(home_.path()));
        environment_.set("XDG_DATA_HOME", ToStdString(home_.path() + "/data"));
        folder_ = ToQString(DataFolder().path);
        QCOMPARE(folder_, home_.path() + "/data/vorlan");
    }
    void cleanupTestCase() { environment_.restore(); }
    void init() {
        QDir(home_.path() + "/data").removeRecursively();
        warnings_.clear();
        notices_.clear();
        yields_ = 0;
        duringYield_ = nullptr;
    }

    void noFileGivesEmptyListsAndFirstAddCreatesIt() {
        Monitor m(testPrompts());
        QVERIFY(m.book.loadMonitorList());
        QCOMPARE(m.list->count(), 0);
        m.nextDialogResult = "10.0.0.1";
        m.addButton->click();
        QCOMPARE(fileBytes(), QByteArray("10.0.0.1\r\n \r\n"));
        QCOMPARE(Items(*m.list), QStringList{"10.0.0.1"});
        QCOMPARE(yields_, 20001 + 3001 + 301 + 20001);
        QVERIFY(warnings_.isEmpty());
    }

    void bothListsFromOneFile() {
        writeFile("10.0.0.2\r\n10.0.0.1\r\n=" + Range("10.0.0.1", "10.0.0.9").toUtf8() + "\r\n \r\n");
        Monitor m(testPrompts());
        Scanner s(testPrompts());
        QStringList picker;
        m.book.setConsolePicker([&](const QStringList& entries) { picker = entries; });
        m.book.loadMonitorList();
        s.book.loadScannerList();
        QCOMPARE(Items(*m.list), (QStringList{"10.0.0.1", "10.0.0.2"}));
        QCOMPARE(picker, Items(*m.list));
        QCOMPARE(Items(*s.list), QStringList{Range("10.0.0.1", "10.0.0.9")});
    }

    void addingKeepsTheOtherKindAndIgnoresCaseDuplicates() {
        QByteArray range = "=" + Range("10.0.0.1", "10.0.0.9").toUtf8();
        writeFile("Server\r\n" + range + "\r\n \r\n");
        Monitor m(testPrompts());
        Scanner s(testPrompts());
        m.book.loadMonitorList();
        s.book.loadScannerList();

        m.nextDialogResult = "SERVER"; // listed, ignoring case: nothing happens
        m.book.addAddressCommand();
        QCOMPARE(yields_, 0);
        m.nextDialogResult.clear(); // cancelled
        m.book.addAddressCommand();
        QCOMPARE(yields_, 0);

        m.nextDialogResult = "10.0.0.5";
        m.book.addAddressCommand();
        QCOMPARE(fileBytes(), "10.0.0.5\r\nServer\r\n" + range + "\r\n \r\n");

        s.nextDialogResult = Range("10.0.1.1", "10.0.1.2");
        s.book.addRangeCommand();
        QCOMPARE(fileBytes(),
                 "=" + Range("10.0.1.1", "10.0.1.2").toUtf8() + "\r\n10.0.0.5\r\nServer\r\n" + range + "\r\n \r\n");
        QCOMPARE(s.list->count(), 2);
        // The scanner's change does not reload the monitor's list, and the other way round.
        QCOMPARE(Items(*m.list), (QStringList{"10.0.0.5", "Server"}));
        s.nextDialogResult = Range("10.0.1.1", "10.0.1.2");
        yields_ = 0;
        s.book.addRangeCommand();
        QCOMPARE(yields_, 0);
    }

    void pingStartAddsCaseVariantsAndKeepsRanges() {
        QByteArray range = "=" + Range("10.0.0.1", "10.0.0.9").toUtf8();
        writeFile("router\r\n" + range + "\r\n10.0.0.7\r\n \r\n");
        Monitor m(testPrompts());
        m.book.loadMonitorList();
        m.book.appendPingedTarget("router"); // listed exactly
        m.book.appendPingedTarget("");
        QCOMPARE(yields_, 0);
        m.book.appendPingedTarget("Router");
        QCOMPARE(fileBytes(), "10.0.0.7\r\nrouter\r\nRouter\r\n" + range + "\r\n \r\n");
        QCOMPARE(m.list->count(), 3);
    }

    // Single entries come from the file under the lock, so what another copy of
    // the program added after the list was loaded is kept.
    void pingStartKeepsEntriesAddedElsewhere() {
        writeFile("10.0.0.1\r\n \r\n");
        Monitor m(testPrompts());
        m.book.loadMonitorList();
        writeFile("10.0.0.1\r\nother\r\n \r\n"); // another copy's change
        m.book.appendPingedTarget(" 10.0.0.9 ");
        QCOMPARE(fileBytes(), QByteArray("10.0.0.1\r\nother\r\n 10.0.0.9 \r\n \r\n"));
        // The other copy added "late" too; pinging it here keeps one line of it.
        writeFile("10.0.0.1\r\nlate\r\n \r\n");
        m.book.appendPingedTarget("late");
        QCOMPARE(fileBytes(), QByteArray("10.0.0.1\r\nlate\r\n \r\n"));
        QCOMPARE(Items(*m.list), (QStringList{"10.0.0.1", "late"}));
    }

    // A second change started during the yields of the first one loses nothing.
    void reenteredCommandsLoseNothing() {
        Monitor m(testPrompts());
        m.book.loadMonitorList();
        duringYield_ = [&] {
            duringYield_ = [&] { m.book.appendPingedTarget("10.0.0.3"); };
            m.book.addMonitorAddress("10.0.0.2");
        };
        m.book.addMonitorAddress("10.0.0.1");
        ListFileError error;
        auto lines = ReadAddressList(ToStdString(folder_), error).lines;
        std::sort(lines.begin(), lines.end());
        QCOMPARE(lines, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
        QCOMPARE(m.list->count(), 3);
    }

    // Another process holds the list's lock (flock(1), which keeps it until its
    // input ends): the change waits with the window's events running, the notice
    // says why once the holder keeps it, and the change lands when the lock goes.
    // The holder gives the lock up only when a timer event, run during the wait,
    // has seen the notice: without events during the wait it never would (it ends
    // by itself after a minute, so that a blocking wait fails instead of hanging).
    void lockHeldElsewhereWaitsWithEventsRunning() {
        writeFile("10.0.0.1\r\n \r\n");
        Monitor m(testPrompts());
        m.book.loadMonitorList();
        QProcess holder;
        holder.start("flock", {"-x", ToQString(AddressListLockPath(ToStdString(folder_))), "sh", "-c",
                               "echo held; exec timeout 60 cat"});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readAll(), QByteArray("held\n"));
        int ticksAfterNotice = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            if (!notices_.isEmpty() && ++ticksAfterNotice == 3) holder.closeWriteChannel();
        });
        ticker.start(10);
        QVERIFY(m.book.addMonitorAddress("10.0.0.2"));
        QVERIFY2(ticksAfterNotice >= 3, "no event ran during the wait");
        QCOMPARE(notices_.size(), 1);
        QVERIFY2(notices_[0].contains(ToQString(AddressListLockPath(ToStdString(folder_)))) &&
                     notices_[0].contains("not saved yet"),
                 qPrintable(notices_[0]));
        QCOMPARE(warnings_, QStringList{});
        QCOMPARE(fileBytes(), QByteArray("10.0.0.2\r\n10.0.0.1\r\n \r\n"));
        QCOMPARE(Items(*m.list), (QStringList{"10.0.0.1", "10.0.0.2"}));
        QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished(30000));
    }

    void deleteSelectionRules_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<QString>("addressField");
        QTest::newRow("only entry") << QByteArray("10.0.0.1\r\n") << 0 << QStringList{} << -1 << "";
        QTest::newRow("last entry") << QByteArray("10.0.0.1\r\n10.0.0.2\r\n10.0.0.3\r\n") << 2
                                    << QStringList{"10.0.0.1", "10.0.0.2"} << 1 << "10.0.0.2";
        QTest::newRow("middle entry") << QByteArray("10.0.0.1\r\n10.0.0.2\r\n10.0.0.3\r\n") << 1
                                      << QStringList{"10.0.0.1", "10.0.0.3"} << 1 << "10.0.0.3";
        QTest::newRow("doubled entry goes twice")
            << QByteArray("a\r\nb\r\na\r\nc\r\n") << 0 << QStringList{"b", "c"} << 0 << "b";
        QTest::newRow("exact case only") << QByteArray("Host\r\nhost\r\n") << 0 << QStringList{"host"} << 0 << "host";
    }
    void deleteSelectionRules() {
        QFETCH(QByteArray, file);
        QFETCH(int, selected);
        QFETCH(QStringList, after);
        QFETCH(int, selectedAfter);
        QFETCH(QString, addressField);
        QByteArray range = "=" + Range("1.1.1.1", "1.1.1.9").toUtf8();
        writeFile(file + range + "\r\n \r\n");
        Monitor m(testPrompts());
        m.book.loadMonitorList();
        m.list->setCurrentRow(selected);
        m.deleteButton->click();
        QCOMPARE(Items(*m.list), after);
        QCOMPARE(m.list->currentRow(), selectedAfter);
        QCOMPARE(m.addressField->text(), addressField);
        QVERIFY(fileBytes().contains(range));
    }

    void deleteWithoutSelectionDoesNothing() {
        writeFile("10.0.0.1\r\n \r\n");
        Monitor m(testPrompts());
        m.book.loadMonitorList();
        m.addressField->setText("typed");
        m.deleteButton->click();
        QCOMPARE(m.list->count(), 1);
        QCOMPARE(m.addressField->text(), QString("typed"));
        QCOMPARE(yields_, 0);
    }

    void listClicksFillTheFields() {
        writeFile("10.0.0.1\r\n=" + Range("10.0.0.1", "10.0.0.254").toUtf8() + "\r\n \r\n");
        Monitor m(testPrompts());
        Scanner s(testPrompts());
        m.book.loadMonitorList();
        s.book.loadScannerList();
        m.addressField->setText("old");
        QCOMPARE(m.addressField->text(), QString("old")); // loading does not click
        m.list->setCurrentRow(0);
        QCOMPARE(m.addressField->text(), QString("10.0.0.1"));
        s.list->setCurrentRow(0);
        QCOMPARE(s.firstField->text(), QString("10.0.0.1"));
        QCOMPARE(s.lastField->text(), QString("10.0.0.254"));

        s.firstField->setText("  10.0.0.7 ");
        s.copyButton->click();
        QCOMPARE(s.lastField->text(), QString("10.0.0.7"));
        QCOMPARE(s.lastField->cursorPosition(), 8);
    }

    void scannerDeleteKeepsSinglesAndFieldsWhenEmptied() {
        QString r1 = Range("10.0.0.1", "10.0.0.9");
        writeFile("10.0.0.1\r\n=" + r1.toUtf8() + "\r\n \r\n");
        Scanner s(testPrompts());
        s.book.loadScannerList();
        s.list->setCurrentRow(0);
        s.firstField->setText("kept");
        s.book.deleteRangeCommand();
        QCOMPARE(s.list->count(), 0);
        QCOMPARE(s.firstField->text(), QString("kept"));
        QCOMPARE(fileBytes(), QByteArray("10.0.0.1\r\n \r\n"));
    }

    // The data folder cannot be used: the warning box, and lists and file as before.
    void failureShowsWarningAndKeepsTheList() {
        writeFile("10.0.0.1\r\n \r\n");
        Monitor m(testPrompts());
        m.book.loadMonitorList();
        QDir(folder_).removeRecursively();
        QFile blocker(folder_);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m.nextDialogResult = "10.0.0.2";
        m.book.addAddressCommand();
        QCOMPARE(warnings_.size(), 1);
        QVERIFY2(warnings_[0].endsWith(": Not a directory ()"), qPrintable(warnings_[0]));
        QCOMPARE(Items(*m.list), QStringList{"10.0.0.1"});
        m.list->setCurrentRow(0);
        m.book.deleteAddressCommand();
        QCOMPARE(warnings_.size(), 2);
        QCOMPARE(Items(*m.list), QStringList{"10.0.0.1"});
        QFile::remove(folder_);
    }
};

QTEST_MAIN(AddressBookTest)
#include "address_book_test.moc"
