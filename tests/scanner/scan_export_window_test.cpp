// The scanner's exports on a real display (Xvfb) with a desktop of the test's own:
// the files are really opened through QDesktopServices and xdg-open by stand-in
// applications, which keep what they were given. First the export commands on
// snapshots made here, then real scans in the test network through the window's menu.
#include "host_records.hpp"
#include "scanner/ui/scan_export_commands.hpp"

#include "platform/spawn.hpp"
#include "scanner/scan_processes.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/scanner_state.hpp"
#include "scanner/ui/worker_deploy.hpp"

#include "stand_in_desktop.hpp"
#include "workbook_reader.hpp"

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>
#include <QtTest>

#include <fstream>

// Under LeakSanitizer (VORLAN_SANITIZE): libdbus, which the xcb platform loads,
// keeps one buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

using vorlan::HostRecordOf;
using vorlan::RecordsOf;
using vorlan::ScanExport;
using vorlan::ScanResults;
using vorlan::testing::StandInDesktop;

namespace {

const ScanResults Mixed = RecordsOf({
    {"127.0.0.1", "0", "localhost", "00-00-00-00-00-00", "LINUX", "64"},
    {"127.0.0.200", "Dead", "", "", "", ""},
    {"127.0.0.3", "1", "bravo.vorlan.test", "", "LINUX", "64"},
    {"127.0.0.4", "", "", "", "", ""},
});

// Records the message boxes instead of showing them.
struct Boxes {
    QStringList errors, warnings;
    bool busyWhileShown = false;
    vorlan::MessageBoxes prompts() {
        return vorlan::MessageBoxes([this](const vorlan::MessageBox& box) {
            if (box.kind == vorlan::MessageBox::Kind::Error) {
                errors << box.text;
                busyWhileShown = busyWhileShown || QGuiApplication::overrideCursor();
            } else if (box.kind == vorlan::MessageBox::Kind::Warning) {
                warnings << box.text;
            } else {
                return vorlan::MessageBoxes().show(box);
            }
            return true;
        });
    }
};

// Records file URLs that reach QDesktopServices instead of opening them, for the
// cases that must open nothing: openUrl then calls the handler at once.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "catchUrl"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> urls;
public Q_SLOTS:
    void catchUrl(const QUrl& url) { urls << url; }
};

// The values the program's shell would hand down to the scanner window; each test
// deploys the worker into them.
vorlan::ScannerState shared;

// A scanner window whose message boxes the test sees; onStart, when set, runs
// before each worker start (numbered from 1).
struct Scanner {
    QWidget monitor;
    QStringList information, errors, warnings;
    std::function<void(int start)> onStart;
    int starts = 0;
    std::unique_ptr<vorlan::FormIPScan> window;

    Scanner() {
        vorlan::FormIPScan::Options options;
        options.state = &shared;
        options.prompts = vorlan::MessageBoxes([this](const vorlan::MessageBox& box) {
            using Kind = vorlan::MessageBox::Kind;
            if (box.kind == Kind::Information)
                information << box.text;
            else if (box.kind == Kind::Error)
                errors << box.text;
            else if (box.kind == Kind::Warning)
                warnings << box.text;
            else
                return vorlan::MessageBoxes().show(box);
            return true;
        });
        options.starter = [this](const vorlan::StartRequest& request, vorlan::StartedChild& child) {
            if (onStart) onStart(++starts);
            return vorlan::StartProgram(request, child);
        };
        window = std::make_unique<vorlan::FormIPScan>(&monitor, options);
    }
    QAction* item(const char* name) { return window->findChild<QAction*>(name); }
    bool scan(const QString& from, const QString& to, int timeoutMs = 60000) {
        QSignalSpy finished(window.get(), &vorlan::FormIPScan::scanFinished);
        window->findChild<QLineEdit*>("TextIP")->setText(from);
        window->findChild<QLineEdit*>("TextIP2")->setText(to);
        window->startCommand();
        return finished.count() > 0 || finished.wait(timeoutMs);
    }
    void waitForWorkersGone() {
        QTRY_VERIFY_WITH_TIMEOUT(vorlan::testing::RunningWorkersHere() == 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(window->unreapedWorkers() == 0, 5000);
    }
};

const QRegularExpression FileName(R"(^Vorlan scan \d{4}-\d\d-\d\d \d\d\.\d\d( \(\d+\))?\.(txt|xlsx)$)");

} // namespace

class ScanExportWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(QGuiApplication::platformName() == "xcb"); }
    void cleanup() {
        shared = {};
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void textExportOpensTheLinesInTheTextEditor() {
        StandInDesktop desktop;
        QWidget window;
        Boxes boxes;
        ScanExport exports(&window, boxes.prompts());
        exports.exportText(&Mixed);
        QVERIFY(boxes.errors.isEmpty() && boxes.warnings.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened().size(), size_t(1), 20000);
        const auto opened = desktop.opened().front();
        QCOMPARE(opened.application, std::string("text"));
        QCOMPARE(QString::fromStdString(opened.path), exports.lastFile());
        QCOMPARE(QFileInfo(exports.lastFile()).absolutePath(), QString::fromStdString(desktop.documents().string()));
        QVERIFY2(FileName.match(QFileInfo(exports.lastFile()).fileName()).hasMatch(), qPrintable(exports.lastFile()));
        QCOMPARE(opened.contents, std::string("No,IP,Ping,Host Name,MAC Address,TTL\r\n"
                                              "1,127.0.0.1,0,localhost,00-00-00-00-00-00,64\r\n"
                                              "2,127.0.0.200,Dead,,,\r\n"
                                              "3,127.0.0.3,1,bravo.vorlan.test,,64\r\n"
                                              "4,127.0.0.4,,,,\r\n"));

        // A second export in the same minute gets a name of its own.
        exports.exportText(&Mixed);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened().size(), size_t(2), 20000);
        const auto names = desktop.documentNames();
        QCOMPARE(names.size(), size_t(2));
        QVERIFY(names[0] != names[1]);
    }

    void workbookExportOpensTheWorkbook() {
        StandInDesktop desktop;
        QWidget window;
        Boxes boxes;
        ScanExport exports(&window, boxes.prompts());
        ScanResults full;
        for (int i = 0; i < 256; ++i)
            full.push_back(HostRecordOf({"127.0.1." + std::to_string(i), "0", "", "", "LINUX", "64"}));
        exports.exportWorkbook(&full);
        QVERIFY(boxes.errors.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened().size(), size_t(1), 20000);
        const auto opened = desktop.opened().front();
        QCOMPARE(opened.application, std::string("sheet"));
        QCOMPARE(QString::fromStdString(opened.path), exports.lastFile());
        QVERIFY(exports.lastFile().endsWith(".xlsx"));

        // The workbook as the application got it, read back cell by cell.
        const std::string copy = (desktop.home() / "opened.xlsx").string();
        std::ofstream(copy, std::ios::binary) << opened.contents;
        const auto book = vorlan::testing::ReadWorkbook(copy);
        QVERIFY2(book.read, book.output.c_str());
        QCOMPARE(book.cells.at("F1").value, std::string("TTL"));
        QCOMPARE(book.cells.at("A257").value, std::string("256"));
        QCOMPARE(book.cells.at("B257").value, std::string("127.0.1.255"));
        for (const char* cell : {"A258", "B258", "C258"}) QVERIFY(!book.cells.count(cell));
        QCOMPARE(book.cells.at("B259").kind, std::string("datetime"));
        QCOMPARE(book.rows, 259);
    }

    void emptySnapshot() {
        StandInDesktop desktop;
        QWidget window;
        Boxes boxes;
        ScanExport exports(&window, boxes.prompts());
        const ScanResults none;
        {
            UrlCatcher catcher;
            exports.exportText(&none); // a warning, no file and no editor
            QCOMPARE(boxes.warnings, QStringList{"There are no scan results to export.   "});
            QVERIFY(boxes.errors.isEmpty());
            QVERIFY(catcher.urls.isEmpty());
            QVERIFY(desktop.documentNames().empty());
        }
        // The workbook holds only the date and time, in row 1.
        exports.exportWorkbook(&none);
        QVERIFY(boxes.errors.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened().size(), size_t(1), 20000);
        const auto book = vorlan::testing::ReadWorkbook(exports.lastFile().toStdString());
        QVERIFY2(book.read, book.output.c_str());
        QCOMPARE(book.cells.size(), size_t(1));
        QCOMPARE(book.cells.at("B1").kind, std::string("datetime"));
    }

    // Every failure gives "Export Fail.   " and opens nothing; the pointer is
    // the normal one again before the box shows.
    void failures() {
        const struct {
            const char* name;
            bool snapshot;
            bool applications; // the stand-ins are there
            bool homeMissing;
        } rows[] = {
            {"no scan has finished", false, true, false},
            {"no application for the file", true, false, false},
            {"the folder cannot be written", true, true, true},
        };
        for (const auto& row : rows) {
            StandInDesktop desktop;
            if (!row.applications) desktop.removeApplications();
            vorlan::testing::ScopedEnvironment environment;
            if (row.homeMissing) {
                std::filesystem::remove_all(desktop.home());
                environment.set("HOME", desktop.home().string());
            }
            QWidget window;
            Boxes boxes;
            ScanExport exports(&window, boxes.prompts());
            UrlCatcher catcher;
            exports.exportText(row.snapshot ? &Mixed : nullptr);
            exports.exportWorkbook(row.snapshot ? &Mixed : nullptr);
            QVERIFY2(boxes.errors == QStringList({"Export Fail.   ", "Export Fail.   "}), row.name);
            QVERIFY2(!boxes.busyWhileShown, row.name);
            QVERIFY2(boxes.warnings.isEmpty(), row.name);
            QVERIFY2(catcher.urls.isEmpty(), row.name);
            QVERIFY2(exports.lastFile().isEmpty(), row.name);
            if (!row.homeMissing) QVERIFY2(desktop.documentNames().empty(), row.name);
        }
    }

    // An application for a type the file is a subclass of serves, as it does for
    // the desktops' openers: to xdg-mime the text file is text/csv (by its content,
    // where File::MimeInfo is not installed), which is a text/plain. The URL handed
    // to the desktop shows what the export decided (the generic xdg-open of this
    // test desktop would look for the file's own type only).
    void applicationForAParentType() {
        const std::string sheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
        const struct {
            const char* name;
            std::string application; // the one stand-in there is
            std::string type;        // what it opens, and is the default for
            bool text, workbook;     // the export hands its file on
        } rows[] = {
            {"a text/plain editor alone", "text", "text/plain", true, false},
            {"a spreadsheet application alone", "sheet", sheetType, false, true},
            {"an application for any bytes alone", "text", "application/octet-stream", false, false},
        };
        for (const auto& row : rows) {
            StandInDesktop desktop;
            desktop.removeApplications();
            desktop.registerApplication(row.application, row.type + ";");
            desktop.setDefaults({{row.type, row.application}});
            QWidget window;
            Boxes boxes;
            ScanExport exports(&window, boxes.prompts());
            UrlCatcher catcher;
            QList<QUrl> expected;

            exports.exportText(&Mixed);
            if (row.text) {
                QVERIFY2(!exports.lastFile().isEmpty(), row.name);
                expected << QUrl::fromLocalFile(exports.lastFile());
                QProcess query;
                query.start("xdg-mime", {"query", "filetype", exports.lastFile()});
                QVERIFY(query.waitForFinished(20000));
                QCOMPARE(query.readAllStandardOutput().trimmed(), QByteArray("text/csv")); // else nothing is tried here
            }
            exports.exportWorkbook(&Mixed);
            if (row.workbook) expected << QUrl::fromLocalFile(exports.lastFile());

            QVERIFY2(catcher.urls == expected, row.name);
            const int failures = int(!row.text) + int(!row.workbook);
            QVERIFY2(boxes.errors == QStringList(failures, "Export Fail.   "), row.name);
            QCOMPARE(desktop.documentNames().size(), size_t(expected.size())); // a failed export leaves no file
        }
    }

    // A scan of answering and silent addresses, exported both ways while the table
    // shows only the active ones: the exports hold every entry of the scan.
    void scannedRangeExportedUnderAFilter() {
        StandInDesktop desktop;
        shared = {};
        vorlan::DeployEmbeddedWorker(shared);
        QVERIFY2(shared.workerProblem.empty(), shared.workerProblem.c_str());
        Scanner s;
        // Before the first finished scan there is no snapshot.
        s.item("mnuExportTxt")->trigger();
        s.item("mnuExportExcel")->trigger();
        QCOMPARE(s.errors, QStringList({"Export Fail.   ", "Export Fail.   "}));
        s.errors.clear();

        QVERIFY(s.scan("127.0.0.198", "127.0.0.201")); // 198 and 199 answer, 200 and 201 are silent
        s.item("mnuShowActive")->trigger();
        QCOMPARE(s.window->run().intake().results.size(), size_t(2));
        s.item("mnuExportTxt")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened().size(), size_t(1), 20000);
        const auto text = desktop.opened().front();
        QCOMPARE(text.application, std::string("text"));
        const QStringList lines = QString::fromStdString(text.contents).split("\r\n");
        QCOMPARE(lines.size(), 6); // the title line, four entries, and nothing after the last line end
        QCOMPARE(lines[0], QString("No,IP,Ping,Host Name,MAC Address,TTL"));
        QVERIFY2(QRegularExpression(R"(^1,127\.0\.0\.198,\d+,,,64$)").match(lines[1]).hasMatch(), qPrintable(lines[1]));
        QVERIFY2(QRegularExpression(R"(^2,127\.0\.0\.199,\d+,edge\.vorlan\.test,,64$)").match(lines[2]).hasMatch(),
                 qPrintable(lines[2]));
        QCOMPARE(lines[3], QString("3,127.0.0.200,Dead,,,"));
        QCOMPARE(lines[4], QString("4,127.0.0.201,Dead,,,"));
        QCOMPARE(lines[5], QString());

        s.item("mnuExportExcel")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened().size(), size_t(2), 20000);
        vorlan::testing::StandInDesktop::Opened sheet;
        for (const auto& o : desktop.opened())
            if (o.application == "sheet") sheet = o;
        const std::string copy = (desktop.home() / "opened.xlsx").string();
        std::ofstream(copy, std::ios::binary) << sheet.contents;
        const auto book = vorlan::testing::ReadWorkbook(copy);
        QVERIFY2(book.read, book.output.c_str());
        QCOMPARE(book.cells.at("A5").kind, std::string("int"));
        QCOMPARE(book.cells.at("B5").value, std::string("127.0.0.201"));
        QCOMPARE(book.cells.at("C4").value, std::string("Dead"));
        QCOMPARE(book.cells.at("D3").value, std::string("edge.vorlan.test"));
        QCOMPARE(book.cells.at("C2").kind, std::string("str"));
        QCOMPARE(book.cells.at("F2").value, std::string("64"));
        QCOMPARE(book.cells.at("B7").kind, std::string("datetime"));
        QCOMPARE(book.rows, 7);
        QVERIFY(s.errors.isEmpty() && s.warnings.isEmpty());
        s.waitForWorkersGone();
    }

    // 256 entries: rows 1 to 257, row 258 empty, the date in row 259; while the
    // next scan runs the snapshot is empty: the text export warns, the workbook
    // holds the date alone.
    void wholeRangeAndAnExportDuringTheNextScan() {
        StandInDesktop desktop;
        shared = {};
        vorlan::DeployEmbeddedWorker(shared);
        Scanner s;
        QVERIFY(s.scan("127.0.1.0", "127.0.1.255"));
        s.item("mnuExportExcel")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened().size(), size_t(1), 20000);
        const std::string copy = (desktop.home() / "opened.xlsx").string();
        std::ofstream(copy, std::ios::binary) << desktop.opened().front().contents;
        const auto book = vorlan::testing::ReadWorkbook(copy);
        QVERIFY2(book.read, book.output.c_str());
        QCOMPARE(book.cells.at("A1").value, std::string("No"));
        for (int row = 2; row <= 257; ++row) {
            QCOMPARE(book.cells.at("A" + std::to_string(row)).value, std::to_string(row - 1));
            QCOMPARE(book.cells.at("B" + std::to_string(row)).value, "127.0.1." + std::to_string(row - 2));
        }
        for (const char* column : {"A", "B", "C", "D", "E", "F", "G", "H"})
            QVERIFY(!book.cells.count(std::string(column) + "258"));
        QCOMPARE(book.cells.at("B259").kind, std::string("datetime"));
        QCOMPARE(book.rows, 259);

        s.onStart = [&](int start) {
            if (start != 1) return;
            s.item("mnuExportTxt")->trigger();
            s.item("mnuExportExcel")->trigger();
        };
        QVERIFY(s.scan("127.0.0.2", "127.0.0.3"));
        QCOMPARE(s.warnings, QStringList{"There are no scan results to export.   "});
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened().size(), size_t(2), 20000);
        QCOMPARE(desktop.documentNames().size(), size_t(2)); // two workbooks, no text file
        for (const auto& name : desktop.documentNames()) QVERIFY(name.ends_with(".xlsx"));
        QVERIFY(s.errors.isEmpty());
        s.waitForWorkersGone();
    }
};

QTEST_MAIN(ScanExportWindowTest)
#include "scan_export_window_test.moc"
