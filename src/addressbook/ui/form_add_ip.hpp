// The two add dialogs: FormAddIP asks the monitor for one address or host name,
// FormAddIPG asks the scanner for a range of two addresses. Both are modal; after
// exec() entry() is what the user entered, empty when cancelled. Build a new one
// for each opening, so each starts with empty fields.
#pragma once

#include "ui_kit/message_boxes.hpp"

#include <QDialog>
#include <QLineEdit>
#include <QPoint>

#include <string>

class QLabel;
class QPushButton;

namespace vorlan {

// A text field that reports Enter (and swallows it, so the dialog's default
// button does not fire a second time) and the moment it receives the focus.
class EntryField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
Q_SIGNALS:
    void enterPressed();
    void focusReceived();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

// Where an add dialog goes: 240 twips right of and 1640 twips below the calling
// window's left and top edge, kept when the dialog was opened.
QPoint AddDialogPosition(QPoint callerTopLeft);

class FormAddIP : public QDialog {
    Q_OBJECT
public:
    explicit FormAddIP(QPoint callerTopLeft, QWidget* parent = nullptr, MessageBoxes prompts = {});

    EntryField* addressField() const { return addressField_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    // The checked address or the trimmed host name once OK accepted it; else empty.
    const std::string& entry() const { return entry_; }

    // Title of the error box that refuses an entry.
    static constexpr const char* ErrorTitle = "IP Error";
    static constexpr const char* InvalidEntry = "Invalid IP entry, Please check.   ";

protected:
    bool event(QEvent* event) override;

private:
    void activated();
    void ok();

    QPoint callerTopLeft_;
    MessageBoxes prompts_;
    std::string entry_;
    EntryField* addressField_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};

class FormAddIPG : public QDialog {
    Q_OBJECT
public:
    explicit FormAddIPG(QPoint callerTopLeft, QWidget* parent = nullptr, MessageBoxes prompts = {});

    EntryField* firstField() const { return firstField_; }
    EntryField* lastField() const { return lastField_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    // The range text (RangeText) once OK accepted it; else empty.
    const std::string& entry() const { return entry_; }

    static constexpr const char* InvalidField1 = "Invalid IP entry, Please check IP Field 1.   ";
    static constexpr const char* InvalidField2 = "Invalid IP entry, Please check IP Field 2.   ";

protected:
    bool event(QEvent* event) override;

private:
    void activated();
    void secondFieldFocused();
    void copyFirstField();
    void ok();

    QPoint callerTopLeft_;
    MessageBoxes prompts_;
    std::string entry_;
    EntryField* firstField_;
    EntryField* lastField_;
    QPushButton* copyButton_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};

// Shows the dialog modally for `window` and returns its entry when it is closed.
std::string RunFormAddIP(QWidget* window, const MessageBoxes& prompts);
std::string RunFormAddIPG(QWidget* window, const MessageBoxes& prompts);

} // namespace vorlan
