// The standard message boxes: each kind's icon, title, text, buttons, parent and
// modality, and a question's answer; texts that look like HTML show as they stand.
#include "ui_kit/message_boxes.hpp"

#include "shown_text.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace vorlan;
using Kind = MessageBox::Kind;

Q_DECLARE_METATYPE(vorlan::MessageBox::Kind)

namespace {

// What a shown box looked like.
struct Seen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text, detail;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
    bool modal = false;
};

Seen Look(QMessageBox* box) {
    Seen seen;
    seen.icon = box->icon();
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.detail = box->informativeText();
    seen.buttons = box->standardButtons();
    seen.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    seen.parent = box->parentWidget();
    seen.modal = box->isModal();
    return seen;
}

} // namespace

class MessageBoxesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void standardBoxes_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultButton");
        QTest::newRow("information") << Kind::Information << "" << int(QMessageBox::Information) << int(QMessageBox::Ok)
                                     << int(QMessageBox::Ok);
        QTest::newRow("error") << Kind::Error << "" << int(QMessageBox::Critical) << int(QMessageBox::Ok)
                               << int(QMessageBox::Ok);
        QTest::newRow("error with detail") << Kind::Error << "which tool" << int(QMessageBox::Critical)
                                           << int(QMessageBox::Ok) << int(QMessageBox::NoButton);
        QTest::newRow("warning") << Kind::Warning << "" << int(QMessageBox::Warning) << int(QMessageBox::Ok)
                                 << int(QMessageBox::Ok);
        QTest::newRow("plain") << Kind::Plain << "" << int(QMessageBox::NoIcon) << int(QMessageBox::Ok)
                               << int(QMessageBox::NoButton);
        QTest::newRow("question") << Kind::Question << "" << int(QMessageBox::Warning)
                                  << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::Yes);
    }
    // Modal: the call returns once the box is closed.
    void standardBoxes() {
        QFETCH(Kind, kind);
        QFETCH(QString, detail);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, defaultButton);
        QWidget window;
        window.show();
        const MessageBoxes boxes;
        for (bool yes : {true, false}) {
            Seen seen;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                seen = Look(box);
                box->button(kind == Kind::Question ? (yes ? QMessageBox::Yes : QMessageBox::No) : QMessageBox::Ok)
                    ->click();
            });
            const QString title = kind == Kind::Question ? "Information" : MessageTitle;
            const bool answer = boxes.show({kind, &window, title, "the text", detail});
            QCOMPARE(int(seen.icon), icon);
            QCOMPARE(seen.title, title);
            QCOMPARE(seen.text, QString("the text"));
            QCOMPARE(seen.detail, detail);
            QCOMPARE(int(seen.buttons), buttons);
            QCOMPARE(int(seen.defaultButton), defaultButton);
            QCOMPARE(seen.parent, &window);
            QVERIFY(seen.modal);
            QCOMPARE(answer, kind != Kind::Question || yes);
            if (kind != Kind::Question) break;
        }
    }

    // A box's text and detail name files, hosts and other programs' words: they
    // show as they stand in every kind of box.
    void outsideTextShowsAsItStands() {
        using vorlan::testing::HostileText;
        QWidget window;
        window.show();
        const MessageBoxes boxes;
        for (Kind kind : {Kind::Information, Kind::Error, Kind::Warning, Kind::Notice, Kind::Plain, Kind::Question}) {
            QStringList shown;
            auto look = [&shown](QMessageBox* box) {
                for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"})
                    if (auto* label = box->findChild<QLabel*>(name)) shown << vorlan::testing::ShownText(label);
            };
            const QString detail = kind == Kind::Error ? "Detail: " + HostileText : QString();
            if (kind == Kind::Notice) {
                boxes.notice(&window, "Notice: " + HostileText);
                auto* box = window.findChild<QMessageBox*>();
                QVERIFY(box);
                look(box);
                delete box;
            } else {
                QTimer::singleShot(0, [&] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    QVERIFY(box);
                    look(box);
                    box->button(kind == Kind::Question ? QMessageBox::No : QMessageBox::Ok)->click();
                });
                boxes.show({kind, &window, MessageTitle, "Text: " + HostileText, detail});
            }
            QStringList expected{(kind == Kind::Notice ? "Notice: " : "Text: ") + HostileText};
            if (!detail.isEmpty()) expected << detail;
            QCOMPARE(shown, expected);
        }
    }

    // A notice returns at once and stays until the user closes it, which deletes it.
    void noticeIsNotModal() {
        QWidget window;
        window.show();
        MessageBoxes().notice(&window, "goes on");
        auto* box = window.findChild<QMessageBox*>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        const Seen seen = Look(box);
        QCOMPARE(int(seen.icon), int(QMessageBox::Warning));
        QCOMPARE(seen.title, QString(MessageTitle));
        QCOMPARE(seen.text, QString("goes on"));
        QCOMPARE(int(seen.buttons), int(QMessageBox::Ok));
        QVERIFY(!seen.modal);
        QCOMPARE(box->windowModality(), Qt::NonModal);
        QPointer<QMessageBox> watched(box);
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!watched);
    }

    // The methods fill in the kind, the program's title and the parent.
    void methodsNameTheirKind() {
        QList<MessageBox> shown;
        const MessageBoxes boxes([&](const MessageBox& box) {
            shown << box;
            return box.kind != Kind::Question;
        });
        QWidget window;
        boxes.information(&window, "i");
        boxes.error(&window, "e", "d");
        boxes.warning(&window, "w");
        boxes.notice(&window, "n");
        boxes.plain(&window, "p");
        QVERIFY(!boxes.question(&window, "Information", "q"));
        const QList<Kind> kinds = {Kind::Information, Kind::Error, Kind::Warning,
                                   Kind::Notice,      Kind::Plain, Kind::Question};
        const QStringList texts = {"i", "e", "w", "n", "p", "q"};
        QCOMPARE(shown.size(), kinds.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            QCOMPARE(shown[i].kind, kinds[i]);
            QCOMPARE(shown[i].text, texts[i]);
            QCOMPARE(shown[i].parent, &window);
            QCOMPARE(shown[i].title, QString(i == 5 ? "Information" : MessageTitle));
            QCOMPARE(shown[i].detail, QString(i == 1 ? "d" : ""));
        }
    }
};

QTEST_MAIN(MessageBoxesTest)
#include "message_boxes_test.moc"
