// The monitor's second copy of the program, started by Ping during a run with the
// window's own starter: it inherits the standard streams and no other descriptor
// of the window, runs in a session of its own (as a detached start leaves it) and
// is reaped when it ends. The test
// program stands in for the copy: started with VORLAN_COPY_REPORT set, it writes
// what it holds to that file and ends.
#include "console/ui/child_reaper.hpp"
#include "monitor/ui/form_main.hpp"
#include "open_descriptors.hpp"
#include "scanner/scan_processes.hpp"
#include "temp_folder.hpp"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

constexpr const char* ReportVariable = "VORLAN_COPY_REPORT";

// The copy's side: "descriptors: <its open descriptors>" and "session: <its
// session id>", a line each.
int ReportAsCopy(const char* out) {
    const std::optional<std::string> numbers = vorlan::testing::OpenDescriptors();
    if (!numbers) return 1;
    std::ofstream(out) << "descriptors: " << *numbers << "\nsession: " << ::getsid(0) << "\n";
    return 0;
}

QString Slurp(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

} // namespace

class SecondCopyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inheritsOnlyTheStandardStreams() {
        // Descriptors left without close-on-exec, as a library may leave them: a
        // low one and a high one.
        const int low = ::open("/dev/null", O_RDONLY);
        QVERIFY(low >= 0);
        const int high = ::fcntl(low, F_DUPFD, 200);
        QVERIFY(high >= 0);

        vorlan::testing::TempFolder temp("second-copy");
        const QString report = QString::fromStdString(temp.path()) + "/report";
        qputenv(ReportVariable, report.toLocal8Bit());
        {
            vorlan::FormMain w;
            w.show();
            auto* address = w.findChild<QLineEdit*>("TextIP");
            address->setText("127.0.0.1");
            w.pingCommand();
            QVERIFY(w.runActive());
            w.pingCommand(); // during the run: the second copy
            QTRY_VERIFY_WITH_TIMEOUT(Slurp(report).endsWith("\n"), 10000);
            const QStringList lines = Slurp(report).split('\n');
            QCOMPARE(lines.value(0), "descriptors: " + QString::fromStdString(vorlan::testing::OpenStandardStreams()));
            QVERIFY2(lines.value(1).startsWith("session: ") &&
                         lines.value(1) != "session: " + QString::number(::getsid(0)),
                     qPrintable(lines.value(1)));
            QTRY_COMPARE_WITH_TIMEOUT(vorlan::UnreapedChildren(), 0, 10000);
            QCOMPARE(vorlan::testing::ZombieChildren(), 0);
            w.stopCommand();
        }
        qunsetenv(ReportVariable);
        ::close(high);
        ::close(low);
    }
};

int main(int argc, char** argv) {
    if (const char* out = std::getenv(ReportVariable)) return ReportAsCopy(out);
    QApplication app(argc, argv);
    SecondCopyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "second_copy_test.moc"
