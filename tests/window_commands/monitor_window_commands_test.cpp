// The monitor window's small commands on the offscreen platform: Copy, Copy IP List
// and Paste by the tracked focus, the double click in the address field, the help
// window, the about box and the link label's states.
#include "monitor/ui/form_main.hpp"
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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

using vorlan::FormMain;

namespace {

QAction* Item(QWidget& w, const char* name) {
    auto* a = w.findChild<QAction*>(name);
    if (!a) qFatal("no menu item %s", name);
    return a;
}
template <typename T = QWidget>
T* Control(QWidget& w, const char* name) {
    auto* c = w.findChild<T*>(name);
    if (!c) qFatal("no control %s", name);
    return c;
}
QString Clipboard() { return QGuiApplication::clipboard()->text(); }

// Shown, activated (the address field has the focus) and with a finished run of
// one echo, so that the statistics fields show and can take the focus.
void Ready(FormMain& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(w.lastFocusName(), QString("TextIP"));
    Control<QLineEdit>(w, "TextIP")->setText("127.0.0.1");
    w.pingCommand();
    QVERIFY(w.runActive());
    Control<QTimer>(w, "Timer1")->stop();
    w.tick();
    w.stopCommand();
}

void FillList(FormMain& w, const QStringList& entries) {
    auto* list = Control<QListWidget>(w, "List1");
    list->clear();
    list->addItems(entries);
}

// Records what reaches QDesktopServices for the link address's scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() : scheme_(QUrl(QString::fromStdString(std::string(vorlan::LinkAddress()))).scheme()) {
        QDesktopServices::setUrlHandler(scheme_, this, "catchUrl");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }
    QList<QUrl> urls;
public Q_SLOTS:
    void catchUrl(const QUrl& url) { urls << url; }

private:
    QString scheme_;
};

} // namespace

class MonitorWindowCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() {
        QGuiApplication::clipboard()->clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<vorlan::DialogHelp*>(w)) w->hide();
    }

    // Copy takes from the control named by the tracked focus, by the menu item and
    // by Ctrl+C, which wins over the text boxes' own copy key.
    void copyFollowsTheTrackedFocus() {
        FormMain w;
        Ready(w);
        FillList(w, {"10.0.0.1", "10.0.0.2"});
        auto* address = Control<QLineEdit>(w, "TextIP");
        auto* values = Control<QPlainTextEdit>(w, "Text6");
        auto* labels = Control<QPlainTextEdit>(w, "Text5");
        auto* list = Control<QListWidget>(w, "List1");
        const QString wholeValues = values->toPlainText().replace("\n", "\r\n");
        QVERIFY(wholeValues.contains("\r\n"));

        const struct {
            const char* name;
            QWidget* focus;
            std::function<void()> prepare;
            QString expected;
        } rows[] = {
            {"part of the address selected", address, [&] { address->setSelection(4, 3); }, "0.0"},
            {"nothing selected: the whole address", address, [&] { address->deselect(); }, "127.0.0.1"},
            {"statistics values, nothing selected", values, [&] { values->moveCursor(QTextCursor::Start); },
             wholeValues},
            {"statistics labels, the first two lines selected", labels,
             [&] {
                 QTextCursor c(labels->document());
                 c.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
                 labels->setTextCursor(c);
             },
             "Sent:\r\nReceived:\r\n"},
            {"the selected list entry", list, [&] { list->setCurrentRow(1); }, "10.0.0.2"},
            {"the list with no entry selected", list, [&] { list->clearSelection(); }, ""},
        };
        for (const auto& row : rows) {
            row.focus->setFocus(Qt::MouseFocusReason);
            QTRY_COMPARE(w.lastFocusName(), row.focus->objectName());
            row.prepare();
            QGuiApplication::clipboard()->setText("left from before");
            Item(w, "mnuCopy")->trigger();
            QVERIFY2(Clipboard() == row.expected, row.name);
            QGuiApplication::clipboard()->setText("left from before");
            QTest::keyClick(row.focus, Qt::Key_C, Qt::ControlModifier);
            QVERIFY2(Clipboard() == row.expected, qPrintable(QString(row.name) + " (Ctrl+C): " + Clipboard()));
        }

        // A panel button hands the focus to the focus sink; Copy still takes from
        // the control that had it last.
        list->setFocus(Qt::MouseFocusReason);
        list->setCurrentRow(0);
        Control(w, "Command5")->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), Control(w, "Text4"));
        QTest::keyClick(Control(w, "Text4"), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard(), QString("10.0.0.1"));
    }

    void copyIpList() {
        FormMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const struct {
            const char* name;
            QStringList entries;
            QString expected;
        } rows[] = {
            {"no entry leaves the clipboard empty", {}, ""},
            {"a line break before each entry, none at the end", {"10.0.0.1", "10.0.0.2"}, "\r\n10.0.0.1\r\n10.0.0.2"},
            {"one entry", {"alpha.vorlan.test"}, "\r\nalpha.vorlan.test"},
        };
        for (const auto& row : rows) {
            FillList(w, row.entries);
            QGuiApplication::clipboard()->setText("left from before");
            QTest::keyClick(&w, Qt::Key_F4);
            QVERIFY2(Clipboard() == row.expected, row.name);
        }
    }

    // Paste replaces the whole address, only while the address field holds the
    // tracked focus; Ctrl+V in the field does the same, not the field's own paste.
    void pasteOnlyIntoTheAddressField() {
        FormMain w;
        Ready(w);
        auto* address = Control<QLineEdit>(w, "TextIP");
        QGuiApplication::clipboard()->setText("10.9.8.7");

        Control(w, "Text6")->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(w.lastFocusName(), QString("Text6"));
        Item(w, "mnuPaste")->trigger();
        QCOMPARE(address->text(), QString("127.0.0.1"));
        QTest::keyClick(Control(w, "Text6"), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(address->text(), QString("127.0.0.1"));

        address->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(w.lastFocusName(), QString("TextIP"));
        address->setCursorPosition(3);
        QTest::keyClick(address, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(address->text(), QString("10.9.8.7"));

        QGuiApplication::clipboard()->clear();
        Item(w, "mnuPaste")->trigger();
        QCOMPARE(address->text(), QString()); // an empty clipboard empties the field
    }

    void doubleClickSelectsTheWholeAddress() {
        FormMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* address = Control<QLineEdit>(w, "TextIP");
        address->setText("alpha.vorlan.test");
        QTest::mouseDClick(address, Qt::LeftButton, {}, QPoint(address->width() / 2, address->height() / 2));
        QCOMPARE(address->selectedText(), QString("alpha.vorlan.test"));
    }

    // F1 shows the help window without blocking the monitor; "Quit" hides it and
    // F1 brings back the same window.
    void helpWindow() {
        FormMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F1);
        vorlan::DialogHelp* help = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* h = qobject_cast<vorlan::DialogHelp*>(top)) help = h;
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QVERIFY(!help->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(help->objectName(), QString("DialogHelp"));
        QCOMPARE(help->windowTitle(), QString(" Vorlan"));
        const Qt::WindowFlags flags = help->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint) && !(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(help->minimumSize(), help->maximumSize()); // a fixed border
        QCOMPARE(help->palette().color(QPalette::Window), help->palette().color(QPalette::ToolTipBase));

        auto* text = Control<QPlainTextEdit>(*help, "Text1");
        QCOMPARE(text->frameShape(), QFrame::NoFrame);
        QCOMPARE(text->palette().color(QPalette::Text), QColor(0, 0, 128));
        QCOMPARE(text->font().pixelSize(), 19); // 14.25 points
        const QString paragraph = vorlan::DialogHelp::helpText();
        QCOMPARE(text->toPlainText(), QString(paragraph).replace("\r\n", "\n"));
        QVERIFY2(paragraph.size() >= 400 && paragraph.size() <= 500, qPrintable(QString::number(paragraph.size())));
        for (const QString& line : paragraph.split("\r\n")) QVERIFY2(line.size() <= 60, qPrintable(line));
        for (const char* topic :
             {"graphical ping utility", "state", "connections", "addresses and host", "route", "packets lost",
              "shortest, longest and", "clipboard", "IpConfig", "TCP/IP", "ping command"})
            QVERIFY2(QString(paragraph).replace("\r\n", " ").contains(topic), topic);
        // Every line fits in the text box: nothing is cut at the right or below.
        const QFontMetrics metrics(text->font());
        for (const QString& line : paragraph.split("\r\n"))
            QVERIFY2(metrics.horizontalAdvance(line) < text->viewport()->width(), qPrintable(line));
        QVERIFY(text->document()->size().height() * metrics.lineSpacing() <= text->viewport()->height() + 4);

        // The monitor still takes commands while the help shows.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        FillList(w, {"10.0.0.1"});
        QTest::keyClick(&w, Qt::Key_F4);
        QCOMPARE(Clipboard(), QString("\r\n10.0.0.1"));
        QVERIFY(help->isVisible());

        auto* quit = Control<QPushButton>(*help, "OKButton");
        QCOMPARE(quit->text(), QString("Quit"));
        text->setFocus();
        text->moveCursor(QTextCursor::End); // what it showed stays
        QTest::mouseClick(quit, Qt::LeftButton);
        QVERIFY(!help->isVisible());
        QPointer<vorlan::DialogHelp> same(help);
        Item(w, "mnuHowToUse")->trigger();
        QVERIFY(same);
        QVERIFY(same->isVisible());
        QCOMPARE(text->textCursor().position(), text->document()->characterCount() - 1);
    }

    // F12 shows the about box over the monitor, modal, with the program's name and
    // version, a description, the licence and a last line.
    void aboutBox() {
        FormMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<vorlan::AboutBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = true;
            QCOMPARE(box->windowTitle(), QString("About Vorlan"));
            QCOMPARE(box->parentWidget(), &w);
            QCOMPARE(Control<QLabel>(*box, "AboutName")->text(), QString("Vorlan 3.06"));
            for (const char* name : {"AboutDescription", "AboutLicence", "AboutLastLine"})
                QVERIFY2(!Control<QLabel>(*box, name)->text().isEmpty(), name);
            QVERIFY(Control<QLabel>(*box, "AboutLicence")->text().contains("License"));
            QVERIFY(!Control<QLabel>(*box, "AboutEmblem")->pixmap().isNull());
            QTest::mouseClick(Control<QPushButton>(*box, "AboutOK"), Qt::LeftButton);
        });
        QTest::keyClick(&w, Qt::Key_F12);
        QVERIFY(seen);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void linkLabelStates() {
        FormMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* link = Control<QLabel>(w, "Text2");
        auto colour = [link] { return link->palette().color(QPalette::WindowText); };
        const QColor blue(0, 0, 255), red(255, 0, 0);
        QCOMPARE(link->text(), QString()); // no caption until the pointer passes
        QCOMPARE(colour(), blue);
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

        QTest::mouseMove(link, link->rect().center());
        QTRY_COMPARE(colour(), red);
        QCOMPARE(link->text(), QString("Open the Vorlan user guide"));
        QCOMPARE(link->text(), vorlan::LinkLabel::caption());

        // Only the window's listed surfaces turn it blue: not the panel Command5.
        w.setCursor(Qt::WaitCursor);
        auto* panel = Control(w, "Command5");
        const QPoint edge(3, 200); // beside the reply list
        QCOMPARE(QApplication::widgetAt(panel->mapToGlobal(edge)), panel);
        QTest::mouseMove(panel, edge);
        QTest::mouseMove(link, link->rect().center());
        QTest::mouseMove(panel, edge + QPoint(0, 1));
        QCOMPARE(colour(), red);
        QCOMPARE(w.cursor().shape(), Qt::WaitCursor);
        const struct {
            const char* surface;
            QPoint at; // in the surface
        } surfaces[] = {
            {"Picture1", {700, 8}}, // the top strip right of the label
            {"Command2", {3, 200}}, // its edge beside the address list
            {"Command6", {400, 2}}, // its edge above the top panel
        };
        for (const auto& s : surfaces) {
            QTest::mouseMove(link, link->rect().center());
            QTRY_COMPARE(colour(), red);
            w.setCursor(Qt::WaitCursor);
            auto* surface = Control(w, s.surface);
            QCOMPARE(QApplication::widgetAt(surface->mapToGlobal(s.at)), surface);
            QTest::mouseMove(surface, s.at);
            QTRY_VERIFY2(colour() == blue, s.surface);
            QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
            QCOMPARE(link->text(), QString("Open the Vorlan user guide")); // the caption stays
        }

        // Bold while pressed; the click opens the address.
        UrlCatcher catcher;
        QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
        QVERIFY(link->font().bold());
        QVERIFY(catcher.urls.isEmpty());
        QTest::mouseRelease(link, Qt::LeftButton, {}, link->rect().center());
        QVERIFY(!link->font().bold());
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QString::fromStdString(std::string(vorlan::LinkAddress())))});
        // A press that ends outside the label is no click.
        QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
        QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-5, -5));
        QVERIFY(!link->font().bold());
        QCOMPARE(catcher.urls.size(), 1);
        // The right button makes it bold too, and opens nothing.
        QTest::mousePress(link, Qt::RightButton, {}, link->rect().center());
        QVERIFY(link->font().bold());
        QTest::mouseRelease(link, Qt::RightButton, {}, link->rect().center());
        QCOMPARE(catcher.urls.size(), 1);
        // F11 opens it as a click does.
        QTest::keyClick(&w, Qt::Key_F11);
        QCOMPARE(catcher.urls.size(), 2);
        QCOMPARE(catcher.urls.back(), catcher.urls.front());
    }

    // The ping run restores the caption every few echoes, also before the pointer
    // came near the label.
    void echoesSetTheCaption() {
        FormMain w;
        auto* link = Control<QLabel>(w, "Text2");
        Control<QLineEdit>(w, "TextIP")->setText("127.0.0.1");
        w.pingCommand();
        Control<QTimer>(w, "Timer1")->stop();
        w.tick();
        QCOMPARE(link->text(), QString());
        w.tick();
        QCOMPARE(link->text(), QString("Open the Vorlan user guide"));
        w.stopCommand();
    }
};

QTEST_MAIN(MonitorWindowCommandsTest)
#include "monitor_window_commands_test.moc"
