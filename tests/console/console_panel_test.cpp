// The console panel in the monitor window, on the offscreen platform inside the
// test network (with the peer 198.18.0.2): its controls, the pickers, the help of
// a listed command, runs and stops, nested runs, the clipboard, the output limit,
// and Tracert and Ping of test addresses showing their output piece by piece.
#include "child_processes.hpp"
#include "console/ui/console_panel.hpp"
#include "monitor/ui/form_main.hpp"
#include "netns/testnet.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <random>

using vorlan::ConsolePanel;
using vorlan::FormMain;

namespace {

// The panel's controls, found by their objectNames, and what its error boxes said.
struct Panel {
    explicit Panel(FormMain& w) : window(w) {
        panel = w.findChild<ConsolePanel*>("Text111");
        if (!panel) qFatal("no console panel");
        panel->setPrompts(vorlan::MessageBoxes([this](const vorlan::MessageBox& box) {
            if (box.kind != vorlan::MessageBox::Kind::Error) return vorlan::MessageBoxes().show(box);
            boxes << box.text;
            if (!box.detail.isEmpty()) boxes << box.detail;
            return true;
        }));
    }
    template <typename T>
    T* get(const char* name) const {
        auto* c = panel->findChild<T*>(name);
        if (!c) qFatal("no control %s", name);
        return c;
    }
    QLineEdit* commandLine() const { return get<QLineEdit>("TextDosCmd"); }
    QPlainTextEdit* output() const { return get<QPlainTextEdit>("txtOutputs"); }
    QListWidget* commands() const { return get<QListWidget>("ListCmd"); }
    QListWidget* addresses() const { return get<QListWidget>("List2"); }
    QLabel* clear() const { return get<QLabel>("Label3"); }
    void click(const char* button) const { QTest::mouseClick(get<QPushButton>(button), Qt::LeftButton); }
    // Clicks the entry `text` of a list the way the user does: the list is shown
    // first by its button.
    void choose(QListWidget* list, const QString& text) const {
        click(list == commands() ? "CommandSel" : "Command8");
        const auto items = list->findItems(text, Qt::MatchExactly);
        if (items.size() != 1) qFatal("no entry %s", qPrintable(text));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items[0]).center());
    }
    // Runs `line` with the Run button; returns when the run has ended.
    void run(const QString& line) const {
        commandLine()->setText(line);
        click("CommandRun");
    }
    bool busyPointer() const { return window.cursor().shape() == Qt::WaitCursor; }

    FormMain& window;
    ConsolePanel* panel;
    QStringList boxes;
};

void MoveOver(QWidget* w, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

QColor TextColour(QWidget* w) { return w->palette().color(QPalette::WindowText); }

QString Numbers(int last) {
    QString text;
    for (int i = 1; i <= last; ++i) text += QString::number(i) + "\n";
    return text;
}

// What the output box shows when each piece goes into it on its own: appended (a
// CR LF split between pieces joined), then the oldest whole lines cut beyond the
// limit, down to seven eighths of it.
QString PieceByPiece(const QStringList& pieces, int limit) {
    QTextDocument document;
    bool carriageReturn = false;
    for (QString text : pieces) {
        if (carriageReturn) text.prepend('\r');
        carriageReturn = text.endsWith('\r');
        if (carriageReturn) text.chop(1);
        text.replace("\r\n", "\n");
        if (text.isEmpty()) continue;
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        end.insertText(text);
        const int length = document.characterCount() - 1;
        if (length <= limit) continue;
        int cut = length - (limit - limit / 8);
        const QTextBlock block = document.findBlock(cut);
        if (block.next().isValid() && block.position() != cut) cut = block.next().position();
        QTextCursor front(&document);
        front.setPosition(cut, QTextCursor::KeepAnchor);
        front.removeSelectedText();
    }
    return document.toPlainText();
}

// `text` in pieces of 1 to 256 characters, the same ones each time.
QStringList Pieces(const QString& text) {
    std::mt19937 random(7);
    QStringList pieces;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype size = std::uniform_int_distribution<qsizetype>(1, 256)(random);
        pieces << text.mid(at, size);
        at += size;
    }
    return pieces;
}

// The address list file the monitor loads: two single entries and a range.
void WriteAddressList() {
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + "/vorlan";
    QDir().mkpath(folder);
    QFile file(folder + "/VorlanIPsList.txt");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write the address list");
    file.write("198.18.0.2\r\n127.0.0.2\r\n=127.0.0.1" + QByteArray(40, ' ') + "127.0.0.9\r\n \r\n");
}

} // namespace

class ConsolePanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("VORLAN_TESTNET"), "runs inside tests/netns/run-in-testnet only");
        WriteAddressList();
    }
    void cleanup() {
        QGuiApplication::clipboard()->clear();
        VERIFY_ALL_REAPED();
    }

    void controlsAtStart() {
        FormMain w;
        Panel p(w);
        QVERIFY(p.panel->isHidden());
        QCOMPARE(p.panel->geometry(), QRect(2925 / 15, 510 / 15, 8775 / 15, 7335 / 15));
        QCOMPARE(p.panel->palette().color(QPalette::Window), QColor(192, 192, 192));
        struct Control {
            const char* name;
            QString text;
            QRect twips; // width and height 0: not given, only the place is checked
        };
        const Control controls[] = {
            {"TextDosCmd", "Tracert", {240, 480, 6735, 315}},
            {"CommandSel", "Cmd...", {7080, 480, 735, 315}},
            {"Command8", "IP...", {7920, 480, 520, 315}},
            {"CommandQuit2", "X", {8460, 0, 255, 255}},
            {"CommandRun", "Run", {1200, 920, 975, 375}},
            {"CommandStop2", "Stop", {2400, 920, 0, 0}},
            {"CommandCopy", "Copy", {3600, 920, 0, 0}},
            {"CommandQuit", "Quit", {4800, 920, 0, 0}},
            {"txtOutputs", "", {240, 1380, 8175, 5835}},
            {"ListCmd", "", {5925, 840, 1875, 2190}},
            {"List2", "", {6190, 840, 2230, 6030}},
            {"Label2", "Please select or enter a command / IP / parameter:", {255, 120, 0, 0}},
            {"Label3", "Clear", {6360, 270, 0, 0}},
        };
        for (const Control& c : controls) {
            auto* control = p.get<QWidget>(c.name);
            const QRect px(c.twips.x() / 15, c.twips.y() / 15, c.twips.width() / 15, c.twips.height() / 15);
            QCOMPARE(control->pos(), px.topLeft());
            if (!px.isEmpty()) QCOMPARE(control->size(), px.size());
            QString text;
            if (auto* e = qobject_cast<QLineEdit*>(control)) text = e->text();
            if (auto* b = qobject_cast<QPushButton*>(control)) text = b->text();
            if (auto* l = qobject_cast<QLabel*>(control)) text = l->text();
            if (auto* t = qobject_cast<QPlainTextEdit*>(control)) text = t->toPlainText();
            QCOMPARE(text, c.text);
        }
        QCOMPARE(p.get<QPushButton>("CommandSel")->toolTip(), QString("Select a DOS Cammand"));
        QCOMPARE(p.get<QPushButton>("Command8")->toolTip(), QString("Select a Ip Address"));
        QVERIFY(p.commands()->isHidden());
        QVERIFY(p.addresses()->isHidden());
        QStringList listed;
        for (int i = 0; i < p.commands()->count(); ++i) listed << p.commands()->item(i)->text();
        QCOMPARE(listed, (QStringList{"Tracert", "Ping", "Netstat", "Nbtstat", "Ipconfig"}));
        QStringList picked;
        for (int i = 0; i < p.addresses()->count(); ++i) picked << p.addresses()->item(i)->text();
        QCOMPARE(picked, (QStringList{"127.0.0.2", "198.18.0.2"})); // the single entries, sorted
        QCOMPARE(p.commands()->palette().color(QPalette::Base), QColor(192, 255, 255));
        QCOMPARE(p.output()->palette().color(QPalette::Base), QColor(224, 224, 224));
        QCOMPARE(p.output()->palette().color(QPalette::Text), QColor(0, 0, 128));
        QVERIFY(QFontInfo(p.output()->font()).fixedPitch());
        QCOMPARE(TextColour(p.get<QLabel>("Label2")), QColor(0, 0, 128));
        QCOMPARE(TextColour(p.clear()), QColor(64, 64, 64));
        QCOMPARE(p.clear()->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(p.clear()->alignment() & Qt::AlignRight);
        QCOMPARE(p.output()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(p.output()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(p.output()->lineWrapMode(), QPlainTextEdit::NoWrap);
    }

    // The IPconfig button and F9 open the panel, Quit and X hide it and stop; the
    // command line and the output stay for the next time.
    void openQuitAndReopen() {
        FormMain w;
        w.show();
        Panel p(w);
        QTest::mouseClick(w.findChild<QToolButton*>("CommandIpconfig"), Qt::LeftButton);
        QVERIFY(p.panel->isVisible());
        p.run("printf kept");
        QCOMPARE(p.output()->toPlainText(), QString("kept"));
        p.click("CommandQuit");
        QVERIFY(p.panel->isHidden());
        QVERIFY(p.panel->runner()->stopAsked());
        w.findChild<QAction*>("mnuIPconfig")->trigger();
        QVERIFY(p.panel->isVisible());
        QCOMPARE(p.commandLine()->text(), QString("printf kept"));
        QCOMPARE(p.output()->toPlainText(), QString("kept"));
        p.panel->runner()->clearStop();
        p.click("CommandQuit2");
        QVERIFY(p.panel->isHidden());
        QVERIFY(p.panel->runner()->stopAsked());
        QCOMPARE(w.findChild<QAction*>("mnuIPconfig")->shortcut(), QKeySequence(Qt::Key_F9));
    }

    void pickersAndMouse() {
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        p.click("CommandSel");
        QVERIFY(p.commands()->isVisible());
        p.click("Command8");
        QVERIFY(p.commands()->isHidden());
        QVERIFY(p.addresses()->isVisible());
        // Moves over a control, the list among them, leave the lists alone.
        MoveOver(p.panel, p.addresses()->geometry().center());
        QVERIFY(p.addresses()->isVisible());
        MoveOver(p.clear(), {2, 2});
        QCOMPARE(TextColour(p.clear()), QColor(255, 0, 0));
        MoveOver(p.commandLine(), {2, 2});
        QCOMPARE(TextColour(p.clear()), QColor(64, 64, 64));
        MoveOver(p.clear(), {2, 2});
        // The free area between the command line and the output box.
        const QPoint free(40, 66);
        QVERIFY(!p.panel->childAt(free));
        MoveOver(p.panel, free);
        QCOMPARE(TextColour(p.clear()), QColor(64, 64, 64));
        QVERIFY(p.addresses()->isHidden());
        QVERIFY(p.commands()->isHidden());
        QTest::mouseClick(p.clear(), Qt::LeftButton);
        QCOMPARE(p.commandLine()->text(), QString());
    }

    void addressPickerBuildsTheCommandLine() {
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        p.choose(p.addresses(), "127.0.0.2");
        QCOMPARE(p.commandLine()->text(), QString("Tracert 127.0.0.2"));
        QCOMPARE(p.commandLine()->cursorPosition(), p.commandLine()->text().size());
        QVERIFY(p.addresses()->isHidden());
        // With the line empty the address comes after one space; Run trims it, and an
        // address is no program.
        p.clear()->setFocus();
        QTest::mouseClick(p.clear(), Qt::LeftButton);
        p.choose(p.addresses(), "198.18.0.2");
        QCOMPARE(p.commandLine()->text(), QString(" 198.18.0.2"));
        p.output()->setPlainText("old output");
        p.click("CommandRun");
        QCOMPARE(p.boxes, QStringList{"File or command not found"});
        QCOMPARE(p.output()->toPlainText(), QString());
        QVERIFY(!p.busyPointer());
    }

    void blanksOnlyCommandLine() {
        FormMain w;
        Panel p(w);
        p.run("    ");
        QCOMPARE(p.boxes, QStringList{"Command Line empty"});
        QVERIFY(!p.busyPointer());
    }

    // The help runs "Ipconfig /?" and shows its text from the top, with "Ipconfig"
    // left in the command line, ready for Run.
    void helpOfAListedCommand() {
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        bool busy = false;
        auto c = connect(p.output(), &QPlainTextEdit::textChanged, this, [&] { busy |= p.busyPointer(); });
        p.choose(p.commands(), "Ipconfig");
        disconnect(c);
        QCOMPARE(p.commandLine()->text(), QString("Ipconfig"));
        QCOMPARE(p.commandLine()->cursorPosition(), 8);
        QVERIFY(p.commands()->isHidden());
        QCOMPARE(p.panel->runner()->commandLine(), QString("Ipconfig /?"));
        QVERIFY2(p.output()->toPlainText().startsWith("Usage: ip address"), qPrintable(p.output()->toPlainText()));
        QCOMPARE(p.output()->textCursor().position(), 0);
        QVERIFY(!busy); // the help run leaves the pointer alone
    }

    // Stop, then a command from the list: its whole help, over many pieces.
    void stopThenHelpShowsTheWholeHelp() {
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        p.click("CommandStop2");
        QVERIFY(p.panel->runner()->stopAsked());
        p.choose(p.commands(), "Netstat");
        QProcess netstat;
        netstat.setProcessChannelMode(QProcess::MergedChannels);
        netstat.start("netstat", {"--help"});
        QVERIFY(netstat.waitForFinished());
        const QString expected = QString::fromUtf8(netstat.readAll());
        QVERIFY(expected.size() > 256);
        QCOMPARE(p.output()->toPlainText(), expected);
    }

    void enterRunsAndTheViewFollowsTheEnd() {
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        p.commandLine()->setText("seq 1 2000");
        bool busyWhileShowing = false;
        auto c = connect(p.output(), &QPlainTextEdit::textChanged, this, [&] { busyWhileShowing |= p.busyPointer(); });
        p.commandLine()->setFocus();
        QTest::keyClick(p.commandLine(), Qt::Key_Return);
        disconnect(c);
        QCOMPARE(p.output()->toPlainText(), Numbers(2000));
        QCOMPARE(p.output()->textCursor().position(), p.output()->document()->characterCount() - 1);
        QVERIFY(busyWhileShowing);
        QVERIFY(!p.busyPointer());
    }

    // A Run while a run reads replaces the runner: the old one's pieces no longer
    // show, and it reads on only after the new run has ended.
    void runDuringARun() {
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        QStringList order;
        bool pressed = false;
        QMetaObject::Connection outerPieces;
        auto shown = connect(p.output(), &QPlainTextEdit::textChanged, this, [&] {
            if (pressed || !p.output()->toPlainText().contains("outer1")) return;
            pressed = true;
            outerPieces = connect(p.panel->runner(), &vorlan::ConsoleRunner::receiveOutputs, this,
                                  [&](const QString& piece) { order << "outer:" + piece; });
            p.commandLine()->setText("printf inner");
            QTimer::singleShot(0, p.get<QPushButton>("CommandRun"), &QPushButton::click);
        });
        auto innerPieces = connect(p.output(), &QPlainTextEdit::textChanged, this, [&] {
            if (p.output()->toPlainText() == "inner") order << "inner shown";
        });
        p.run("sh -c 'echo outer1; sleep 0.2; echo outer2'");
        disconnect(shown);
        disconnect(innerPieces);
        QCOMPARE(p.output()->toPlainText(), QString("inner"));
        QVERIFY(order.size() >= 2);
        QCOMPARE(order.first(), QString("inner shown"));
        QCOMPARE(order.last(), QString("outer:")); // the old runner read to its end
        QVERIFY(order.join("").contains("outer2"));
    }

    // Stop during a Run started while another run reads ends both readings: the new
    // run's, then the old one's. Both commands go on, unread.
    void stopDuringARunDuringARun() {
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        int outerChild = -1;
        int innerChild = -1;
        auto shown = connect(p.output(), &QPlainTextEdit::textChanged, this, [&] {
            const QString text = p.output()->toPlainText();
            if (outerChild < 0 && text == "outer1\n") {
                outerChild = p.panel->runner()->childPid();
                p.commandLine()->setText("sh -c 'echo inner1; exec sleep 60'");
                QTimer::singleShot(0, p.get<QPushButton>("CommandRun"), &QPushButton::click);
            } else if (outerChild >= 0 && innerChild < 0 && text == "inner1\n") {
                innerChild = p.panel->runner()->childPid();
                QTimer::singleShot(0, p.get<QPushButton>("CommandStop2"), &QPushButton::click);
            }
        });
        p.run("sh -c 'echo outer1; exec sleep 60'");
        disconnect(shown);
        QCOMPARE(p.output()->toPlainText(), QString("inner1\n"));
        QVERIFY(outerChild > 0 && innerChild > 0 && outerChild != innerChild);
        QVERIFY(vorlan::testing::Running(outerChild));
        QVERIFY(vorlan::testing::Running(innerChild));
        ::kill(outerChild, SIGKILL); // our own children, by their pids
        ::kill(innerChild, SIGKILL);
    }

    void copyAndCopyResult() {
        FormMain w;
        Panel p(w);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText("what the user copied");
        w.findChild<QAction*>("mnuCopyIPconfig")->trigger(); // no output yet
        QCOMPARE(clipboard->text(), QString());
        p.run(R"(printf "  two words \n\n")");
        p.click("CommandCopy");
        QCOMPARE(clipboard->text(), QString("  two words \n\n"));
        w.findChild<QAction*>("mnuCopyIPconfig")->trigger();
        QCOMPARE(clipboard->text(), QString("two words"));
        QCOMPARE(w.findChild<QAction*>("mnuCopyIPconfig")->shortcut(), QKeySequence(Qt::Key_F6));
    }

    // Beyond the limit the oldest whole lines go; the newest output stays whole.
    void outputBeyondTheLimit() {
        FormMain w;
        Panel p(w);
        p.panel->setOutputLimit(10000);
        p.run("seq 1 5000");
        const QString full = Numbers(5000);
        const QString kept = p.output()->toPlainText();
        QVERIFY(kept.size() <= 10000);
        QVERIFY(kept.size() > 10000 - 10000 / 8 - 10);
        QVERIFY(full.endsWith(kept));
        QCOMPARE(full[full.size() - kept.size() - 1], QChar('\n'));
        QCOMPARE(p.panel->runner()->outputs(), full);
    }

    // The box takes fast output in parts, not piece by piece, and still shows just
    // what it would show had each piece gone in on its own.
    void outputTakenInPartsAsPieceByPiece_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QString lines, crlf, crs, separators;
        for (int i = 0; i < 3000; ++i) {
            lines += QString::number(i) + " the quick brown fox\n";
            crlf += QString::number(i) + "\r\n";
            crs += QString::number(i) + (i % 3 == 0 ? "\r\r\n" : i % 3 == 1 ? "\r" : "\r\r");
            separators += QString::number(i) + (i % 2 ? QChar::ParagraphSeparator : QChar(0x2028));
        }
        QTest::newRow("short lines, cut often") << lines << 1000;
        QTest::newRow("short lines, within the standard limit") << lines << ConsolePanel::StandardOutputLimit;
        QTest::newRow("CR LF line ends, split between pieces") << crlf << 1000;
        QTest::newRow("lone CRs and CR CR LF") << crs << 1000;
        QTest::newRow("paragraph and line separators") << separators << 1000;
        QTest::newRow("one long line, cut within it") << QString(20000, 'x') << 1000;
        QTest::newRow("a long line after short ones, ending in a line end")
            << lines.left(5000) + QString(3000, 'y') + "\n"
            << 4000;
    }
    void outputTakenInPartsAsPieceByPiece() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        p.panel->setOutputLimit(limit);
        p.run("printf start"); // a run empties the box and follows the end
        p.panel->setOutputLimit(limit);
        const QStringList pieces = Pieces(text);
        for (const QString& piece : pieces) Q_EMIT p.panel->runner()->receiveOutputs(piece);
        const QString expected = PieceByPiece(QStringList{"start"} + pieces, limit);
        QTRY_COMPARE(p.output()->toPlainText(), expected); // what waits is taken soon after
        QCOMPARE(p.output()->textCursor().position(), p.output()->document()->characterCount() - 1);
    }

    // A piece that came right after another one shows while the command waits,
    // before the command writes again or ends.
    void outputShowsWhileTheCommandWaits() {
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        const QString zeros(300, '0'); // two pieces, one right after the other
        bool shownWhileWaiting = false;
        auto c = connect(p.output(), &QPlainTextEdit::textChanged, this, [&] {
            if (p.output()->toPlainText() != zeros) return;
            shownWhileWaiting = vorlan::testing::Running(p.panel->runner()->childPid());
            QTimer::singleShot(0, p.get<QPushButton>("CommandStop2"), &QPushButton::click);
        });
        p.run("sh -c 'printf %0300d 0; exec sleep 30'");
        disconnect(c);
        QVERIFY(shownWhileWaiting);
        QCOMPARE(p.output()->toPlainText(), zeros);
        ::kill(p.panel->runner()->childPid(), SIGKILL); // our own child, by its pid
    }

    void lineEndSplitBetweenPieces() {
        FormMain w;
        Panel p(w);
        p.run("printf '%0255d\\r\\nx\\r\\ny' 0");
        QCOMPARE(p.output()->toPlainText(), QString(255, '0') + "\nx\ny");
    }

    // Exit, or the close of the window, while a command streams: the reading ends
    // with the piece in hand, the window's event loop returns (so the program
    // ends), and the child, read no further, ends at its next write.
    void quitWhileACommandStreams_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Exit (Ctrl+Q)") << "exit";
        QTest::newRow("the monitor window closed") << "close";
    }
    void quitWhileACommandStreams() {
        QFETCH(QString, how);
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        int pieces = 0;
        int piecesAfterQuit = -1;
        QMetaObject::Connection counting;
        auto first = connect(p.output(), &QPlainTextEdit::textChanged, this, [&] {
            if (counting) return;
            counting = connect(p.panel->runner(), &vorlan::ConsoleRunner::receiveOutputs, this, [&] {
                if (piecesAfterQuit >= 0 && ++piecesAfterQuit == 1000) p.panel->stop(); // not to hang
                if (++pieces != 20) return;
                piecesAfterQuit = 0;
                if (how == "exit")
                    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
                else
                    w.close();
            });
        });
        bool returned = false;
        QTimer::singleShot(0, &w, [&] {
            p.run("yes");
            returned = true;
        });
        QApplication::exec(); // as the program's main does; returns once the quit is done
        disconnect(first);
        QVERIFY(returned);
        QVERIFY(w.isHidden());
        QCOMPARE(piecesAfterQuit, 0);
        const int child = p.panel->runner()->childPid();
        QTRY_VERIFY_WITH_TIMEOUT(!vorlan::testing::Running(child), 20000);
    }

    // Tracert of the peer chosen from the IP picker.
    void tracertFromTheIpPicker() {
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        p.choose(p.addresses(), vorlan::testnet::Peer);
        QCOMPARE(p.commandLine()->text(), QString("Tracert 198.18.0.2"));
        QStringList shown;
        auto c = connect(p.output(), &QPlainTextEdit::textChanged, this, [&] { shown << p.output()->toPlainText(); });
        p.click("CommandRun");
        disconnect(c);
        const QString text = p.output()->toPlainText();
        QVERIFY2(text.startsWith("traceroute to 198.18.0.2 (198.18.0.2), 30 hops max"), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(R"(\n 1  peer\.vorlan\.test \(198\.18\.0\.2\)  [0-9.]+ ms)")),
                 qPrintable(text));
        QVERIFY(!shown.isEmpty());
    }

    // Ping of a test address: first its help from the list, then the address from
    // the picker; each reply shows while the command still runs.
    void pingFromTheIpPicker() {
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        p.choose(p.commands(), "Ping");
        QVERIFY2(p.output()->toPlainText().contains("Usage"), qPrintable(p.output()->toPlainText()));
        p.choose(p.addresses(), "127.0.0.2");
        QCOMPARE(p.commandLine()->text(), QString("Ping 127.0.0.2"));
        QStringList shown;
        auto c = connect(p.output(), &QPlainTextEdit::textChanged, this, [&] { shown << p.output()->toPlainText(); });
        p.click("CommandRun");
        disconnect(c);
        const QString text = p.output()->toPlainText();
        QVERIFY2(text.contains("4 packets transmitted, 4 received"), qPrintable(text));
        // The first reply was shown before the statistics existed, and the replies
        // arrived in more than one piece.
        int firstReply = -1;
        for (int i = 0; i < shown.size() && firstReply < 0; ++i)
            if (shown[i].contains("icmp_seq=1 ")) firstReply = i;
        QVERIFY(firstReply >= 0);
        QVERIFY(!shown[firstReply].contains("icmp_seq=4 "));
        QVERIFY(!shown[firstReply].contains("packets transmitted"));
    }

    // The first line that a listed command writes before an answer that never
    // comes shows at once, and stays after Stop while the command goes on: ping
    // holds its output back in a pipe and stdbuf cannot reach it (its file has a
    // capability), nmblookup holds it back too.
    void firstLineOfASilentHostShowsAtOnce_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("first");
        QTest::newRow("Ping") << QString("Ping ") + vorlan::testnet::Silent
                              << "PING 127.0.0.200 (127.0.0.200) 56(84) bytes of data.\n";
        QTest::newRow("Nbtstat") << QString("Nbtstat ") + vorlan::testnet::Silent
                                 << "Looking up status of 127.0.0.200\n";
    }
    void firstLineOfASilentHostShowsAtOnce() {
        QFETCH(QString, line);
        QFETCH(QString, first);
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        QString firstShown;
        auto c = connect(p.output(), &QPlainTextEdit::textChanged, this, [&] {
            if (!firstShown.isEmpty() || p.output()->toPlainText().isEmpty()) return;
            firstShown = p.output()->toPlainText();
            QTimer::singleShot(0, p.get<QPushButton>("CommandStop2"), &QPushButton::click);
        });
        p.run(line);
        disconnect(c);
        QCOMPARE(firstShown, first);
        QCOMPARE(p.output()->toPlainText(), first);
        const int child = p.panel->runner()->childPid();
        QVERIFY(vorlan::testing::Running(child)); // it was shown before the command ended
        ::kill(child, SIGKILL);                   // our own child, by its pid
    }

    // Stop while a tracert to a silent host waits on its hops: the reading ends,
    // the output shown so far stays, and Copy copies it.
    void stopDuringALongTracert() {
        FormMain w;
        w.show();
        Panel p(w);
        p.panel->open();
        bool stopped = false;
        auto c = connect(p.output(), &QPlainTextEdit::textChanged, this, [&] {
            if (stopped || p.output()->toPlainText().isEmpty()) return;
            stopped = true;
            QTimer::singleShot(0, p.get<QPushButton>("CommandStop2"), &QPushButton::click);
        });
        p.run(QString("Tracert -w 1 ") + vorlan::testnet::Silent);
        disconnect(c);
        QVERIFY(stopped);
        const QString text = p.output()->toPlainText();
        QVERIFY2(text.startsWith("traceroute to 127.0.0.200"), qPrintable(text));
        const int child = p.panel->runner()->childPid();
        QVERIFY(vorlan::testing::Running(child)); // it goes on, unread
        p.click("CommandCopy");
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        ::kill(child, SIGKILL); // our own child, by its pid
    }
};

QTEST_MAIN(ConsolePanelTest)
#include "console_panel_test.moc"
