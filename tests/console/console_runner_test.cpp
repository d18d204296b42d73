// The console runner with real programs (sh, printf, seq, cat, sleep): pieces,
// their order and sizes, the error boxes, stops, nested runs, UTF-8 split between
// pieces, what the child inherits, and that every child is reaped.
#include "child_processes.hpp"
#include "console/piped_child.hpp"
#include "console/ui/console_runner.hpp"
#include "scoped_environment.hpp"

#include <QTimer>
#include <QtTest>

#include <poll.h>
#include <sys/resource.h>

using vorlan::ConsoleRunner;

namespace {

struct Run {
    QString result;
    QStringList pieces;
    QStringList boxes; // text, then detail when there is one
};

// Runs `line` on `runner`; `onPiece` runs inside each piece's event.
Run Execute(ConsoleRunner& runner, const QString& line, const std::function<void(const QString&)>& onPiece = {}) {
    Run run;
    runner.setPrompts(vorlan::MessageBoxes([&run](const vorlan::MessageBox& box) {
        if (box.kind != vorlan::MessageBox::Kind::Error) return vorlan::MessageBoxes().show(box);
        run.boxes << box.text;
        if (!box.detail.isEmpty()) run.boxes << box.detail;
        return true;
    }));
    auto connection = QObject::connect(&runner, &ConsoleRunner::receiveOutputs, [&](const QString& piece) {
        run.pieces << piece;
        if (onPiece) onPiece(piece);
    });
    run.result = runner.executeCommand(line);
    QObject::disconnect(connection);
    return run;
}

QString Numbers(int last) {
    QString text;
    for (int i = 1; i <= last; ++i) text += QString::number(i) + "\n";
    return text;
}

} // namespace

class ConsoleRunnerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { VERIFY_ALL_REAPED(); }

    void piecesOfOutput_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("pieces");
        const QString bytes256 = QString(256, '0');
        QTest::newRow("no output: one empty piece") << "true" << QStringList{""};
        QTest::newRow("standard input is empty") << "cat" << QStringList{""};
        QTest::newRow("exactly 256 bytes: two pieces") << "printf %0256d 0" << QStringList{bytes256, ""};
        QTest::newRow("257 bytes") << "printf %0257d 0" << QStringList{bytes256, "0", ""};
        QTest::newRow("a character split between two pieces")
            << QString("printf %0255dé 0") << QStringList{QString(255, '0'), "é", ""};
        QTest::newRow("an unfinished last character")
            << "printf 'ok\\303'" << QStringList{"ok", QString(QChar(0xFFFD))};
        QTest::newRow("quotes make words, no shell in front")
            << R"(printf "[%s]" "a b" 'c "d"' $HOME '*')" << QStringList{R"([a b][c "d"][$HOME][*])", ""};
    }
    void piecesOfOutput() {
        QFETCH(QString, line);
        QFETCH(QStringList, pieces);
        ConsoleRunner runner;
        const Run run = Execute(runner, line);
        QCOMPARE(run.boxes, QStringList());
        QCOMPARE(run.pieces, pieces);
        QCOMPARE(run.result, pieces.join(""));
        QCOMPARE(runner.outputs(), run.result);
        QCOMPARE(runner.commandLine(), line); // the argument replaced the stored line
    }

    void largeOutputInOrderAndWhole() {
        ConsoleRunner runner;
        const Run run = Execute(runner, "seq 1 100000");
        const QString expected = Numbers(100000);
        QCOMPARE(run.result, expected);
        QCOMPARE(run.pieces.join(""), expected);
        for (qsizetype i = 0; i + 1 < run.pieces.size(); ++i) {
            QVERIFY(!run.pieces[i].isEmpty());
            QVERIFY(run.pieces[i].size() <= 256);
        }
        QCOMPARE(run.pieces.last(), QString());
    }

    // Beyond the limit the runner keeps the newest part of the output, from the
    // start of a line unless the cut lies in the last one; the pieces still carry
    // all of it.
    void outputsBeyondTheLimit_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("fromALineStart");
        QTest::newRow("the standard limit") << "seq 1 300000" << vorlan::KeptOutputCharacters << true;
        QTest::newRow("a small limit") << "seq 1 5000" << 10000 << true;
        QTest::newRow("one long line") << "printf %030000d 0" << 10000 << false;
        QTest::newRow("a long last line with its line end")
            << "sh -c 'echo short; printf \"%020000d\\n\" 0'" << 10000 << false;
    }
    void outputsBeyondTheLimit() {
        QFETCH(QString, line);
        QFETCH(int, limit);
        QFETCH(bool, fromALineStart);
        ConsoleRunner runner;
        QCOMPARE(runner.outputLimit(), vorlan::KeptOutputCharacters);
        if (limit != runner.outputLimit()) runner.setOutputLimit(limit);
        const Run run = Execute(runner, line);
        const QString full = run.pieces.join("");
        QVERIFY(full.size() > limit);
        const QString kept = runner.outputs();
        QCOMPARE(run.result, kept);
        QVERIFY2(kept.size() <= limit, qPrintable(QString::number(kept.size())));
        QVERIFY2(kept.size() > limit - limit / 8 - 10, qPrintable(QString::number(kept.size())));
        QVERIFY(full.endsWith(kept));
        QCOMPARE(full[full.size() - kept.size() - 1] == '\n', fromALineStart);
    }

    void standardErrorJoinsStandardOutput() {
        ConsoleRunner runner;
        const Run run = Execute(runner, "sh -c 'echo out; echo err >&2; echo out2'");
        QCOMPARE(run.result, QString("out\nerr\nout2\n"));
    }

    // Standard input /dev/null, nothing but 0, 1 and 2 inherited (3 is ls's own
    // folder), and a session of its own: no terminal to wait on.
    void whatTheChildInherits() {
        ConsoleRunner runner;
        const Run run = Execute(runner, "sh -c 'ls /proc/self/fd; readlink /proc/self/fd/0; "
                                        "echo $(cut -d\" \" -f6 /proc/$$/stat) $$'");
        QStringList lines = run.result.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.mid(0, 4), (QStringList{"0", "1", "2", "3"}));
        QCOMPARE(lines[4], QString("/dev/null"));
        const QStringList session = lines[5].split(' ');
        QCOMPARE(session.size(), 2);
        QCOMPARE(session[0], session[1]);
    }

    // A pseudo-terminal in the pipe's place: the child writes to a terminal but has
    // no controlling terminal, its lines end in LF, and all of a large output
    // arrives before the end, which reads as the end of a pipe.
    void terminalOutput() {
        vorlan::OutputPipe pipe;
        QCOMPARE(vorlan::CreateTerminalOutput(pipe), 0);
        vorlan::StartedChild child;
        const std::string script = "test -t 1 && echo terminal; "
                                   "(exec 3</dev/tty) 2>/dev/null || echo 'no controlling terminal'; seq 1 100000";
        QCOMPARE(vorlan::StartPipedChild({"/bin/sh", {"sh", "-c", script}, pipe.writeEnd.get()}, child), 0);
        pipe.writeEnd.reset();
        vorlan::ReapWhenEnded(std::move(child));
        QByteArray text;
        char buffer[4096];
        for (;;) {
            const long count = vorlan::ReadPipe(pipe.readEnd.get(), buffer, sizeof buffer);
            if (count == vorlan::PipeEmpty) {
                pollfd ready{pipe.readEnd.get(), POLLIN, 0};
                QVERIFY(::poll(&ready, 1, 20000) == 1);
                continue;
            }
            QVERIFY2(count >= 0, "a read failed");
            if (count == vorlan::PipeEnd) break;
            text.append(buffer, count);
        }
        QCOMPARE(QString::fromUtf8(text), "terminal\nno controlling terminal\n" + Numbers(100000));
    }

    void refusedLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("empty") << "" << QStringList{"Command Line empty"};
        QTest::newRow("blanks only") << "   " << QStringList{"File or command not found"};
        QTest::newRow("no such program") << "vorlan-no-such-program -x" << QStringList{"File or command not found"};
        QTest::newRow("a shell built-in") << "cd /tmp" << QStringList{"File or command not found"};
        QTest::newRow("an address alone") << "192.168.1.1" << QStringList{"File or command not found"};
        QTest::newRow("a file that is no program") << "/etc/passwd" << QStringList{"File or command not found"};
        QTest::newRow("a folder") << "/usr/bin" << QStringList{"File or command not found"};
    }
    void refusedLines() {
        QFETCH(QString, line);
        QFETCH(QStringList, boxes);
        if (line.startsWith("cd") && !vorlan::FindProgram("cd", false).empty()) QSKIP("cd is a program here");
        ConsoleRunner runner;
        QCOMPARE(Execute(runner, "printf before").result, QString("before"));
        runner.setCommandLine(line);
        const Run run = Execute(runner, {});
        QCOMPARE(run.boxes, boxes);
        QCOMPARE(run.result, QString());
        QCOMPARE(run.pieces, QStringList());           // no event
        QCOMPARE(runner.outputs(), QString("before")); // left as it was
    }

    void listedCommandWithoutItsToolSaysWhichPackage() {
        vorlan::testing::ScopedEnvironment environment;
        environment.set("PATH", "/nonexistent");
        if (!vorlan::FindProgram("nmblookup", true).empty()) QSKIP("nmblookup is in a system folder here");
        ConsoleRunner runner;
        const Run run = Execute(runner, "Nbtstat 127.0.0.1");
        QCOMPARE(run.boxes, (QStringList{"File or command not found",
                                         "Nbtstat runs nmblookup here, which is not installed: it comes with the "
                                         "Debian package samba-common-bin."}));
    }

    void pipeThatCannotBeMade() {
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        const int lowestFree = ::dup(0);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(lowestFree); // no descriptor left
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        ConsoleRunner runner;
        const Run run = Execute(runner, "true");
        ::setrlimit(RLIMIT_NOFILE, &saved);
        QCOMPARE(run.boxes, QStringList{"CreatePipe failed. Error: 24"});
        QCOMPARE(run.result, QString());
        QCOMPARE(run.pieces, QStringList());
    }

    // The first piece is read and shown; the child goes on unread until its next
    // write fails, and is reaped.
    void stopSetBeforeTheStart() {
        ConsoleRunner runner;
        runner.stop();
        const Run run = Execute(runner, "seq 1 100000");
        QCOMPARE(run.pieces.size(), 1);
        QCOMPARE(run.pieces[0], Numbers(100000).left(256));
        QCOMPARE(run.result, run.pieces[0]);
    }

    // Stop while the command writes nothing ends the reading at once: the child is
    // still running when the run returns.
    void stopWhileSilent() {
        ConsoleRunner runner;
        QTimer::singleShot(0, &runner, &ConsoleRunner::stop);
        const Run run = Execute(runner, "sleep 60");
        QCOMPARE(run.pieces, QStringList{""});
        QCOMPARE(run.result, QString());
        QVERIFY(vorlan::testing::Running(runner.childPid()));
        QCOMPARE(vorlan::UnreapedChildren(), 1);
        ::kill(runner.childPid(), SIGKILL); // our own child, by its pid
    }

    void stopAfterOutputWhileSilent() {
        ConsoleRunner runner;
        const Run run = Execute(runner, "sh -c 'echo first; exec sleep 60'", [&runner](const QString& piece) {
            if (!piece.isEmpty()) QTimer::singleShot(0, &runner, &ConsoleRunner::stop);
        });
        QCOMPARE(run.result, QString("first\n"));
        QCOMPARE(run.pieces.first(), QString("first\n"));
        QVERIFY(run.pieces.size() <= 2); // an empty piece when the stop came during the wait
        QVERIFY(vorlan::testing::Running(runner.childPid()));
        ::kill(runner.childPid(), SIGKILL);
    }

    // A run started inside another's piece runs to its end before the outer one
    // reads on, and the outer one then reads the rest.
    void nestedRun() {
        ConsoleRunner outer, inner;
        QStringList order;
        connect(&inner, &ConsoleRunner::receiveOutputs, this, [&](const QString& piece) { order << "inner:" + piece; });
        bool started = false;
        const Run run = Execute(outer, "sh -c 'echo a1; sleep 0.2; echo a2'", [&](const QString& piece) {
            order << "outer:" + piece;
            if (started) return;
            started = true;
            QCOMPARE(Execute(inner, "printf b").result, QString("b"));
        });
        QCOMPARE(run.result, QString("a1\na2\n"));
        QVERIFY(order.size() >= 4);
        QVERIFY(order[0].startsWith("outer:a1"));
        QCOMPARE(order.mid(1, 2), (QStringList{"inner:b", "inner:"}));
        QCOMPARE(order.last(), QString("outer:"));
    }

    // The console's stop (the panel stops each of its runners) asked for during a
    // nested run ends the nested one and, after it, the outer one.
    void stopDuringNestedRun() {
        ConsoleRunner outer, inner;
        bool started = false;
        const Run run = Execute(outer, "sh -c 'echo a1; exec sleep 60'", [&](const QString& piece) {
            if (started || piece.isEmpty()) return;
            started = true;
            QTimer::singleShot(0, [&] {
                outer.stop();
                inner.stop();
            });
            QCOMPARE(Execute(inner, "sleep 60").pieces, QStringList{""});
        });
        QCOMPARE(run.result, QString("a1\n"));
        QVERIFY(vorlan::testing::Running(outer.childPid()));
        QVERIFY(vorlan::testing::Running(inner.childPid()));
        ::kill(outer.childPid(), SIGKILL);
        ::kill(inner.childPid(), SIGKILL);
    }
};

QTEST_MAIN(ConsoleRunnerTest)
#include "console_runner_test.moc"
