// The monitor window on the offscreen platform, pinging inside the test network.
#include "app/program_shell.hpp"
#include "monitor/ui/form_main.hpp"
#include "monitor/ui/reply_surface.hpp"
#include "netns/testnet.hpp"
#include "platform/data_folder.hpp"
#include "scoped_environment.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using vorlan::FormMain;

namespace {

QAction* Item(FormMain& w, const char* name) {
    auto* a = w.findChild<QAction*>(name);
    if (!a) qFatal("no menu item %s", name);
    return a;
}
vorlan::ReplySurface* Surface(FormMain& w) { return w.findChild<vorlan::ReplySurface*>("Text12"); }
QTimer* RunTimer(FormMain& w) { return w.findChild<QTimer*>("Timer1"); }
QLineEdit* AddressField(FormMain& w) { return w.findChild<QLineEdit*>("TextIP"); }
QStringList StatisticsValues(FormMain& w) { return w.findChild<QPlainTextEdit*>("Text6")->toPlainText().split('\n'); }

// Starts a run and takes the timer away, so the test gives the ticks itself.
void StartByHand(FormMain& w, const QString& target) {
    AddressField(w)->setText(target);
    w.pingCommand();
    QVERIFY(w.runActive());
    RunTimer(w)->stop();
}

const QRegularExpression
    EchoLine(R"(^ *\d+\.   \d\d/\d\d \d\d:\d\d:\d\d  127\.0\.0\.1  time(=\d+|<1)ms  TTL=64 +    _$)");

} // namespace

class FormMainTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QGuiApplication::clipboard()->clear(); }

    // Without HOME and an absolute XDG_DATA_HOME the program says so once, as it
    // starts, and the address book's read at start says nothing more.
    void noDataFolderIsToldOnce() {
        vorlan::testing::ScopedEnvironment env;
        env.unset("HOME");
        env.set("XDG_DATA_HOME", "relative/data");
        QStringList boxes;
        FormMain::Options options;
        options.prompts = vorlan::MessageBoxes([&boxes](const vorlan::MessageBox& box) {
            boxes << box.text;
            return true;
        });
        vorlan::ProgramShell shell(options);
        QCOMPARE(boxes.count(QString::fromStdString(vorlan::DataFolder().problem)), 1);
        QVERIFY2(boxes.size() == 1, qPrintable(boxes.join('|')));
    }

    void startUpState() {
        vorlan::ProgramShell shell; // as main makes it
        FormMain& w = shell.monitor();
        QCOMPARE(&w.route(), &shell.state().route);
        QCOMPARE(w.objectName(), QString("FormMain"));
        QCOMPARE(w.centralWidget()->size(), QSize(11940 / 15, 8055 / 15));
        QVERIFY(Item(w, "mnuPI06")->isChecked());
        QVERIFY(Item(w, "mnub02")->isChecked());
        QVERIFY(Item(w, "mnuTimes0")->isChecked());
        int checked = 0;
        for (QAction* a : w.findChildren<QAction*>())
            if (a->isChecked()) ++checked;
        QCOMPARE(checked, 3);
        QCOMPARE(w.sendBuffer(), std::string(32, 'X'));
        QCOMPARE(RunTimer(w)->interval(), 600);
        QVERIFY(!RunTimer(w)->isActive());
        QCOMPARE(Item(w, "mnubm1")->text(), QString("16/32/64/1024  Bytes"));
        QCOMPARE(w.multiBufferSizes(), (vorlan::MultiSizes{16, 32, 64, 1024}));
        QVERIFY(!Item(w, "mnuStopLog")->isEnabled());
        QCOMPARE(AddressField(w)->text(), QString("127.0.0.1")); // only loopback in the test network
        QCOMPARE(AddressField(w)->maxLength(), 40);
        QCOMPARE(
            w.findChild<QPlainTextEdit*>("Text5")->toPlainText(),
            QString("Sent:\nReceived:\nLost:\nLoss Rate:\n \nMin Time:\nMax Time:\nAvg Time:\nAvg TTL:\n \n \nHost:"));
        QCOMPARE(Surface(w)->height(), 99999 / 15);
        QCOMPARE(shell.state().scanner.scanPause, 10); // the scanner's values at start
        QCOMPARE(shell.state().scanner.threadRate, 350);

        struct Entry {
            const char* name;
            const char* caption;
            QKeySequence key;
        } entries[] = {
            {"mnuAddIP", "Add IP Address", Qt::Key_F2},
            {"mnuDelIP", "Delete Seleted IP", Qt::Key_F3},
            {"mnuWebsite", "Goto Our Website", Qt::Key_F11},
            {"mnuExit", "Exit", Qt::CTRL | Qt::Key_Q},
            {"mnuCopy", "Copy", Qt::CTRL | Qt::Key_C},
            {"mnuCopyIP", "Copy IP List", Qt::Key_F4},
            {"mnuCopyPing", "Copy Ping Result", Qt::Key_F5},
            {"mnuCopyIPconfig", "Copy IPconfig Result", Qt::Key_F6},
            {"mnuPaste", "Paste", Qt::CTRL | Qt::Key_V},
            {"mnuPing", "Ping", Qt::Key_F7},
            {"mnuStop", "Stop", Qt::Key_F8},
            {"mnuIPconfig", "IPcopfig", Qt::Key_F9},
            {"mnuHowToUse", "How to Use ?", Qt::Key_F1},
            {"mnuAbout", "About Vorlan", Qt::Key_F12},
            {"mnuPI01", "0.1  Second", {}},
            {"mnub11", "16000  Bytes", {}},
            {"mnuTimes0", "Never Stop", {}},
            {"mnuExpTimeout", "Auto Save Only Ping Time Out Records to Text File", {}},
        };
        for (const auto& e : entries) {
            QCOMPARE(Item(w, e.name)->text(), QString(e.caption));
            QCOMPARE(Item(w, e.name)->shortcut(), e.key);
        }
        QStringList titles;
        for (QAction* a : w.menuBar()->actions()) titles << a->text();
        QCOMPARE(titles, QStringList({"&File", "&Edit", "&Operate", "&Auto.Save.ping.Log", "&Ping.Interval",
                                      "&Send.Buffer.Size", "Ping.&Times", "&Help"}));
    }

    void activationCentresAndFocusesTheAddress() {
        FormMain w;
        w.show();
        QTRY_COMPARE(w.lastFocusName(), QString("TextIP"));
        QCOMPARE(w.windowTitle(), QString("Vorlan 3.06"));
        // Centred across, and 100 twips (under 7 pixels, 7 after rounding down) above
        // the middle.
        const QRect screen = w.screen()->geometry();
        const QRect outer = w.frameGeometry();
        QVERIFY2(qAbs(outer.center().x() - screen.center().x()) <= 1, qPrintable(QString::number(outer.left())));
        const int aboveMiddle = (screen.top() + (screen.height() - outer.height()) / 2) - outer.top();
        QVERIFY2(aboveMiddle >= 6 && aboveMiddle <= 7, qPrintable(QString::number(aboveMiddle)));
        QVERIFY(AddressField(w)->hasFocus());
        QCOMPARE(AddressField(w)->cursorPosition(), AddressField(w)->text().size()); // 22, or the end of a shorter text
    }

    // The name of the field that last took the focus, for the copy and paste commands.
    void lastFocusNameFollowsTheFocus() {
        FormMain w;
        w.show();
        QTRY_COMPARE(w.lastFocusName(), QString("TextIP"));
        StartByHand(w, "127.0.0.1"); // the statistics fields show from the first run on
        struct Step {
            const char* control;
            const char* name;
        } steps[] = {{"List1", "List1"},     {"Text5", "Text5"},   {"Text6", "Text6"}, {"Text3", "TextIP"},
                     {"Command2", "TextIP"}, {"TextIP", "TextIP"}, {"List1", "List1"}, {"Command5", "List1"}};
        for (const Step& s : steps) {
            auto* control = w.findChild<QWidget*>(s.control);
            QVERIFY(control);
            control->setFocus(Qt::MouseFocusReason);
            QTRY_COMPARE(w.lastFocusName(), QString(s.name));
        }
        // The frame buttons hand their focus to the focus sink, not to a field.
        QCOMPARE(QApplication::focusWidget(), w.findChild<QWidget*>("Text4"));
    }

    void activationAgainAfterOwnDialogOnly() {
        FormMain w;
        w.show();
        QTRY_COMPARE(w.lastFocusName(), QString("TextIP"));
        const QPoint centred = w.pos();
        // A message box coming and going is no activation.
        w.move(centred + QPoint(40, 40));
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
        });
        QMessageBox::information(&w, "Vorlan", "x");
        w.activateWindow(); // the offscreen platform hands the focus back only when asked
        // An activation would run as the focus comes back, before the wait ends.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.pos(), centred + QPoint(40, 40));
        // The program's own dialog closing activates the monitor again: it is centred.
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            // Enter in a size box is the default button, OK.
            auto* combo = d->findChild<QComboBox*>("Combo1");
            combo->setCurrentText("64");
            combo->lineEdit()->setFocus();
            QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        });
        Item(w, "mnubm2")->trigger();
        QCOMPARE(Item(w, "mnubm1")->text(), QString("64/32/64/1024  Bytes"));
        w.activateWindow();
        QTRY_COMPARE(w.pos(), centred);
    }

    void countOfFourStopsByItself() {
        FormMain w;
        Item(w, "mnuPI01")->trigger();
        Item(w, "mnuTimes4")->trigger();
        QCOMPARE(w.pingTimes(), int16_t(4));
        QSignalSpy echoes(&w, &FormMain::echoSent);
        AddressField(w)->setText("127.0.0.1");
        w.pingCommand();
        QVERIFY(w.runActive());
        QCOMPARE(w.route().messageMode, vorlan::MessageMode::Ping);
        QTRY_VERIFY_WITH_TIMEOUT(!w.runActive(), 10000);
        QVERIFY(!RunTimer(w)->isActive());
        // A fifth echo would follow within one 100 ms interval.
        QVERIFY2(!echoes.wait(500), "an echo after the fourth");
        QCOMPARE(echoes.count(), 4);
        QCOMPARE(w.runStats().sent, 4.0);
        QCOMPARE(w.runStats().lost, 0.0);

        const QStringList lines = Surface(w)->lines();
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QString(" "));
        QCOMPARE(lines[1], QString("    Pinging  127.0.0.1  with 32 bytes of data:"));
        QCOMPARE(lines[2], QString("      ."));
        for (int i = 3; i < 7; ++i) QVERIFY2(EchoLine.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        QVERIFY(lines[3].startsWith("    1.   "));
        QVERIFY(lines[6].startsWith("    4.   "));
        QCOMPARE(lines[6].size(), 105);
        QCOMPARE(StatisticsValues(w).mid(0, 4), QStringList({"4", "4", "0", "0.00 %"}));
        QCOMPARE(StatisticsValues(w)[11], QString(""));

        // The run's figures stay for "Copy Ping Result".
        Item(w, "mnuCopyPing")->trigger();
        const QStringList copied = QGuiApplication::clipboard()->text().split("\r\n");
        QCOMPARE(copied.size(), 12);
        QCOMPARE(copied[1], QString("IP:   127.0.0.1      "));
        QCOMPARE(copied[3], QString("Sent:   4"));
        QCOMPARE(copied[6], QString("Loss Rate:   0.00 %"));
    }

    void silentAddressTimesOut() {
        FormMain w;
        StartByHand(w, vorlan::testnet::Silent);
        for (int i = 0; i < 2; ++i) w.tick();
        w.stopCommand();
        const QStringList lines = Surface(w)->lines();
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines[3].startsWith("    1.   ") && lines[3].contains("  Request  timed  out.   "),
                 qPrintable(lines[3]));
        QVERIFY(lines[4].startsWith("    2.   "));
        QCOMPARE(StatisticsValues(w),
                 QStringList({"2", "0", "2", "100.00 %", " ", " ", "0 ms", "0 ms", "0", " ", " ", ""}));
    }

    void surfaceMovesFromTheTwentyFourthLineAndThePageEndsAt400() {
        FormMain w;
        StartByHand(w, "127.0.0.1");
        auto* surface = Surface(w);
        auto* scroll = w.findChild<QScrollBar*>("VScroll1");
        for (int line = 1; line <= 23; ++line) w.tick();
        QCOMPARE(surface->topTwips(), 0);
        w.tick();
        QCOMPARE(surface->topTwips(), -240);
        QCOMPARE(surface->y(), -16);
        for (int line = 25; line <= 100; ++line) w.tick();
        QCOMPARE(scroll->maximum(), 100);
        QCOMPARE(surface->topTwips(), -240 * 77);
        for (int line = 101; line <= 400; ++line) w.tick();
        QCOMPARE(surface->lines().size(), 403);
        QCOMPARE(surface->topTwips(), -240 * 377);
        QCOMPARE(scroll->maximum(), 0);
        w.tick(); // the 401st: a fresh page
        QCOMPARE(surface->lines().size(), 1);
        QVERIFY(surface->lines()[0].startsWith(" 401.   "));
        QCOMPARE(surface->topTwips(), 0);
        QCOMPARE(w.pager().pageNumber, 2);
        QCOMPARE(scroll->maximum(), 1);
        // The user's scrolling moves the surface by whole lines.
        scroll->setValue(1);
        QCOMPARE(surface->topTwips(), -240);
        for (int line = 402; line <= 430; ++line) w.tick();
        w.stopCommand();
        QCOMPARE(scroll->value(), 30 - 23);
        QCOMPARE(surface->topTwips(), -240 * 7);
        QCOMPARE(w.runStats().sent, 430.0);
    }

    void multiSizeRunCyclesThePayload() {
        FormMain w;
        Item(w, "mnubm1")->trigger();
        QVERIFY(Item(w, "mnubm1")->isChecked());
        QVERIFY(!Item(w, "mnub02")->isChecked());
        QCOMPARE(w.sendBuffer(), std::string());
        QSignalSpy echoes(&w, &FormMain::echoSent);
        StartByHand(w, "127.0.0.1");
        QCOMPARE(Surface(w)->lines()[1], QString("    Pinging  127.0.0.1  with 16 bytes of data:"));
        for (int i = 0; i < 17; ++i) w.tick();
        QList<int> sent, echoed;
        for (const auto& e : echoes) {
            sent << e[0].toInt();
            echoed << e[1].toInt();
            QCOMPARE(e[2].toInt(), 0);
        }
        const QList<int> expected{16, 16, 16, 16, 32, 32, 32, 32, 64, 64, 64, 64, 1024, 1024, 1024, 1024, 16};
        QCOMPARE(sent, expected);
        QCOMPARE(echoed, expected); // what came back is what went out
        const QStringList lines = Surface(w)->lines();
        QCOMPARE(lines.size(), 3 + 17 + 2 * 4);
        QCOMPARE(lines[7], QString("    "));
        QCOMPARE(lines[8], QString("           Pinging  with -- 32 bytes :").leftJustified(100) + "    _");
        QVERIFY(lines[9].startsWith("    5.   "));
        QCOMPARE(w.pager().drawnLineCount, 17 + 8);
    }

    void copyPingResultBeforeAnyRunLeavesTheClipboardEmpty() {
        FormMain w;
        QGuiApplication::clipboard()->setText("left from before");
        Item(w, "mnuCopyPing")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }

    void hostNames() {
        FormMain w;
        AddressField(w)->setText("nosuch.vorlan.test");
        w.pingCommand();
        QVERIFY(!w.runActive());
        QVERIFY(!RunTimer(w)->isActive());
        QCOMPARE(Surface(w)->lines(), QStringList({"  ", "   Checking IP address, Please wait ...", "  ",
                                                   "  Unknow  host  nosuch.vorlan.test ."}));
        QVERIFY(w.findChild<QPlainTextEdit*>("Text6")->isVisibleTo(&w));

        StartByHand(w, " echo.vorlan.test ");
        QCOMPARE(w.targetAddress(), std::string("127.0.0.5"));
        QCOMPARE(w.route().monitorHostText, std::string("echo.vorlan.test"));
        w.tick();
        QCOMPARE(StatisticsValues(w)[11], QString("echo.vorlan.test"));
        QVERIFY(Surface(w)->lines()[3].contains("  127.0.0.5  time"));
    }

    void commandLineStartsARunAtOnce() {
        FormMain w(FormMain::Options{"127.0.0.5,100,200", {}, {}});
        QCOMPARE(AddressField(w)->text(), QString("127.0.0.5"));
        QVERIFY(w.runActive());
        QCOMPARE(w.targetAddress(), std::string("127.0.0.5"));
        QSignalSpy echoes(&w, &FormMain::echoSent);
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(echoes.count() >= 1, 5000);
        QCOMPARE(RunTimer(w)->interval(), 600);
    }

    void pingDuringARunStartsASecondCopy() {
        QString program;
        QStringList arguments;
        QString name;
        FormMain w(FormMain::Options{{},
                                     [&](const vorlan::StartRequest& request, vorlan::StartedChild&) {
                                         program = QString::fromStdString(request.path);
                                         name = QString::fromStdString(request.argv.at(0));
                                         for (size_t i = 1; i < request.argv.size(); ++i)
                                             arguments << QString::fromStdString(request.argv[i]);
                                         return 0;
                                     },
                                     {}});
        w.show();
        QTRY_COMPARE(w.lastFocusName(), QString("TextIP"));
        w.move(300, 200);
        const QPoint before = w.pos();
        StartByHand(w, "127.0.0.1");
        w.tick();
        AddressField(w)->setText("  127.0.0.2 ");
        w.pingCommand();
        QCOMPARE(program, QCoreApplication::applicationFilePath());
        QCOMPARE(name, program);
        QCOMPARE(arguments, QStringList({QString("127.0.0.2,%1,%2").arg(before.x() * 15).arg(before.y() * 15)}));
        QCOMPARE(w.pos(), before - QPoint(30, 30));
        // The first run goes on, to its first target.
        QVERIFY(w.runActive());
        w.tick();
        QCOMPARE(w.runStats().sent, 2.0);
        QCOMPARE(w.targetAddress(), std::string("127.0.0.1"));
    }

    void settingsDuringARun() {
        FormMain w;
        StartByHand(w, "127.0.0.1");
        for (int i = 0; i < 5; ++i) w.tick();
        // A count already passed stops the run after the next echo.
        Item(w, "mnuTimes4")->trigger();
        QVERIFY(w.runActive());
        Item(w, "mnub11")->trigger();
        QSignalSpy echoes(&w, &FormMain::echoSent);
        w.tick();
        QVERIFY(!w.runActive());
        QCOMPARE(w.runStats().sent, 6.0);
        QCOMPARE(echoes.at(0).at(0).toInt(), 16000);
        QCOMPARE(echoes.at(0).at(1).toInt(), 16000);
        // A new interval restarts a running timer.
        Item(w, "mnuTimes0")->trigger();
        AddressField(w)->setText("127.0.0.1");
        w.pingCommand();
        Item(w, "mnuPI20")->trigger();
        QCOMPARE(RunTimer(w)->interval(), 2000);
        QVERIFY(RunTimer(w)->isActive());
        QVERIFY(Item(w, "mnuPI20")->isChecked() && !Item(w, "mnuPI06")->isChecked());
    }

    void runStoppedBeforeItsFirstTickKeepsTheChosenInterval() {
        FormMain w;
        AddressField(w)->setText("127.0.0.1");
        w.pingCommand();
        w.stopCommand(); // before the first tick: the timer still has the 99 ms start
        StartByHand(w, "127.0.0.1");
        w.tick();
        QCOMPARE(RunTimer(w)->interval(), 600);
    }

    void multiBufferDialog() {
        FormMain w;
        auto inDialog = [](std::function<void(QDialog*)> act) {
            QTimer::singleShot(0, [act] {
                auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                QVERIFY(d);
                act(d);
            });
        };
        auto combo = [](QDialog* d, int k) { return d->findChild<QComboBox*>(QString("Combo%1").arg(k)); };

        inDialog([&](QDialog* d) {
            QCOMPARE(d->windowTitle(), QString(" Multi Buffer Size Setting"));
            QCOMPARE(combo(d, 1)->currentText(), QString("16  Bytes"));
            QCOMPARE(combo(d, 4)->currentText(), QString("1024  Bytes"));
            QCOMPARE(combo(d, 2)->count(), 12);
            // The list stands at the size shown: the arrow keys step from it.
            QTest::keyClick(combo(d, 4), Qt::Key_Down);
            QCOMPARE(combo(d, 4)->currentText(), QString("2048  Bytes"));
            QTest::keyClick(combo(d, 4), Qt::Key_Up);
            QCOMPARE(combo(d, 4)->currentText(), QString("1024  Bytes"));
            combo(d, 1)->setCurrentText("100");
            d->findChild<QPushButton*>("OKButton")->click();
        });
        Item(w, "mnubm2")->trigger();
        QCOMPARE(Item(w, "mnubm1")->text(), QString("100/32/64/1024  Bytes"));
        QVERIFY(Item(w, "mnubm1")->isChecked());
        QCOMPARE(w.sendBuffer(), std::string());

        // Cancel keeps what was typed for the next opening and changes nothing.
        inDialog([&](QDialog* d) {
            QCOMPARE(combo(d, 1)->currentText(), QString("100"));
            combo(d, 2)->setCurrentText("letters");
            d->findChild<QPushButton*>("CancelButton")->click();
        });
        Item(w, "mnub01")->trigger();
        Item(w, "mnubm2")->trigger();
        QCOMPARE(Item(w, "mnubm1")->text(), QString("100/32/64/1024  Bytes"));
        QVERIFY(!Item(w, "mnubm1")->isChecked());
        QCOMPARE(w.sendBuffer(), std::string(16, 'X'));

        // OK reads the kept texts; letters give 32.
        inDialog([&](QDialog* d) {
            QCOMPARE(combo(d, 2)->currentText(), QString("letters"));
            combo(d, 3)->setCurrentText("2048  Bytes");
            d->accept();
        });
        Item(w, "mnubm2")->trigger();
        QCOMPARE(w.multiBufferSizes(), (vorlan::MultiSizes{100, 32, 2048, 1024}));

        // The close box counts as Cancel and brings back the initial texts.
        inDialog([&](QDialog* d) { d->close(); });
        Item(w, "mnubm2")->trigger();
        QCOMPARE(w.multiBufferSizes(), (vorlan::MultiSizes{100, 32, 2048, 1024}));
        QVERIFY(Item(w, "mnubm1")->isChecked());
        inDialog([&](QDialog* d) {
            QCOMPARE(combo(d, 1)->currentText(), QString("16  Bytes"));
            QCOMPARE(combo(d, 3)->currentText(), QString("64  Bytes"));
            d->reject();
        });
        Item(w, "mnubm2")->trigger();
    }
};

QTEST_MAIN(FormMainTest)
#include "form_main_test.moc"
