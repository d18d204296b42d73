// The result rows' menu on a bridge of two peers (run-in-testnet --peers 2,
// 198.18.0.2 and .3): its entries where they apply and not where they do not, by
// right click and by the menu key; each opener through stand-in desktop handlers
// on a PATH of the test's own that keep their arguments; the copies; a missing
// handler told; Wake Up with the hardware address the scan history knows of a
// host that is gone, caught byte by byte by a listener in a peer's namespace; and
// Ping in Monitor through the program's shell.
#include "app/program_shell.hpp"
#include "monitor/ui/form_main.hpp"
#include "scanner/recorded_scanner.hpp"
#include "scanner/scan_processes.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/result_grid.hpp"
#include "scanner/ui/row_menu.hpp"
#include "scanner/ui/scanner_state.hpp"
#include "scanner/ui/worker_deploy.hpp"
#include "scoped_environment.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>

using namespace vorlan;

namespace {

ScannerState shared;

QStringList PeerPids() { return qEnvironmentVariable("VORLAN_PEER_PIDS").split(' ', Qt::SkipEmptyParts); }

// Runs a command in the network namespace of peer k (0 = 198.18.0.2).
QStringList InPeer(int k, const QStringList& command) {
    return QStringList{"--net=/proc/" + PeerPids().at(k) + "/ns/net", "--"} + command;
}
QByteArray PeerRun(int k, const QStringList& command) {
    QProcess p;
    p.start("nsenter", InPeer(k, command));
    if (!p.waitForFinished(10000) || p.exitCode() != 0) qFatal("%s failed", qPrintable(command.join(' ')));
    return p.readAllStandardOutput();
}
// The peer's hardware address as the table shows it, "0A-1B-..".
QString PeerHardware(int k) {
    const QString line = QString::fromLatin1(PeerRun(k, {"ip", "-br", "link", "show", "vorlan1"}));
    return line.split(' ', Qt::SkipEmptyParts).at(2).toUpper().replace(':', '-');
}

// Stand-in desktop handlers in a folder that is the whole PATH: each keeps its
// name and arguments, one a line, in a file of its own, and ends with `exitStatus`.
class StandInHandlers {
public:
    explicit StandInHandlers(const QStringList& names, int exitStatus = 0) {
        if (!folder_.isValid() || !QDir().mkpath(records())) qFatal("no folder for the stand-ins");
        for (const QString& name : names) {
            QFile script(folder_.filePath(name));
            if (!script.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
            script.write(("#!/bin/sh\nout='" + records() + "/'\"${0##*/}.$$\"\n" +
                          "printf '%s\\n' \"${0##*/}\" \"$@\" > \"$out.tmp\" && /bin/mv \"$out.tmp\" \"$out.args\"\n" +
                          "exit " + QString::number(exitStatus) + "\n")
                             .toUtf8());
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        environment_.set("PATH", folder_.path().toStdString());
    }
    QString records() const { return folder_.filePath("records"); }
    // The name and arguments of each start so far; sorted.
    QStringList started() const {
        QStringList all;
        for (const QString& name : QDir(records()).entryList({"*.args"}, QDir::Files)) {
            QFile f(records() + "/" + name);
            f.open(QIODevice::ReadOnly);
            all << QString::fromUtf8(f.readAll()).trimmed().replace('\n', ' ');
        }
        all.sort();
        return all;
    }
    void forget() {
        for (const QString& name : QDir(records()).entryList(QDir::Files)) QFile::remove(records() + "/" + name);
    }

private:
    QTemporaryDir folder_;
    testing::ScopedEnvironment environment_;
};

// tests/netns/datagram-listener on port 9 in a peer's namespace; next() gives the
// next datagram.
class WakeListener {
public:
    explicit WakeListener(int peer) {
        process_.start("nsenter", InPeer(peer, {VORLAN_DATAGRAM_LISTENER, "9"}));
        if (readLine() != "ready") qFatal("the listener did not start");
    }
    ~WakeListener() {
        process_.kill();
        process_.waitForFinished();
    }
    QByteArray next() { return readLine(); }

private:
    QByteArray readLine() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(30000)) return {};
        return process_.readLine().trimmed();
    }
    QProcess process_;
};

// "198.18.0.1 ffffffffffff" and the address sixteen times, in hex.
QByteArray MagicDatagram(const QString& hardware) {
    const QByteArray address = hardware.toLatin1().replace('-', "").toLower();
    QByteArray hex = "ffffffffffff";
    for (int i = 0; i < 16; ++i) hex += address;
    return "198.18.0.1 " + hex;
}

QLabel* IpLabel(QWidget* window, int row) { return window->findChild<QLabel*>("sIP" + QString::number(row)); }

// The menu a right click on the row's IP label opens; null when none opens.
QMenu* RightClick(QWidget* window, int row) {
    QLabel* label = IpLabel(window, row);
    QContextMenuEvent event(QContextMenuEvent::Mouse, label->rect().center(),
                            label->mapToGlobal(label->rect().center()));
    QApplication::sendEvent(label, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QStringList Entries(QMenu* menu) {
    QStringList names;
    if (menu)
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) names << a->objectName();
    return names;
}

// Opens the row's menu, triggers the entry and closes the menu.
bool Choose(QWidget* window, int row, const QString& entry) {
    QPointer<QMenu> menu = RightClick(window, row);
    QAction* action = menu ? menu->findChild<QAction*>(entry) : nullptr;
    if (action) action->trigger();
    if (menu) menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); // the entry runs queued
    return action != nullptr;
}

// A scanner window whose boxes are kept; a scan's finish box is left out.
struct Scanner : testing::RecordedScanner {
    Scanner() : RecordedScanner(&shared) {}
    bool scan(const QString& from, const QString& to) {
        if (!scanToFinish(from, to)) return false;
        boxes.clear();
        return QTest::qWaitFor([this] { return !window->historyPending(); }, 15000);
    }
};

const QStringList OpenEntries{"mnuRowBrowser0", "mnuRowBrowser1", "mnuRowSsh", "mnuRowShares"};

} // namespace

class RowMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DeployEmbeddedWorker(shared);
        QVERIFY2(shared.workerProblem.empty(), shared.workerProblem.c_str());
    }
    void init() {
        for (int k = 0; k < 2; ++k)
            PeerRun(k, {"ip", "addr", "replace", "198.18.0." + QString::number(k + 2) + "/24", "dev", "vorlan1"});
        QVERIFY(QProcess::execute("ip", {"neigh", "flush", "dev", "vorlan0"}) == 0);
    }
    void cleanup() {
        QTRY_VERIFY_WITH_TIMEOUT(testing::RunningWorkersHere() == 0, 20000);
        QTRY_COMPARE(testing::ZombieChildren(), 0); // the handlers it started are reaped
    }

    // Answering peers get the openers and their copies; an absent address only
    // its own copy; a row without an entry no menu at all. Without the program's
    // shell there is no monitor to ping in.
    void entriesWhereTheyApply() {
        Scanner scanner;
        QVERIFY(scanner.scan("198.18.0.2", "198.18.0.4"));
        const QStringList peer = OpenEntries + QStringList{"mnuRowCopyAddress", "mnuRowCopyName", "mnuRowCopyHardware",
                                                           "mnuRowWake",        "mnuNameDevice",  "mnuRowFindServices"};
        QCOMPARE(Entries(RightClick(scanner.window.get(), 0)), peer);
        QApplication::activePopupWidget()->close();
        // An absent address: its copy, and the services of the hosts that answered.
        QMenu* absent = RightClick(scanner.window.get(), 2);
        QCOMPARE(Entries(absent), (QStringList{"mnuRowCopyAddress", "mnuRowFindServices"}));
        QCOMPARE(absent->findChild<QAction*>("mnuRowFindServices")->text(),
                 QString("Find Services of Every Answering Host"));
        QApplication::activePopupWidget()->close();
        QCOMPARE(RightClick(scanner.window.get(), 3), nullptr);

        // The browser's entries name their addresses.
        QMenu* menu = RightClick(scanner.window.get(), 0);
        QCOMPARE(menu->findChild<QAction*>("mnuRowBrowser0")->text(), QString("Open in Browser (http://198.18.0.2/)"));
        QCOMPARE(menu->findChild<QAction*>("mnuRowBrowser1")->text(), QString("Open in Browser (https://198.18.0.2/)"));
        menu->close();

        // The menu key opens the menu of the row clicked last.
        ResultGrid* grid = scanner.window->findChild<ResultGrid*>("Picture1");
        QTest::mouseClick(IpLabel(scanner.window.get(), 1), Qt::LeftButton);
        QCOMPARE(grid->currentRow(), 1);
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), grid->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(grid, &key);
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(Entries(menu), peer);
        menu->findChild<QAction*>("mnuRowCopyAddress")->trigger();
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("198.18.0.3"));
    }

    // The seams of other parts: entries added into their sections, and the web
    // ports a services probe found in the browser's stead of 80 and 443.
    void entriesFromOtherParts() {
        QWidget window;
        RowMenu menu(&window, {.webPorts =
                                   [](const HostRecord&) {
                                       return std::vector<WebPort>{{8080, false}, {8443, true}};
                                   },
                               .historyHardware = [](const IpAddress&) { return std::nullopt; }});
        int found = 0;
        menu.addEntry({"Name This Device...", "mnuRowName", RowMenuSection::Host, [](const RowTarget&) { return true; },
                       [](const RowTarget&) {}});
        menu.addEntry({"Find Services", "mnuRowServices", RowMenuSection::Open,
                       [](const RowTarget& t) { return HostAnswered(t.record); },
                       [&found](const RowTarget&) { ++found; }});
        const HostRecord answered = HostRecordOf({"198.18.0.2", "1", "", "0A-1B-2C-3D-4E-5F", "", "64"});
        QPointer<QMenu> shown = menu.popup(answered, QPoint(10, 10));
        QVERIFY(shown);
        QCOMPARE(Entries(shown),
                 (QStringList{"mnuRowBrowser0", "mnuRowBrowser1", "mnuRowSsh", "mnuRowShares", "mnuRowServices",
                              "mnuRowCopyAddress", "mnuRowCopyHardware", "mnuRowWake", "mnuRowName"}));
        QCOMPARE(shown->findChild<QAction*>("mnuRowBrowser0")->text(),
                 QString("Open in Browser (http://198.18.0.2:8080/)"));
        QCOMPARE(shown->findChild<QAction*>("mnuRowBrowser1")->text(),
                 QString("Open in Browser (https://198.18.0.2:8443/)"));
        shown->findChild<QAction*>("mnuRowServices")->trigger();
        shown->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(found, 1);
        const HostRecord dead = HostRecordOf({"198.18.0.9", "Dead", "", "", "", ""});
        const std::optional<RowTarget> target = menu.targetOf(dead);
        QVERIFY(target);
        QStringList names;
        for (const RowMenuEntry* e : menu.entriesFor(*target)) names << e->objectName;
        QCOMPARE(names, (QStringList{"mnuRowCopyAddress", "mnuRowName"}));
    }

    // Each opener through the desktop's handler, the address one argument of it.
    void openersRunTheDesktopsHandlers() {
        Scanner scanner;
        QVERIFY(scanner.scan("198.18.0.2", "198.18.0.2"));
        const QString hardware = PeerHardware(0); // before PATH holds the stand-ins alone
        StandInHandlers handlers({"xdg-open", "x-terminal-emulator", "my-terminal", "ssh"});
        // The entry, TERMINAL, and what started.
        const std::array<std::array<const char*, 3>, 6> rows{{
            {"mnuRowBrowser0", "", "xdg-open http://198.18.0.2/"},
            {"mnuRowBrowser1", "", "xdg-open https://198.18.0.2/"},
            {"mnuRowShares", "", "xdg-open smb://198.18.0.2"},
            {"mnuRowSsh", "", "x-terminal-emulator -e ssh 198.18.0.2"},
            {"mnuRowSsh", "my-terminal", "my-terminal -e ssh 198.18.0.2"},
            {"mnuRowSsh", "not-installed", "x-terminal-emulator -e ssh 198.18.0.2"},
        }};
        for (const auto& [entry, terminal, started] : rows) {
            testing::ScopedEnvironment environment;
            environment.set("TERMINAL", terminal);
            handlers.forget();
            QVERIFY(Choose(scanner.window.get(), 0, entry));
            QTRY_COMPARE_WITH_TIMEOUT(handlers.started(), QStringList{started}, 10000);
        }
        QVERIFY(scanner.boxes.isEmpty());

        QVERIFY(Choose(scanner.window.get(), 0, "mnuRowCopyName"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("peer.vorlan.test"));
        QVERIFY(Choose(scanner.window.get(), 0, "mnuRowCopyHardware"));
        QCOMPARE(QGuiApplication::clipboard()->text(), hardware);
    }

    // No handler: the user is told which one is missing, and nothing starts.
    void aMissingHandlerIsTold() {
        Scanner scanner;
        QVERIFY(scanner.scan("198.18.0.2", "198.18.0.2"));
        struct Row {
            QStringList installed;
            QString entry;
            QString text;
        } rows[] = {
            {{}, "mnuRowBrowser0", "Cannot open http://198.18.0.2/: xdg-open was not found."},
            {{}, "mnuRowShares", "Cannot open smb://198.18.0.2: xdg-open was not found."},
            {{"ssh"}, "mnuRowSsh", "Cannot connect to 198.18.0.2 with SSH: x-terminal-emulator was not found."},
            {{"x-terminal-emulator"}, "mnuRowSsh", "Cannot connect to 198.18.0.2 with SSH: ssh was not found."},
        };
        for (const Row& row : rows) {
            StandInHandlers handlers(row.installed);
            testing::ScopedEnvironment environment;
            environment.unset("TERMINAL");
            scanner.boxes.clear();
            QVERIFY(Choose(scanner.window.get(), 0, row.entry));
            QCOMPARE(scanner.boxes.size(), 1);
            QCOMPARE(scanner.boxes[0].kind, MessageBox::Kind::Error);
            QCOMPARE(scanner.boxes[0].text, row.text);
            QCOMPARE(handlers.started(), QStringList{});
        }

        // An xdg-open that finds no application (3) or fails otherwise: told once it ends.
        for (int status : {3, 4}) {
            StandInHandlers handlers({"xdg-open"}, status);
            scanner.boxes.clear();
            QVERIFY(Choose(scanner.window.get(), 0, "mnuRowShares"));
            QTRY_COMPARE_WITH_TIMEOUT(scanner.boxes.size(), 1, 10000);
            QCOMPARE(handlers.started(), QStringList{"xdg-open smb://198.18.0.2"});
            QCOMPARE(scanner.boxes[0].kind, MessageBox::Kind::Error);
            QCOMPARE(scanner.boxes[0].text, QString("No application opened smb://198.18.0.2."));
            QCOMPARE(scanner.boxes[0].detail, status == 3
                                                  ? QString("The desktop has no application for such addresses.")
                                                  : QString("xdg-open ended with exit status 4."));
        }
    }

    // A host that has gone: its hardware address from the scan history, and the
    // magic packet for it on the link.
    void wakeUpAHostThatHasGone() {
        Scanner scanner;
        QVERIFY(scanner.scan("198.18.0.2", "198.18.0.3"));
        const QString hardware = PeerHardware(1);
        PeerRun(1, {"ip", "addr", "del", "198.18.0.3/24", "dev", "vorlan1"});
        QVERIFY(QProcess::execute("ip", {"neigh", "flush", "dev", "vorlan0"}) == 0);
        QVERIFY(scanner.scan("198.18.0.2", "198.18.0.3"));
        QCOMPARE(scanner.window->snapshot()[1].verdict, HostVerdict::Dead);
        QCOMPARE(Entries(RightClick(scanner.window.get(), 1)),
                 (QStringList{"mnuRowCopyAddress", "mnuRowCopyHardware", "mnuRowWake", "mnuNameDevice",
                              "mnuRowFindServices"}));
        QApplication::activePopupWidget()->close();

        // 198.18.0.3 holds no address now; the broadcast reaches its neighbour too.
        WakeListener listener(0);
        QVERIFY(Choose(scanner.window.get(), 1, "mnuRowWake"));
        QCOMPARE(listener.next(), MagicDatagram(hardware));
        QCOMPARE(scanner.boxes.size(), 1);
        QCOMPARE(scanner.boxes[0].kind, MessageBox::Kind::Information);
        QCOMPARE(scanner.boxes[0].text,
                 "Wake-up packet for " + hardware + " (198.18.0.3) sent on vorlan0 (198.18.0.255).");
    }

    // Ping in Monitor: the monitor shown in the scanner's stead, pinging the row's
    // address, a run that went on stopped first.
    void pingInTheMonitor() {
        QList<MessageBox> boxes;
        FormMain::Options options;
        options.prompts = MessageBoxes([&boxes](const MessageBox& box) {
            boxes << box;
            return true;
        });
        ProgramShell shell(options);
        FormMain& monitor = shell.monitor();
        monitor.show();
        QTRY_VERIFY(shell.scanner());
        FormIPScan* scanner = shell.scanner();
        monitor.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
        monitor.pingCommand();
        QVERIFY(monitor.runActive());
        scanner->show();
        QSignalSpy finished(scanner, &FormIPScan::scanFinished);
        scanner->findChild<QLineEdit*>("TextIP")->setText("127.0.0.2");
        scanner->findChild<QLineEdit*>("TextIP2")->setText("127.0.0.3");
        scanner->startCommand();
        QVERIFY(finished.count() > 0 || finished.wait(20000));
        QCOMPARE(Entries(RightClick(scanner, 1)).value(0), QString("mnuRowPing"));
        QApplication::activePopupWidget()->close();
        QVERIFY(Choose(scanner, 1, "mnuRowPing"));
        QVERIFY(monitor.isVisible());
        QVERIFY(!scanner->isVisible());
        QCOMPARE(monitor.findChild<QLineEdit*>("TextIP")->text(), QString("127.0.0.3"));
        QVERIFY(monitor.runActive());
        QCOMPARE(monitor.targetAddress(), std::string("127.0.0.3"));
        monitor.stopCommand();
    }
};

QTEST_MAIN(RowMenuTest)
#include "row_menu_test.moc"
