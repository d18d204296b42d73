// The scanner's exports on a real display (Xvfb) with a desktop of the test's own:
// the files are really opened through QDesktopServices and xdg-open by stand-in
// applications, which keep what they were given.
#include "scanner/scan_export_commands.hpp"

#include "stand_in_desktop.hpp"
#include "workbook_reader.hpp"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>
#include <QtTest>

#include <fstream>

using vorlan::ScanExport;
using vorlan::ScanResults;
using vorlan::testing::StandInDesktop;

namespace {

const ScanResults Mixed = {
    {"127.0.0.1", "0", "localhost", "00-00-00-00-00-00", "LINUX", "64"},
    {"127.0.0.200", "Dead", "", "", "", ""},
    {"127.0.0.3", "1", "bravo.vorlan.test", "", "LINUX", "64"},
    {"127.0.0.4", "", "", "", "", ""},
};

// Records the message boxes instead of showing them.
struct Boxes {
    QStringList errors, warnings;
    bool busyWhileShown = false;
    ScanExport::Prompts prompts() {
        return {[this](QWidget*, const QString& t) {
                    errors << t;
                    busyWhileShown = busyWhileShown || QGuiApplication::overrideCursor();
                },
                [this](QWidget*, const QString& t) { warnings << t; }};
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

const QRegularExpression FileName(R"(^Vorlan scan \d{4}-\d\d-\d\d \d\d\.\d\d( \(\d+\))?\.(txt|xlsx)$)");

} // namespace

class ScanExportWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(QGuiApplication::platformName() == "xcb"); }
    void cleanup() { QCOMPARE(QGuiApplication::overrideCursor(), nullptr); }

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
        for (int i = 0; i < 256; ++i) full.push_back({"127.0.1." + std::to_string(i), "0", "", "", "LINUX", "64"});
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
};

QTEST_MAIN(ScanExportWindowTest)
#include "scan_export_window_test.moc"
