// The add-address and add-range dialogs: what they accept, what they refuse and
// how their fields behave.
#include "addressbook/address_list.hpp"
#include "addressbook/ui/form_add_ip.hpp"
#include "ui_kit/qt_text.hpp"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

using namespace vorlan;

class FormAddIPTest : public QObject {
    Q_OBJECT
private:
    QStringList errors_;
    // The refusals' error boxes, which carry the dialogs' own title.
    MessageBoxes prompts() {
        return MessageBoxes([this](const MessageBox& box) {
            if (box.kind == MessageBox::Kind::Error && box.title == "IP Error")
                errors_ << box.text;
            else
                [&] { QFAIL(qPrintable(box.text)); }();
            return true;
        });
    }

private Q_SLOTS:
    void init() { errors_.clear(); }

    void addressDialogLooksAsItShould() {
        FormAddIP dialog(QPoint(100, 200), nullptr, prompts());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.objectName(), QString("FormAddIP"));
        QCOMPARE(dialog.windowTitle(), QString(" Add  IP"));
        QCOMPARE(dialog.findChild<QLabel*>("Label1")->text(), QString("Add a IP to the List:"));
        QVERIFY(dialog.findChild<QLabel*>("Label1")->font().bold());
        QCOMPARE(dialog.addressField()->maxLength(), 16);
        QCOMPARE(dialog.addressField()->font().pointSize(), 18);
        QVERIFY(dialog.okButton()->isDefault());
        QCOMPARE(dialog.pos(), QPoint(100 + 16, 200 + 109));
        QCOMPARE(dialog.entry(), std::string());
        // The frame hands the focus on.
        dialog.findChild<QLineEdit*>("Text1")->setFocus();
        QTRY_VERIFY(dialog.addressField()->hasFocus());
    }

    void addressDialogAcceptsAndRefuses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("stored");
        QTest::newRow("address out of range") << "10.0.0.300" << false << "";
        QTest::newRow("host name, trimmed") << "  my-host.lan " << true << "my-host.lan";
        QTest::newRow("leading zeros normalised") << "010.000.000.001" << true << "10.0.0.1";
        QTest::newRow("plain address") << "192.168.1.1" << true << "192.168.1.1";
        QTest::newRow("digits and dots, no address") << "1.2.3" << false << "";
    }
    void addressDialogAcceptsAndRefuses() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, stored);
        // Enter in the field and a click on OK do the same.
        for (bool byEnter : {true, false}) {
            errors_.clear();
            FormAddIP dialog(QPoint(), nullptr, prompts());
            dialog.show();
            QTest::keyClicks(dialog.addressField(), typed);
            if (byEnter)
                QTest::keyClick(dialog.addressField(), Qt::Key_Return);
            else
                dialog.okButton()->click();
            if (accepted) {
                QCOMPARE(dialog.result(), int(QDialog::Accepted));
                QVERIFY(!dialog.isVisible());
                QVERIFY(errors_.isEmpty());
            } else {
                QVERIFY(dialog.isVisible());
                QCOMPARE(errors_, QStringList{"Invalid IP entry, Please check.   "});
                QCOMPARE(dialog.addressField()->text(), typed);
            }
            QCOMPARE(ToQString(dialog.entry()), stored);
        }
    }

    void addressDialogCancelLeavesNothing() {
        for (int way = 0; way < 3; ++way) {
            FormAddIP dialog(QPoint(), nullptr, prompts());
            dialog.show();
            QTest::keyClicks(dialog.addressField(), "10.0.0.1");
            if (way == 0)
                dialog.cancelButton()->click();
            else if (way == 1)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(dialog.entry(), std::string());
        }
    }

    // The windows' Add commands open the dialogs through these and take the answer
    // they return: the entry after OK, nothing after Cancel.
    void runningADialogReturnsItsEntry() {
        QWidget window;
        const auto answer = [](bool ok, const QString& first, const QString& second) {
            QTimer::singleShot(0, [=] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                const auto fields = dialog->findChildren<EntryField*>(QRegularExpression("^TextIP|^Text2$"));
                for (EntryField* field : fields) field->setText(field->objectName() == "TextIP2" ? second : first);
                dialog->findChild<QPushButton*>(ok ? "Command1" : "Command2")->click();
            });
        };
        answer(true, " 010.0.0.1 ", "");
        QCOMPARE(RunFormAddIP(&window, prompts()), std::string("10.0.0.1"));
        answer(false, "10.0.0.1", "");
        QCOMPARE(RunFormAddIP(&window, prompts()), std::string());
        answer(true, "10.0.0.1", "10.0.0.9");
        QCOMPARE(RunFormAddIPG(&window, prompts()), RangeText("10.0.0.1", "10.0.0.9"));
        answer(false, "10.0.0.1", "10.0.0.9");
        QCOMPARE(RunFormAddIPG(&window, prompts()), std::string());
    }

    void rangeDialogLooksAsItShould() {
        FormAddIPG dialog(QPoint(10, 20), nullptr, prompts());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QString(" Add  IP Group"));
        QCOMPARE(dialog.findChild<QLabel*>("Label1")->text(), QString("Add a IP Group to the List:"));
        QCOMPARE(dialog.findChild<QLineEdit*>("Text4")->text(), QString("to"));
        QCOMPARE(dialog.firstField()->maxLength(), 16);
        QCOMPARE(dialog.lastField()->maxLength(), 16);
        QCOMPARE(dialog.firstField()->font().pointSize(), 12);
        QVERIFY(!dialog.okButton()->isDefault());
        QCOMPARE(dialog.copyButton()->text(), QString("="));
        QCOMPARE(dialog.pos(), QPoint(10 + 16, 20 + 109));
        QTRY_VERIFY(dialog.firstField()->hasFocus());
    }

    // Enter in the first field copies it into the empty second one; OK then stores
    // a range of two equal addresses.
    void rangeDialogEnterCopiesTheFirstAddress() {
        FormAddIPG dialog(QPoint(), nullptr, prompts());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(dialog.firstField(), " 010.0.0.1 ");
        QTest::keyClick(dialog.firstField(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QTRY_VERIFY(dialog.lastField()->hasFocus());
        QCOMPARE(dialog.lastField()->text(), QString("010.0.0.1"));
        QCOMPARE(dialog.lastField()->selectedText(), QString("010.0.0.1"));
        QTest::keyClick(dialog.lastField(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.entry(), RangeText("10.0.0.1", "10.0.0.1"));
    }

    void rangeDialogAcceptsAndRefuses_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stored");
        QTest::newRow("range kept in entered order") << "10.0.0.9"
                                                     << "10.0.0.1"
                                                     << "" << ToQString(RangeText("10.0.0.9", "10.0.0.1"));
        QTest::newRow("host name in field 1") << "router"
                                              << "10.0.0.1"
                                              << "Invalid IP entry, Please check IP Field 1.   "
                                              << "";
        QTest::newRow("host name in field 2") << "10.0.0.1"
                                              << "router"
                                              << "Invalid IP entry, Please check IP Field 2.   "
                                              << "";
        QTest::newRow("two dots only") << "10.0.1"
                                       << "10.0.0.1"
                                       << "Invalid IP entry, Please check IP Field 1.   "
                                       << "";
        QTest::newRow("both wrong: field 1 first") << "x"
                                                   << "y"
                                                   << "Invalid IP entry, Please check IP Field 1.   "
                                                   << "";
    }
    void rangeDialogAcceptsAndRefuses() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        FormAddIPG dialog(QPoint(), nullptr, prompts());
        dialog.show();
        dialog.firstField()->setText(first);
        dialog.lastField()->setText(second);
        dialog.okButton()->click();
        if (error.isEmpty()) {
            QVERIFY(errors_.isEmpty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        } else {
            QCOMPARE(errors_, QStringList{error});
            QVERIFY(dialog.isVisible());
        }
        QCOMPARE(ToQString(dialog.entry()), stored);
    }

    // Coming back to an open dialog (from a refusal's message box or from another
    // application) is no new opening: the caret stays in the field it was in.
    void returningToTheDialogKeepsTheFocus() {
        FormAddIPG dialog(QPoint(10, 20), nullptr, prompts());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(dialog.firstField(), "10.0.0.1");
        QTest::keyClick(dialog.firstField(), Qt::Key_Return);
        QTRY_VERIFY(dialog.lastField()->hasFocus());
        QTest::keyClicks(dialog.lastField(), "router");
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(dialog.lastField()->hasFocus());
        QCOMPARE(dialog.lastField()->text(), QString("router"));
    }

    void rangeDialogCopyButtonAndCancel() {
        FormAddIPG dialog(QPoint(), nullptr, prompts());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.firstField()->setText("  10.0.0.4 ");
        dialog.lastField()->setText("10.0.0.8");
        dialog.copyButton()->click();
        QCOMPARE(dialog.lastField()->text(), QString("10.0.0.4"));
        QTRY_VERIFY(dialog.lastField()->hasFocus());
        QCOMPARE(dialog.lastField()->cursorPosition(), 8);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.entry(), std::string());
    }
};

QTEST_MAIN(FormAddIPTest)
#include "form_add_ip_test.moc"
