// The scanner window on the offscreen platform, scanning inside the test network
// (run-in-testnet --peer): the workers are the real worker program, their reports
// come through the real endpoint.
#include "addressbook/ui/address_book.hpp"
#include "netns/testnet.hpp"
#include "platform/result_endpoint.hpp"
#include "platform/spawn.hpp"
#include "scanner/scan_processes.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/form_options.hpp"
#include "scanner/ui/result_grid.hpp"
#include "scanner/ui/scanner_state.hpp"
#include "scanner/ui/worker_deploy.hpp"
#include "shown_text.hpp"
#include "window_commands/ui/link_label.hpp"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <vector>

using namespace vorlan;

namespace {

// The values the program's shell would hand down to the scanner window; each test
// deploys the worker into them.
ScannerState shared;
ResultRoute route;

// A scanner window whose message boxes and worker starts the test sees. onStart,
// when set, is asked before each start (numbered from 1): 0 lets the real start
// go on, an errno fails it with that error.
struct Scan {
    QWidget monitor;
    QStringList information, errors, warnings;
    QStringList arguments; // of every start tried
    std::function<int(int start)> onStart;
    std::unique_ptr<FormIPScan> window;

    Scan() {
        FormIPScan::Options options;
        options.state = &shared;
        options.route = &route;
        // The window hands its boxes on to its address book and its exports.
        options.prompts = MessageBoxes([this](const MessageBox& box) {
            if (box.kind == MessageBox::Kind::Information)
                information << box.text;
            else if (box.kind == MessageBox::Kind::Error)
                errors << box.text;
            else if (box.kind == MessageBox::Kind::Warning)
                warnings << box.text;
            else
                return MessageBoxes().show(box);
            return true;
        });
        options.starter = [this](const StartRequest& request, StartedChild& child) {
            if (request.argv.size() != 2 || request.argv[0] != "Quellix306") qFatal("not a worker's start");
            arguments << QString::fromStdString(request.argv[1]);
            if (onStart)
                if (int error = onStart(int(arguments.size()))) return error;
            return StartProgram(request, child);
        };
        window = std::make_unique<FormIPScan>(&monitor, options);
    }

    FormIPScan& w() { return *window; }
    template <typename T = QWidget>
    T* child(const QString& name) {
        T* c = window->findChild<T*>(name);
        if (!c) qFatal("no control %s", qPrintable(name));
        return c;
    }
    QAction* item(const char* name) { return child<QAction>(name); }
    QLineEdit* first() { return child<QLineEdit>("TextIP"); }
    QLineEdit* last() { return child<QLineEdit>("TextIP2"); }
    QLabel* label(const char* column, int row) { return child<QLabel>(column + QString::number(row)); }
    QString text(const char* column, int row) { return label(column, row)->text(); }
    QColor colour(int row) { return label("sIP", row)->palette().color(QPalette::Window); }
    QScrollBar* scroll() { return child<QScrollBar>("VScroll1"); }
    QString status() { return child<QLabel>("Text2")->text(); }
    QTimer* timer(const char* name) { return child<QTimer>(name); }

    void start(const QString& from, const QString& to) {
        first()->setText(from);
        last()->setText(to);
        window->startCommand();
    }
    // Runs a scan to its finish; false when it did not finish in time.
    bool scan(const QString& from, const QString& to, int timeoutMs = 30000) {
        QSignalSpy finished(window.get(), &FormIPScan::scanFinished);
        start(from, to);
        return finished.count() > 0 || finished.wait(timeoutMs);
    }
    // Stop and the grace ticks without the 5-second waits.
    void quickGrace() { timer("Timer3")->setInterval(20); }
};

const QColor Unused(192, 255, 255), Pending(255, 192, 255), DeadColour(255, 255, 192), Answered(128, 255, 128);
const char* const Columns[] = {"sTYPE", "sIP", "sMS", "sHOST", "sMAC", "sTTL"};

const QRegularExpression FinishText(R"(^Scanning finished:   \d+  Second    $)");
const QRegularExpression RoundTrip(R"(^\d+ ms$)");

// Waits until every worker of the test has ended and been reaped.
void WaitForWorkersGone(FormIPScan& w) {
    QTRY_VERIFY_WITH_TIMEOUT(testing::RunningWorkersHere() == 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(w.unreapedWorkers() == 0 && testing::ZombieChildren() == 0, 5000);
}
#define WORKERS_GONE(w)                                                                                                \
    do {                                                                                                               \
        WaitForWorkersGone(w);                                                                                         \
        if (QTest::currentTestFailed()) return;                                                                        \
    } while (false)

} // namespace

class FormIPScanTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        shared = {};
        route = {};
        DeployEmbeddedWorker(shared);
        QVERIFY2(shared.workerProblem.empty(), shared.workerProblem.c_str());
        QFile::remove(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/vorlan/VorlanIPsList.txt");
    }
    void cleanup() {
        shared = {};
        route = {};
    }

    void startUpState() {
        Scan s;
        FormIPScan& w = s.w();
        QCOMPARE(w.objectName(), QString("FormIPScan"));
        QCOMPARE(w.windowTitle(), QString(" IP Scanner"));
        QCOMPARE(w.centralWidget()->size(), QSize(11940 / 15, 8055 / 15));
        // The machine's own /24: the veth end 198.18.0.1 in the test network.
        QCOMPARE(s.first()->text(), QString("198.18.0.0"));
        QCOMPARE(s.last()->text(), QString("198.18.0.255"));
        QCOMPARE(s.first()->maxLength(), 15);
        QCOMPARE(s.last()->maxLength(), 15);

        struct Button {
            const char* name;
            const char* caption;
            const char* tip;
            QRect twips;
        } buttons[] = {
            {"Command3", "Add  IP G", "Add a IP Group to the List", {255, 510, 1095, 615}},
            {"Command4", "Delete IP G", "Delete the Selected IP Group from List", {1455, 510, 1095, 615}},
            {"Command8", "=", "Copy IP from Field1 to Field2", {8085, 855, 240, 240}},
            {"CommandPing", "", "Start Scan", {8365, 510, 1350, 615}},
            {"CommandStop", "", "Stop Current Scan", {9840, 510, 1350, 615}},
            {"Command7", "", "Filter Scan Result", {11300, 510, 420, 615}},
        };
        for (const Button& b : buttons) {
            auto* button = s.child<QAbstractButton>(b.name);
            QCOMPARE(button->text(), QString(b.caption));
            QCOMPARE(button->toolTip(), QString(b.tip));
            const QRect& t = b.twips;
            QCOMPARE(button->geometry(), QRect(t.x() / 15, t.y() / 15, t.width() / 15, t.height() / 15));
        }
        QCOMPARE(s.first()->geometry(), QRect(3495 / 15, 645 / 15, 2085 / 15, 360 / 15));
        QCOMPARE(s.child("Picture1")->geometry(), QRect(2925 / 15, 1320 / 15, 8775 / 15, 6540 / 15));
        QCOMPARE(s.child("Text2")->geometry(), QRect(7680 / 15, 30 / 15, 4155 / 15, 255 / 15));

        struct Entry {
            const char* name;
            const char* caption;
            QKeySequence key;
        } entries[] = {
            {"mnuAddIP", "Add IP Address", Qt::Key_F2},
            {"mnuDelIP", "Delete Seleted IP", Qt::Key_F3},
            {"mnuWebsite", "Goto Our Website", Qt::Key_F11},
            {"mnuOptions", "Options", Qt::Key_F12},
            {"mnuExit", "Exit", Qt::CTRL | Qt::Key_Q},
            {"mnuCopy", "Copy", Qt::CTRL | Qt::Key_C},
            {"mnuCopyIP", "Copy IP List", Qt::Key_F4},
            {"mnuPaste", "Paste", Qt::CTRL | Qt::Key_V},
            {"mnuExportTxt", "Export IP Scan Result to Txt", {}},
            {"mnuExportExcel", "Export IP Scan Result to Excel", {}},
            {"mnuShowActive", "Show Active IP", Qt::Key_F7},
            {"mnuShowInactive", "Show Inactive IP", Qt::Key_F8},
            {"mnuShowAll", "Show All", Qt::Key_F9},
            {"mnuHowToUse", "How to Use ?", Qt::Key_F1},
            {"mnuAbout", "About Vorlan", Qt::Key_F5},
        };
        for (const auto& e : entries) {
            QCOMPARE(s.item(e.name)->text(), QString(e.caption));
            QCOMPARE(s.item(e.name)->shortcut(), e.key);
        }
        QStringList titles;
        for (QAction* a : w.menuBar()->actions()) titles << a->text();
        QCOMPARE(titles, QStringList({"&File", "&Edit", "&Filter", "&Help"}));

        QCOMPARE(s.timer("Timer1")->interval(), 500);
        QCOMPARE(s.timer("Timer3")->interval(), 5000);
        QVERIFY(!s.timer("Timer1")->isActive() && !s.timer("Timer3")->isActive());

        const char* titlesOfTheTable[][2] = {{"sTYPE", "No."},       {"sIP", " IP"},          {"sMS", "Ping"},
                                             {"sHOST", "Host Name"}, {"sMAC", "MAC Address"}, {"sTTL", "TTL"}};
        for (const auto& [column, title] : titlesOfTheTable) {
            auto* t = s.child<QLabel>(QString("Title") + column);
            QCOMPARE(t->text(), QString(title));
            QVERIFY(t->font().bold());
            QCOMPARE(t->palette().color(QPalette::WindowText), QColor(64, 64, 64));
        }
        for (int row = 0; row < 26; ++row)
            for (const char* column : Columns) {
                QCOMPARE(s.text(column, row), QString());
                QCOMPARE(s.label(column, row)->palette().color(QPalette::Window), Unused);
            }
        QVERIFY(!w.findChild<QLabel*>("sIP26"));
        QCOMPARE(s.child<QLabel>("LabelOK")->palette().color(QPalette::WindowText), QColor(0, 192, 0));
        QCOMPARE(s.child<QLabel>("Label9")->palette().color(QPalette::WindowText), QColor(0, 255, 255));
        QCOMPARE(s.child<QLabel>("LabelDead")->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        QCOMPARE(s.scroll()->maximum(), 0);
        QCOMPARE(s.scroll()->pageStep(), 26);

        // The message filter: an endpoint from load to unload.
        QVERIFY(w.handle() != 0);
        const QString endpoint =
            QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + "/vorlan/" + QString::number(w.handle());
        QVERIFY(QFile::exists(endpoint));
        s.window.reset();
        QVERIFY(!QFile::exists(endpoint));
    }

    void keyboardAndFocus() {
        Scan s;
        FormIPScan& w = s.w();
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE(w.lastFocus(), QString("TextIP"));

        // Enter in the first field moves on; a blank second field takes the first address.
        s.first()->setText(" 127.0.0.1 ");
        s.last()->setText("  ");
        s.first()->setFocus();
        QTest::keyClick(s.first(), Qt::Key_Return);
        QVERIFY(s.last()->hasFocus());
        QCOMPARE(s.last()->text(), QString("127.0.0.1"));
        QCOMPARE(s.last()->cursorPosition(), 9);
        QCOMPARE(w.lastFocus(), QString("TextIP2"));
        // A second field with text keeps it, selected.
        s.last()->setText("127.0.0.9");
        s.first()->setFocus();
        QTest::keyClick(s.first(), Qt::Key_Return);
        QCOMPARE(s.last()->selectedText(), QString("127.0.0.9"));

        // Enter in the second field is the start command, but not while it is disabled.
        s.first()->setText("abc");
        QTest::keyClick(s.last(), Qt::Key_Return);
        QCOMPARE(s.errors, QStringList({"abc  is an invalid IP address  "}));
        s.child<QAbstractButton>("CommandPing")->setEnabled(false);
        QTest::keyClick(s.last(), Qt::Key_Return);
        QCOMPARE(s.errors.size(), 1);
        s.child<QAbstractButton>("CommandPing")->setEnabled(true);

        // "=" copies the first field into the second.
        s.first()->setText("  10.0.0.7 ");
        s.child<QAbstractButton>("Command8")->click();
        QCOMPARE(s.last()->text(), QString("10.0.0.7"));
        QVERIFY(s.last()->hasFocus());

        // Frames hand the focus to the hidden box, the backdrop to the second field.
        for (const char* frame : {"Command1", "Command2", "Command5", "Command6"}) {
            s.child(frame)->setFocus(Qt::MouseFocusReason);
            QCOMPARE(QApplication::focusWidget(), s.child("Text4"));
        }
        s.child("Text3")->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.last()));
        s.child("List1")->setFocus(Qt::MouseFocusReason);
        QCOMPARE(w.lastFocus(), QString("List1"));
    }

    // Nothing starts; the window is ready for the next start at once.
    void invalidAddressesAreRefused_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("box");
        QTest::newRow("letters") << "abc"
                                 << "127.0.0.1"
                                 << "abc  is an invalid IP address  ";
        QTest::newRow("host name at the end") << "127.0.0.1"
                                              << "  alpha "
                                              << "alpha  is an invalid IP address  ";
        QTest::newRow("octet above 255") << " 127.0.0.300"
                                         << "127.0.0.1"
                                         << "127.0.0.300  is an invalid IP address  ";
        QTest::newRow("empty") << ""
                               << "127.0.0.1"
                               << "  is an invalid IP address  ";
    }
    void invalidAddressesAreRefused() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, box);
        Scan s;
        s.start(from, to);
        QCOMPARE(s.errors, QStringList({box}));
        QVERIFY(s.child<QAbstractButton>("CommandPing")->isEnabled());
        QVERIFY(s.child<QAbstractButton>("Command7")->isEnabled());
        QVERIFY(!s.timer("Timer1")->isActive());
        QVERIFY(s.arguments.isEmpty());
        QCOMPARE(s.child<QListWidget>("List1")->count(), 0);
        QVERIFY(s.w().run().intake().results.empty());
        QVERIFY(s.information.isEmpty());
    }

    // More than 32,768 addresses are refused before anything changes; exactly 32,768
    // are taken (here the worker cannot be started, which is the other failure, and
    // ends the scan at once).
    void rangeLimitAndAFailedStart() {
        Scan s;
        s.quickGrace();
        s.start("10.0.0.0", "10.0.128.255");
        QCOMPARE(
            s.warnings,
            QStringList({"The range 10.0.0.0 to 10.0.128.255 holds 33,024 addresses; a scan takes at most 32,768."}));
        QCOMPARE(route.messageMode, MessageMode::None);
        QCOMPARE(s.child<QListWidget>("List1")->count(), 0);
        QVERIFY(!QFile::exists(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/vorlan/VorlanIPsList.txt"));
        QVERIFY(!s.timer("Timer1")->isActive());
        QVERIFY(s.child<QAbstractButton>("CommandPing")->isEnabled());
        QVERIFY(s.arguments.isEmpty());

        s.warnings.clear();
        s.onStart = [](int) { return ENOENT; };
        QSignalSpy finished(s.window.get(), &FormIPScan::scanFinished);
        s.start("10.0.0.0", "10.0.127.255");
        QCOMPARE(int(s.w().run().intake().results.size()), 32768);
        QCOMPARE(s.w().run().intake().results.back().texts.ip, std::string("10.0.127.255"));
        QCOMPARE(s.child<QListWidget>("List1")->count(), 1);
        QCOMPARE(s.warnings, QStringList({QString::fromStdString("Cannot start the scan worker " + shared.workerPath +
                                                                 ": " + std::strerror(ENOENT) + " ()")}));
        QCOMPARE(s.arguments.size(), 1);
        // No address went out: the scan finishes at once, without Stop.
        QCOMPARE(s.w().progress().dispatchTotal, 0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(s.information.size(), 1);
        QVERIFY2(FinishText.match(s.information[0]).hasMatch(), qPrintable(s.information[0]));
        QVERIFY(s.child<QAbstractButton>("CommandPing")->isEnabled());
        QVERIFY(!s.timer("Timer1")->isActive());
        QCOMPARE(s.w().stopTicks(), 0);
    }

    // A worker that cannot start ends the dispatch with one box; the scan finishes
    // by itself once the addresses given out before it are in.
    void aWorkerThatCannotStartEndsTheScan() {
        Scan s;
        s.onStart = [](int start) { return start >= 3 ? EACCES : 0; };
        QVERIFY(s.scan("127.0.0.1", "127.0.0.5", 20000));
        QCOMPARE(s.arguments.size(), 3);
        QCOMPARE(s.warnings, QStringList({QString::fromStdString("Cannot start the scan worker " + shared.workerPath +
                                                                 ": " + std::strerror(EACCES) + " ()")}));
        QCOMPARE(s.w().progress().dispatchTotal, 2);
        QCOMPARE(s.w().run().intake().receivedCount, 2);
        QCOMPARE(s.w().run().intake().activeCount, 2);
        QCOMPARE(s.information.size(), 1);
        QVERIFY2(FinishText.match(s.information[0]).hasMatch(), qPrintable(s.information[0]));
        QVERIFY(s.child<QAbstractButton>("CommandPing")->isEnabled());
        QCOMPARE(s.w().stopTicks(), 0);
        WORKERS_GONE(s.w());
    }

    // A worker file that cannot run when a scan starts goes on disk again, into the
    // first folder that runs programs (here a private one under $XDG_RUNTIME_DIR),
    // and the scan goes on.
    void aWorkerFileThatCannotRunIsPutBack_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("removed after start-up") << "removed";
        QTest::newRow("its folders noexec at start-up") << "noexec before";
        QTest::newRow("its folders remounted noexec after start-up") << "noexec after";
    }
    void aWorkerFileThatCannotRunIsPutBack() {
        QFETCH(QString, when);
        if (qgetenv("VORLAN_TESTNET") != "1") QSKIP("needs the private mount namespace of run-in-testnet");
        const std::string deployed = shared.workerPath;
        const std::string data = qgetenv("XDG_DATA_HOME").toStdString() + "/vorlan";
        QCOMPARE(deployed, data + "/Quellix306");
        // Both folders the worker would go into run no programs: bound onto
        // themselves, noexec.
        std::vector<std::string> mounted;
        auto noexec = [&] {
            for (const std::string& folder : {data, QCoreApplication::applicationDirPath().toStdString()}) {
                QVERIFY2(::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0, strerror(errno));
                mounted.push_back(folder);
                QVERIFY2(::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_NOEXEC, nullptr) == 0,
                         strerror(errno));
            }
        };
        auto cleanUp = qScopeGuard([&] {
            for (auto it = mounted.rbegin(); it != mounted.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
            RemoveFreshWorkerFolders();
        });
        if (when == "removed") {
            QCOMPARE(::unlink(deployed.c_str()), 0);
        } else if (when == "noexec before") {
            noexec();
            DeployEmbeddedWorker(shared);
        } else {
            noexec();
        }
        if (QTest::currentTestFailed()) return;

        Scan s;
        QVERIFY(s.scan("127.0.0.1", "127.0.0.3", 20000));
        QVERIFY2(s.warnings.isEmpty(), qPrintable(s.warnings.join('\n')));
        QCOMPARE(s.w().run().intake().activeCount, 3);
        const QString now = QString::fromStdString(shared.workerPath);
        if (when == "removed")
            QCOMPARE(now.toStdString(), deployed);
        else
            QVERIFY2(now.startsWith(qgetenv("XDG_RUNTIME_DIR") + "/vorlan-worker."), qPrintable(now));
        WORKERS_GONE(s.w());
    }

    void aWorkerFileThatNoFolderTookRefusesScans() {
        Scan s;
        shared.workerProblem = "The scan worker could not be put on disk, so the scanner cannot scan:\nx";
        s.start("127.0.0.1", "127.0.0.1");
        QCOMPARE(s.warnings, QStringList({"Scans cannot start. The scan worker could not be put on disk, so the "
                                          "scanner cannot scan:\nx"}));
        QVERIFY(s.arguments.isEmpty());
        QCOMPARE(route.messageMode, MessageMode::None);
    }

    void aWindowWithoutItsEndpointRefusesScans() {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryFile notAFolder;
        QVERIFY(notAFolder.open());
        qputenv("XDG_RUNTIME_DIR", notAFolder.fileName().toLocal8Bit());
        Scan s;
        qputenv("XDG_RUNTIME_DIR", runtime);
        QCOMPARE(s.w().handle(), 0u);
        s.start("127.0.0.1", "127.0.0.1");
        QCOMPARE(s.warnings, QStringList({"Scans cannot start. The scanner window cannot receive the workers' "
                                          "reports: its message endpoint in $XDG_RUNTIME_DIR/vorlan/ could not be "
                                          "made."}));
        QVERIFY(s.arguments.isEmpty());
        QCOMPARE(route.messageMode, MessageMode::None);
    }

    void endOctetBelowItsStartWaitsForStop() {
        Scan s;
        s.quickGrace();
        s.timer("Timer1")->setInterval(20);
        QSignalSpy finished(s.window.get(), &FormIPScan::scanFinished);
        s.start("127.0.0.200", "127.0.0.100");
        QVERIFY(s.w().run().intake().results.empty());
        QVERIFY(s.arguments.isEmpty());
        QCOMPARE(s.status(), QString("Scanning ..."));
        // Refresh ticks go by without a finish.
        QSignalSpy ticks(s.timer("Timer1"), &QTimer::timeout);
        QTRY_VERIFY(ticks.count() >= 5);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!s.child<QAbstractButton>("CommandPing")->isEnabled());
        s.w().stopCommand();
        QCOMPARE(s.status(), LinkLabel::caption()); // the caption restored
        QVERIFY(finished.wait(10000));
        QCOMPARE(s.information.size(), 1);
        QVERIFY2(FinishText.match(s.information[0]).hasMatch(), qPrintable(s.information[0]));
    }

    void stopWhileIdleOnlyRestoresTheCaption() {
        Scan s;
        s.quickGrace();
        s.child<QLabel>("Text2")->setText("left over");
        s.w().stopCommand();
        QCOMPARE(s.status(), LinkLabel::caption()); // the caption restored
        QSignalSpy grace(s.timer("Timer3"), &QTimer::timeout);
        QTRY_VERIFY(grace.count() >= 3);
        QVERIFY(!s.timer("Timer1")->isActive());
        QVERIFY(s.information.isEmpty());
        QVERIFY(s.child<QAbstractButton>("CommandPing")->isEnabled());
    }

    // Answering, silent and unreachable addresses; the rows, colours, counters and
    // "OK"; then the filters on the finished scan.
    void mixedRangeAndTheFilters() {
        Scan s;
        QSignalSpy finished(s.window.get(), &FormIPScan::scanFinished);
        s.start("127.0.0.198", "127.0.0.212");
        QTRY_COMPARE_WITH_TIMEOUT(s.status(), QString("OK"), 20000);
        QVERIFY(finished.wait(5000));
        QCOMPARE(s.information.size(), 1);
        QVERIFY2(FinishText.match(s.information[0]).hasMatch(), qPrintable(s.information[0]));
        QCOMPARE(s.arguments.size(), 15); // one address each
        QCOMPARE(s.arguments[0], QString("%1,127.0.0.198,0,,,,,350").arg(s.w().handle()));
        QCOMPARE(s.status(), LinkLabel::caption()); // the caption restored

        QCOMPARE(s.scroll()->minimum(), 14);
        QCOMPARE(s.scroll()->maximum(), 14);
        for (int row = 0; row < 15; ++row) {
            QCOMPARE(s.text("sTYPE", row), QString("%1.").arg(row + 1));
            QCOMPARE(s.text("sIP", row), QString("127.0.0.%1").arg(198 + row));
            if (row < 2) {
                QVERIFY2(RoundTrip.match(s.text("sMS", row)).hasMatch(), qPrintable(s.text("sMS", row)));
                QCOMPARE(s.text("sTTL", row), QString("64"));
                QCOMPARE(s.colour(row), Answered);
            } else {
                QCOMPARE(s.text("sMS", row), QString("Dead"));
                QCOMPARE(s.text("sTTL", row), QString());
                QCOMPARE(s.colour(row), DeadColour);
            }
        }
        QCOMPARE(s.text("sHOST", 1), QString("edge.vorlan.test"));
        QCOMPARE(s.text("sHOST", 0), QString());
        for (int row = 15; row < 26; ++row) QCOMPARE(s.colour(row), Unused);
        QCOMPARE(s.child<QLabel>("LabelOK")->text(), QString("2"));
        QCOMPARE(s.child<QLabel>("Label9")->text(), QString("/"));
        QCOMPARE(s.child<QLabel>("LabelDead")->text(), QString("13"));
        QCOMPARE(int(s.w().snapshot().size()), 15);
        QCOMPARE(s.w().snapshot()[1].texts.sysType, std::string("LINUX"));

        // Filters start from the snapshot each time: they do not stack.
        struct Step {
            const char* item;
            int rows;
            int firstAddress;
            QColor colour;
        } steps[] = {{"mnuShowInactive", 13, 200, DeadColour},
                     {"mnuShowActive", 2, 198, Answered},
                     {"mnuShowAll", 15, 198, Answered}};
        for (const Step& step : steps) {
            s.item(step.item)->trigger();
            QCOMPARE(int(s.w().run().intake().results.size()), step.rows);
            QCOMPARE(s.scroll()->maximum(), step.rows - 1);
            QCOMPARE(s.text("sTYPE", 0), QString("1."));
            QCOMPARE(s.text("sTYPE", step.rows - 1), QString("%1.").arg(step.rows));
            QCOMPARE(s.text("sIP", 0), QString("127.0.0.%1").arg(step.firstAddress));
            QCOMPARE(s.colour(0), step.colour);
            QCOMPARE(s.text("sIP", step.rows), QString());
            // The counters keep the whole scan's figures.
            QCOMPARE(s.child<QLabel>("LabelOK")->text(), QString("2"));
            QCOMPARE(s.child<QLabel>("LabelDead")->text(), QString("13"));
        }

        // The filter menu pops up 1750 twips left of the button and 20 below it.
        auto* button = s.child<QAbstractButton>("Command7");
        s.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.w()));
        QTest::mouseClick(button, Qt::LeftButton);
        auto* menu = s.child<QMenu>("mnuFilter");
        QTRY_VERIFY(menu->isVisible());
        const QPoint expected = button->mapToGlobal(QPoint(-1750 / 15, button->height() + 20 / 15));
        QCOMPARE(menu->pos().y(), expected.y());
        // Moved left only where the screen's edge asks for it.
        QVERIFY(menu->pos().x() == expected.x() || menu->geometry().right() == menu->screen()->geometry().right());
        menu->hide();
        WORKERS_GONE(s.w());
    }

    // A filter that keeps nothing empties the table and keeps the counters; before
    // the first finish and during a scan the filters change nothing.
    void filtersWithNothingToShow() {
        Scan s;
        s.item("mnuShowAll")->trigger();
        QCOMPARE(s.colour(0), Unused);
        QVERIFY(s.w().run().intake().results.empty());

        size_t duringScan = 0;
        s.onStart = [&](int) {
            s.item("mnuShowActive")->trigger();
            duringScan = s.w().run().intake().results.size();
            return 0;
        };
        QVERIFY(s.scan(protUnreachableBlock(0), protUnreachableBlock(5)));
        QCOMPARE(duringScan, size_t(6));
        QCOMPARE(s.child<QLabel>("LabelDead")->text(), QString("6"));
        s.item("mnuShowActive")->trigger();
        QVERIFY(s.w().run().intake().results.empty());
        for (int row = 0; row < 26; ++row) QCOMPARE(s.colour(row), Unused);
        QCOMPARE(s.text("sIP", 0), QString());
        QCOMPARE(s.scroll()->maximum(), 0);
        QCOMPARE(s.child<QLabel>("LabelOK")->text(), QString("0"));
        QCOMPARE(s.child<QLabel>("LabelDead")->text(), QString("6"));
        s.item("mnuShowAll")->trigger();
        QCOMPARE(int(s.w().run().intake().results.size()), 6);
        QCOMPARE(s.colour(5), DeadColour);
        WORKERS_GONE(s.w());
    }

    // A /24 finishes by itself with every entry reported exactly once; the command
    // lines follow the dispatch plan, a thread rate set during the scan reaches the
    // next worker, and the user's scroll position holds while the range grows.
    void wholeSlash24() {
        Scan s;
        s.onStart = [&](int start) {
            if (start == 10) {
                s.item("mnuOptions")->trigger();
                auto* options = s.child<FormOptions>("frmOptions");
                options->threadRateField()->setText("7");
                options->okButton()->click();
            }
            if (start == 30) s.scroll()->setValue(30); // as the user
            return 0;
        };
        QVERIFY(s.scan("127.0.0.0", "127.0.0.255", 60000));
        const QString h = QString::number(s.w().handle());
        QCOMPARE(s.arguments.size(), 77 + 25);
        QCOMPARE(s.arguments[0], h + ",127.0.0.0,0,127.0.0.1,1,127.0.0.2,2,350");
        QCOMPARE(s.arguments[9], h + ",127.0.0.27,27,127.0.0.28,28,127.0.0.29,29,350");
        QCOMPARE(s.arguments[10], h + ",127.0.0.30,30,127.0.0.31,31,127.0.0.32,32,7");
        QCOMPARE(s.arguments[76], h + ",127.0.0.228,228,127.0.0.229,229,127.0.0.230,230,7");
        QCOMPARE(s.arguments[77], h + ",127.0.0.231,231,,,,,7");
        QCOMPARE(s.arguments.back(), h + ",127.0.0.255,255,,,,,7");

        QCOMPARE(s.w().progress().dispatchTotal, 256);
        QCOMPARE(s.scroll()->maximum(), 255);
        QCOMPARE(s.scroll()->value(), 30);
        QCOMPARE(s.text("sIP", 0), QString("127.0.0.5"));
        QCOMPARE(s.text("sTYPE", 25), QString("31."));

        // After the finish, scrolling redraws: value 40 shows entries 15 to 40.
        s.scroll()->setValue(40);
        QCOMPARE(s.text("sTYPE", 0), QString("16."));
        QCOMPARE(s.text("sIP", 25), QString("127.0.0.40"));

        WORKERS_GONE(s.w());
        const ScanIntakeState& intake = s.w().run().intake();
        QCOMPARE(intake.receivedCount, 256);
        QCOMPARE(intake.activeCount + intake.deadCount, 256);
        QCOMPARE(intake.deadCount, 40); // 127.0.0.200 to 127.0.0.239
        for (const HostRecord& r : intake.results) QVERIFY2(!r.texts.ping.empty(), r.texts.ip.c_str());
    }

    void stopDuringDispatch() {
        Scan s;
        s.quickGrace();
        s.onStart = [&](int start) {
            if (start == 5) s.w().stopCommand();
            return 0;
        };
        QSignalSpy finished(s.window.get(), &FormIPScan::scanFinished);
        s.start("127.0.0.0", "127.0.0.255");
        // The fifth worker (entries 12 to 14) still went out; the dispatch left at
        // the check after entry 12.
        QCOMPARE(s.arguments.size(), 5);
        QCOMPARE(s.w().progress().dispatchTotal, 13);
        QVERIFY(finished.wait(30000));
        QCOMPARE(s.arguments.size(), 5);
        QCOMPARE(s.information.size(), 1);
        WORKERS_GONE(s.w());
        QCOMPARE(s.w().run().intake().receivedCount, 15);
    }

    // Out of processes is passing: the start is tried again and the scan goes on.
    void startsRetriedWhileOutOfProcesses() {
        Scan s;
        s.onStart = [](int start) { return start <= 3 ? EAGAIN : 0; };
        QVERIFY(s.scan("127.0.0.1", "127.0.0.3"));
        QCOMPARE(s.arguments.size(), 3 + 3);
        QCOMPARE(s.arguments[0], s.arguments[3]);
        QVERIFY(s.warnings.isEmpty());
        QCOMPARE(s.w().run().intake().activeCount, 3);
        WORKERS_GONE(s.w());
    }

    // A stop while a start waits to be tried again leaves before that entry: the
    // worker never started, so its addresses are neither counted nor awaited.
    void stopDuringARetry() {
        Scan s;
        s.quickGrace();
        s.onStart = [&](int start) {
            if (start == 6) s.w().stopCommand(); // the fifth worker's second try
            return start >= 5 ? EAGAIN : 0;
        };
        QSignalSpy finished(s.window.get(), &FormIPScan::scanFinished);
        s.start("127.0.0.0", "127.0.0.255");
        QCOMPARE(s.arguments.size(), 6);
        QCOMPARE(s.arguments[4], s.arguments[5]);
        QCOMPARE(s.w().progress().dispatchTotal, 12);
        QCOMPARE(s.w().run().intake().outstandingCount, 12);
        QVERIFY(finished.wait(30000));
        QVERIFY(s.warnings.isEmpty());
        QCOMPARE(s.w().progress().dispatchTotal, 12);
        WORKERS_GONE(s.w());
        QCOMPARE(s.w().run().intake().receivedCount, 12);
    }

    // A names report (kind 4) is filed beside its entry: the row's Host Name label
    // tells where the name came from, and the records, the counts and the status
    // line stay as the result messages left them.
    void namesReportAsHostNameTip() {
        Scan s;
        QVERIFY(s.scan("127.0.0.2", "127.0.0.3"));
        const auto records = s.w().snapshot();
        const std::string text = "1,mDNS,box3.local,_workstation._tcp,Box, 2nd";
        ReceivedMessage names;
        names.kind = 4;
        names.byteCount = uint32_t(text.size() + 1);
        names.payload = text + '\0';
        s.w().receiveMessage(names);
        s.item("mnuShowAll")->trigger();
        QCOMPARE(s.child<QLabel>("sHOST0")->toolTip(), QString("Name from DNS"));
        // With the details from the link shown (the default), also the kind the
        // host says it is; without them, the tooltip as it ever was.
        QCOMPARE(s.child<QLabel>("sHOST1")->toolTip(),
                 QString("Name from DNS\nServices: _workstation._tcp\nModel: Box, 2nd\n"
                         "Kind: workstation, from its mDNS services"));
        s.item("mnuLinkDetails")->trigger();
        QCOMPARE(s.child<QLabel>("sHOST1")->toolTip(),
                 QString("Name from DNS\nServices: _workstation._tcp\nModel: Box, 2nd"));
        s.item("mnuLinkDetails")->trigger();
        QCOMPARE(s.child<QLabel>("sHOST2")->toolTip(), QString());
        QCOMPARE(s.w().snapshot(), records);
        QCOMPARE(s.w().run().intake().receivedCount, 0); // the filter's count, as after any filter
        QCOMPARE(s.status(), LinkLabel::caption());
        WORKERS_GONE(s.w());
    }

    // A name and a model that a host tells of itself and that look like HTML show
    // in the Host Name tooltip as they stand.
    void hostileNamesShowAsText() {
        Scan s;
        s.window->show();
        QVERIFY(s.scan("127.0.0.4", "127.0.0.4")); // no name in the hosts file
        const std::string text =
            "0,mDNS," + testing::HostileText.toStdString() + ",," + testing::HostileText.toStdString() + ", 2nd";
        ReceivedMessage names;
        names.kind = 4;
        names.byteCount = uint32_t(text.size() + 1);
        names.payload = text + '\0';
        s.w().receiveMessage(names);
        s.item("mnuShowAll")->trigger();
        QCOMPARE(testing::HoverAndShow(s.label("sHOST", 0)),
                 "Name from mDNS: " + testing::HostileText + "\nModel: " + testing::HostileText + ", 2nd");
        for (const char* column : Columns) QCOMPARE(testing::ShownText(s.label(column, 0)), s.text(column, 0));
        WORKERS_GONE(s.w());
    }

    // The hardware address and name of a veth peer reach the row.
    void vethPeer() {
        const char* peer = std::getenv("VORLAN_PEER_PID");
        QVERIFY2(peer, "needs run-in-testnet --peer");
        QProcess ip;
        ip.start("nsenter", {QString("--net=/proc/%1/ns/net").arg(peer), "ip", "-o", "link", "show", "vorlan1"});
        QVERIFY(ip.waitForFinished());
        const QString line = QString::fromLatin1(ip.readAllStandardOutput());
        const QString mac =
            QRegularExpression("link/ether ([0-9a-f:]{17})").match(line).captured(1).toUpper().replace(':', '-');
        QCOMPARE(mac.size(), 17);

        Scan s;
        QVERIFY(s.scan(testnet::Peer, "198.18.0.3"));
        QCOMPARE(s.text("sIP", 0), QString(testnet::Peer));
        QCOMPARE(s.text("sHOST", 0), QString("peer.vorlan.test"));
        QCOMPARE(s.text("sMAC", 0), mac);
        QCOMPARE(s.text("sTTL", 0), QString("128"));
        QCOMPARE(s.colour(0), Answered);
        QCOMPARE(s.text("sMS", 1), QString("Dead"));
        WORKERS_GONE(s.w());
    }

    void optionsDialog_data() {
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("threadRate");
        QTest::addColumn<int>("scanPause");
        QTest::addColumn<int>("rate");
        QTest::newRow("fastest") << "100"
                                 << "350" << 0 << 350;
        QTest::newRow("slowest") << "0"
                                 << "0" << 100 << 0;
        QTest::newRow("leading numbers") << "12abc"
                                         << " 7x" << 88 << 7;
        QTest::newRow("no number") << "abc"
                                   << "" << 100 << 0;
        QTest::newRow("halves to even") << "3.5"
                                        << "2.5" << 96 << 2;
        QTest::newRow("above the ranges") << "250"
                                          << "9999" << 0 << 1000;
        QTest::newRow("below the ranges") << "-5"
                                          << "-3" << 100 << 0;
    }
    void optionsDialog() {
        QFETCH(QString, speed);
        QFETCH(QString, threadRate);
        QFETCH(int, scanPause);
        QFETCH(int, rate);
        Scan s;
        s.item("mnuOptions")->trigger();
        auto* options = s.child<FormOptions>("frmOptions");
        QVERIFY(options->isVisible());
        QVERIFY(!options->isModal());
        QCOMPARE(options->windowTitle(), QString("Options"));
        QCOMPARE(options->speedField()->text(), QString("90"));
        QCOMPARE(options->threadRateField()->text(), QString("350"));
        QCOMPARE(options->speedField()->maxLength(), 3);
        QCOMPARE(options->threadRateField()->maxLength(), 4);
        QCOMPARE(s.child<QLabel>("lblSpeedRange")->text(), QString("( 0 - 100 )"));
        QCOMPARE(s.child<QLabel>("lblThreadRange")->text(), QString("( 0 - 1000 )"));

        // Cancel and Esc change nothing.
        options->speedField()->setText("1");
        options->cancelButton()->click();
        QVERIFY(!options->isVisible());
        s.item("mnuOptions")->trigger();
        QCOMPARE(options->speedField()->text(), QString("90"));
        options->speedField()->setText("1");
        QTest::keyClick(options->speedField(), Qt::Key_Escape);
        QVERIFY(!options->isVisible());
        QCOMPARE(shared.scanPause, 10);

        // Enter is OK.
        s.item("mnuOptions")->trigger();
        options->speedField()->setText(speed);
        options->threadRateField()->setText(threadRate);
        QTest::keyClick(options->speedField(), Qt::Key_Return);
        QVERIFY(!options->isVisible());
        QCOMPARE(shared.scanPause, scanPause);
        QCOMPARE(shared.threadRate, rate);
        // The next opening shows the settings in force.
        s.item("mnuOptions")->trigger();
        QCOMPARE(options->speedField()->text(), QString::number(100 - scanPause));
        QCOMPARE(options->threadRateField()->text(), QString::number(rate));
        options->okButton()->click();
        QCOMPARE(shared.scanPause, scanPause);
    }

private:
    static QString protUnreachableBlock(int k) { return QString("127.0.0.%1").arg(230 + k); }
};

QTEST_MAIN(FormIPScanTest)
#include "form_ip_scan_test.moc"
