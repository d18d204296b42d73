// The scanner window's small commands on the offscreen platform: Copy, Copy IP List
// and Paste by the tracked focus, the help window shared with the monitor, the
// about box on F5 and the link label with its surfaces.
#include "app/program_shell.hpp"
#include "monitor/ui/form_main.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "window_commands/link_target.hpp"
#include "window_commands/ui/about_box.hpp"
#include "window_commands/ui/dialog_help.hpp"
#include "window_commands/ui/link_label.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

using namespace vorlan;

namespace {

template <typename T = QWidget>
T* Control(QWidget& w, const char* name) {
    auto* c = w.findChild<T*>(name);
    if (!c) qFatal("no control %s", name);
    return c;
}
QAction* Item(QWidget& w, const char* name) { return Control<QAction>(w, name); }
QString Clipboard() { return QGuiApplication::clipboard()->text(); }

// The monitor shown and activated, and its scanner window shown by the tab.
struct Windows {
    ProgramShell shell;
    FormMain& monitor = shell.monitor();
    FormIPScan* scanner = nullptr;
    Windows() {
        monitor.show();
        QTRY_COMPARE(monitor.lastFocusName(), QString("TextIP"));
        scanner = shell.scanner();
        QVERIFY(scanner);
        QTest::mousePress(Control(monitor, "Picture1"), Qt::LeftButton, {}, QPoint(300, 8)); // the scanner's tab
        QVERIFY(QTest::qWaitForWindowActive(scanner));
        QTRY_COMPARE(scanner->lastFocus(), QString("TextIP"));
    }
    FormIPScan& s() { return *scanner; }
};

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() : scheme_(QUrl(QString::fromStdString(std::string(LinkAddress()))).scheme()) {
        QDesktopServices::setUrlHandler(scheme_, this, "catchUrl");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }
    QList<QUrl> urls;
public Q_SLOTS:
    void catchUrl(const QUrl& url) { urls << url; }

private:
    QString scheme_;
};

const QString Range1 = "10.0.0.1" + QString(40, ' ') + "10.0.0.9";
const QString Range2 = "127.0.0.1" + QString(40, ' ') + "127.0.0.20";

} // namespace

class ScannerWindowCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QGuiApplication::clipboard()->clear(); }

    void copyFollowsTheTrackedFocus() {
        Windows windows;
        FormIPScan& s = windows.s();
        auto* first = Control<QLineEdit>(s, "TextIP");
        auto* last = Control<QLineEdit>(s, "TextIP2");
        auto* list = Control<QListWidget>(s, "List1");
        first->setText("127.0.0.1");
        last->setText("127.0.0.254");
        list->clear();
        list->addItems({Range1, Range2});
        const struct {
            const char* name;
            QWidget* focus;
            std::function<void()> prepare;
            QString expected;
        } rows[] = {
            {"part of the start address", first, [&] { first->setSelection(0, 3); }, "127"},
            {"the whole end address, nothing selected", last, [&] { last->deselect(); }, "127.0.0.254"},
            {"the selected range", list, [&] { list->setCurrentRow(1); }, Range2},
            {"no range selected", list, [&] { list->clearSelection(); }, ""},
        };
        for (const auto& row : rows) {
            row.focus->setFocus(Qt::MouseFocusReason);
            QTRY_COMPARE(s.lastFocus(), row.focus->objectName());
            row.prepare();
            QGuiApplication::clipboard()->setText("left from before");
            Item(s, "mnuCopy")->trigger();
            QVERIFY2(Clipboard() == row.expected, row.name);
            QGuiApplication::clipboard()->setText("left from before");
            QTest::keyClick(row.focus, Qt::Key_C, Qt::ControlModifier); // wins over the field's own copy
            QVERIFY2(Clipboard() == row.expected, row.name);
        }
    }

    void copyIpList() {
        Windows windows;
        FormIPScan& s = windows.s();
        auto* list = Control<QListWidget>(s, "List1");
        const struct {
            const char* name;
            QStringList entries;
            QString expected;
        } rows[] = {
            {"an empty list leaves the clipboard empty", {}, ""},
            {"two ranges", {Range1, Range2}, "\r\n" + Range1 + "\r\n" + Range2},
        };
        for (const auto& row : rows) {
            list->clear();
            list->addItems(row.entries);
            QGuiApplication::clipboard()->setText("left from before");
            QTest::keyClick(&s, Qt::Key_F4);
            QVERIFY2(Clipboard() == row.expected, row.name);
        }
    }

    // Paste goes only into the start address, never into the end address, also by
    // Ctrl+V in that field.
    void pasteOnlyIntoTheStartAddress() {
        Windows windows;
        FormIPScan& s = windows.s();
        auto* first = Control<QLineEdit>(s, "TextIP");
        auto* last = Control<QLineEdit>(s, "TextIP2");
        first->setText("127.0.0.1");
        last->setText("127.0.0.9");
        QGuiApplication::clipboard()->setText("10.1.1.1");

        last->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(s.lastFocus(), QString("TextIP2"));
        Item(s, "mnuPaste")->trigger();
        QTest::keyClick(last, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(first->text(), QString("127.0.0.1"));
        QCOMPARE(last->text(), QString("127.0.0.9"));

        first->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(s.lastFocus(), QString("TextIP"));
        first->setCursorPosition(2);
        QTest::keyClick(first, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(first->text(), QString("10.1.1.1"));
        QCOMPARE(last->text(), QString("127.0.0.9"));
    }

    // Both windows show the one help window; F5 is the scanner's about box (F12
    // its options).
    void helpAndAbout() {
        Windows windows;
        FormIPScan& s = windows.s();
        QTest::keyClick(&s, Qt::Key_F1);
        DialogHelp* help = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* h = qobject_cast<DialogHelp*>(top); h && h->isVisible()) help = h;
        QVERIFY(help);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTest::mouseClick(Control<QPushButton>(*help, "OKButton"), Qt::LeftButton);
        QVERIFY(!help->isVisible());
        Item(windows.monitor, "mnuHowToUse")->trigger();
        QVERIFY(help->isVisible());
        int helpWindows = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<DialogHelp*>(top)) ++helpWindows;
        QCOMPARE(helpWindows, 1);
        help->hide();

        s.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s));
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = true;
            QCOMPARE(box->parentWidget(), &s);
            QCOMPARE(Control<QLabel>(*box, "AboutName")->text(), QString("Vorlan 3.06"));
            box->accept();
        });
        QTest::keyClick(&s, Qt::Key_F5);
        QVERIFY(seen);
    }

    void linkLabel() {
        Windows windows;
        FormIPScan& s = windows.s();
        auto* link = Control<QLabel>(s, "Text2");
        auto colour = [link] { return link->palette().color(QPalette::WindowText); };
        const QColor blue(0, 0, 255), red(255, 0, 0);
        QCOMPARE(link->text(), QString());
        QCOMPARE(colour(), blue);

        struct Move {
            const char* over;
            QPoint at;
            QColor after;
        } moves[] = {
            {"Command5", {3, 200}, red},      // a panel that is not one of the surfaces
            {"Picture2", {450, 8}, blue},     // the top strip beside the tabs
            {"Command6", {400, 2}, blue},     // above the panels
            {"Command2", {3, 200}, red},      // in the scanner not a surface
            {"FormIPScanClient", {0, 0}, red} // the window itself is none of the scanner's surfaces
        };
        for (const Move& m : moves) {
            QTest::mouseMove(link, link->rect().center());
            QTRY_COMPARE(colour(), red);
            QCOMPARE(link->text(), LinkLabel::caption());
            auto* over = Control(s, m.over);
            QTest::mouseMove(over, m.at);
            if (m.after == blue) {
                QCOMPARE(QApplication::widgetAt(over->mapToGlobal(m.at)), over);
                QTRY_VERIFY2(colour() == blue, m.over);
                QCOMPARE(s.cursor().shape(), Qt::ArrowCursor);
            } else {
                QVERIFY2(colour() == red, m.over);
            }
        }

        UrlCatcher catcher;
        QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
        QVERIFY(link->font().bold());
        QTest::mouseRelease(link, Qt::LeftButton, {}, link->rect().center());
        QVERIFY(!link->font().bold());
        QTest::keyClick(&s, Qt::Key_F11);
        const QUrl address(QString::fromStdString(std::string(LinkAddress())));
        QCOMPARE(catcher.urls, QList<QUrl>({address, address}));
    }
};

QTEST_MAIN(ScannerWindowCommandsTest)
#include "scanner_window_commands_test.moc"
