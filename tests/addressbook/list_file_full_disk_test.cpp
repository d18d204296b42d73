// A full or read-only file system under the list file: the change is refused with
// the warning box and the old file stays as it was. Runs in the test network,
// which gives it a private mount namespace for its own small tmpfs.
#include "addressbook/list_file.hpp"
#include "addressbook/ui/address_book.hpp"
#include "platform/data_folder.hpp"
#include "scoped_environment.hpp"
#include "ui_kit/qt_text.hpp"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace vorlan;

class FullDiskTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir home_;
    testing::ScopedEnvironment environment_;
    QString folder_;
    bool mounted_ = false;
    QStringList warnings_;

    QByteArray fileBytes() const {
        QFile f(folder_ + "/VorlanIPsList.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private Q_SLOTS:
    void initTestCase() {
        if (qgetenv("VORLAN_TESTNET") != "1") QSKIP("needs the private mount namespace of tests/netns/run-in-testnet");
        QVERIFY(home_.isValid());
        environment_.set("HOME", ToStdString(home_.path()));
        environment_.set("XDG_DATA_HOME", ToStdString(home_.path() + "/data"));
        folder_ = ToQString(DataFolder().path);
        QVERIFY(QDir().mkpath(folder_));
        QVERIFY2(::mount("tmpfs", folder_.toUtf8().constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") ==
                     0,
                 strerror(errno));
        mounted_ = true;
    }
    void cleanupTestCase() {
        if (mounted_) ::umount2(folder_.toUtf8().constData(), MNT_DETACH);
        environment_.restore();
    }

    void fullThenReadOnlyDiskKeepsTheOldFile() {
        QWidget window;
        auto* list = new QListWidget(&window);
        auto* addressField = new QLineEdit(&window);
        MonitorAddressBook book(&window, list, addressField);
        book.setPrompts(MessageBoxes([this](const MessageBox& box) {
            if (box.kind != MessageBox::Kind::Warning) return MessageBoxes().show(box);
            warnings_ << box.text;
            return true;
        }));
        book.setPauses({.yield = [](int) {}, .sleep = Sleep});

        QVERIFY(book.addMonitorAddress("10.0.0.1"));
        QVERIFY(book.appendPingedTarget("10.0.0.2"));
        const QByteArray before = fileBytes();
        QCOMPARE(before, QByteArray("10.0.0.1\r\n10.0.0.2\r\n \r\n"));

        // Fill every free block.
        const QByteArray filler = folder_.toUtf8() + "/filler";
        int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        static char block[4096];
        while (::write(fd, block, sizeof block) > 0) {
        }
        QCOMPARE(errno, ENOSPC);
        ::close(fd);

        QVERIFY(!book.addMonitorAddress("10.0.0.3"));
        QCOMPARE(warnings_.size(), 1);
        QVERIFY2(warnings_[0].endsWith("No space left on device ()"), qPrintable(warnings_[0]));
        QCOMPARE(fileBytes(), before);
        QCOMPARE(list->count(), 2);
        QVERIFY(!QFile::exists(folder_ + "/VorlanIPsList.txt.new"));
        QVERIFY(!book.deleteMonitorAddress("10.0.0.1"));
        QCOMPARE(fileBytes(), before);

        // Room again: the change goes through.
        QVERIFY(QFile::remove(QString::fromUtf8(filler)));
        QVERIFY(book.addMonitorAddress("10.0.0.3"));
        QCOMPARE(list->count(), 3);
        const QByteArray later = fileBytes();

        QVERIFY2(::mount(nullptr, folder_.toUtf8().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0,
                 strerror(errno));
        warnings_.clear();
        QVERIFY(!book.addMonitorAddress("10.0.0.4"));
        QCOMPARE(warnings_.size(), 1);
        QVERIFY2(warnings_[0].endsWith("Read-only file system ()"), qPrintable(warnings_[0]));
        QCOMPARE(fileBytes(), later);
        QCOMPARE(list->count(), 3);
    }
};

QTEST_MAIN(FullDiskTest)
#include "list_file_full_disk_test.moc"
