// The add-address and add-range dialogs.
#include "addressbook/ui/form_add_ip.hpp"
#include "text/fields.hpp"

#include "addressbook/address_list.hpp"
#include "probe/address.hpp"
#include "ui_kit/qt_text.hpp"
#include "ui_kit/twips.hpp"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace vorlan {
namespace {

const QColor DarkBlue(0, 0, 128);

void SetUpDialog(QDialog* dialog, const char* name, const char* caption, QSize size) {
    dialog->setObjectName(name);
    dialog->setWindowTitle(caption);
    // Fixed single border, no minimise or maximise box.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    dialog->setFixedSize(size);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
}

QLabel* BoldLabel(QWidget* parent, const char* text, QRect where) {
    auto* label = new QLabel(text, parent);
    label->setObjectName("Label1");
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setGeometry(where);
    return label;
}

// A locked, empty box drawn behind the fields as their frame.
EntryField* FrameBox(QWidget* parent, QRect where) {
    auto* box = new EntryField(parent);
    box->setObjectName("Text1");
    box->setReadOnly(true);
    box->setGeometry(where);
    return box;
}

EntryField* AddressField(QWidget* parent, const char* name, int pointSize, QRect where) {
    auto* field = new EntryField(parent);
    field->setObjectName(name);
    field->setMaxLength(16);
    field->setAlignment(Qt::AlignCenter);
    field->setFrame(false);
    QFont font = field->font();
    font.setPointSize(pointSize);
    field->setFont(font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, DarkBlue);
    field->setPalette(palette);
    field->setGeometry(where);
    return field;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, QRect where) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(where);
    return button;
}

QString TrimmedBlanks(const QString& text) { return ToQString(TrimBlanks(ToStdString(text))); }

// The error box of a refused entry, with the dialogs' own title.
void Refuse(QWidget* dialog, const MessageBoxes& prompts, const char* text) {
    prompts.show({MessageBox::Kind::Error, dialog, FormAddIP::ErrorTitle, text, {}});
}

} // namespace

void EntryField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Q_EMIT enterPressed();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void EntryField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    Q_EMIT focusReceived();
}

QPoint AddDialogPosition(QPoint callerTopLeft) { return callerTopLeft + QPoint(Px(240), Px(1640)); }

FormAddIP::FormAddIP(QPoint callerTopLeft, QWidget* parent, MessageBoxes prompts)
    : QDialog(parent), callerTopLeft_(callerTopLeft), prompts_(std::move(prompts)) {
    SetUpDialog(this, "FormAddIP", " Add  IP", QSize(300, 150));
    BoldLabel(this, "Add a IP to the List:", QRect(16, 12, 268, 20));
    EntryField* frame = FrameBox(this, QRect(16, 40, 268, 48));
    addressField_ = AddressField(this, "Text2", 18, QRect(20, 44, 260, 40));
    okButton_ = Button(this, "Command1", "OK", QRect(60, 106, 80, 28));
    cancelButton_ = Button(this, "Command2", "Cancel", QRect(160, 106, 80, 28));
    okButton_->setDefault(true);
    setTabOrder(addressField_, okButton_);
    setTabOrder(okButton_, cancelButton_);

    connect(frame, &EntryField::focusReceived, this, [this] { addressField_->setFocus(); });
    connect(addressField_, &EntryField::enterPressed, this, &FormAddIP::ok);
    connect(okButton_, &QPushButton::clicked, this, &FormAddIP::ok);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

// The dialog is activated when it opens. Qt also reports window activation when
// the user comes back from a message box or another application; that is no new
// opening, and the caret stays where the user left it.
bool FormAddIP::event(QEvent* event) {
    bool handled = QDialog::event(event);
    if (event->type() == QEvent::Show && !event->spontaneous()) activated();
    return handled;
}

void FormAddIP::activated() {
    move(AddDialogPosition(callerTopLeft_));
    addressField_->setFocus();
    entry_.clear();
}

void FormAddIP::ok() {
    std::string typed = ToStdString(addressField_->text());
    std::string checked = CheckAddress(typed);
    if (checked.empty()) {
        Refuse(this, prompts_, InvalidEntry);
        return;
    }
    entry_ = checked == HostNameMark ? TrimBlanks(typed) : checked;
    accept();
}

FormAddIPG::FormAddIPG(QPoint callerTopLeft, QWidget* parent, MessageBoxes prompts)
    : QDialog(parent), callerTopLeft_(callerTopLeft), prompts_(std::move(prompts)) {
    SetUpDialog(this, "FormAddIPG", " Add  IP Group", QSize(400, 150));
    BoldLabel(this, "Add a IP Group to the List:", QRect(16, 12, 368, 20));
    EntryField* frame = FrameBox(this, QRect(16, 40, 336, 40));
    firstField_ = AddressField(this, "TextIP", 12, QRect(20, 44, 140, 32));
    auto* between = new QLineEdit("to", this);
    between->setObjectName("Text4");
    between->setReadOnly(true);
    between->setFrame(false);
    between->setAlignment(Qt::AlignCenter);
    between->setFocusPolicy(Qt::NoFocus);
    between->setGeometry(162, 44, 28, 32);
    lastField_ = AddressField(this, "TextIP2", 12, QRect(192, 44, 140, 32));
    copyButton_ = Button(this, "Command3", "=", QRect(358, 46, 26, 28));
    okButton_ = Button(this, "Command1", "OK", QRect(110, 106, 80, 28));
    cancelButton_ = Button(this, "Command2", "Cancel", QRect(210, 106, 80, 28));
    setTabOrder(firstField_, lastField_);
    setTabOrder(lastField_, copyButton_);
    setTabOrder(copyButton_, okButton_);
    setTabOrder(okButton_, cancelButton_);

    connect(frame, &EntryField::focusReceived, this, [this] { firstField_->setFocus(); });
    connect(firstField_, &EntryField::enterPressed, this, [this] {
        lastField_->setFocus();
        secondFieldFocused(); // also when the window system delivers no focus event
        lastField_->selectAll();
    });
    connect(lastField_, &EntryField::focusReceived, this, &FormAddIPG::secondFieldFocused);
    connect(lastField_, &EntryField::enterPressed, this, &FormAddIPG::ok);
    connect(copyButton_, &QPushButton::clicked, this, &FormAddIPG::copyFirstField);
    connect(okButton_, &QPushButton::clicked, this, &FormAddIPG::ok);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

// Activated when it opens, as FormAddIP.
bool FormAddIPG::event(QEvent* event) {
    bool handled = QDialog::event(event);
    if (event->type() == QEvent::Show && !event->spontaneous()) activated();
    return handled;
}

void FormAddIPG::activated() {
    move(AddDialogPosition(callerTopLeft_));
    firstField_->setFocus();
    entry_.clear();
}

void FormAddIPG::secondFieldFocused() {
    if (TrimmedBlanks(lastField_->text()).isEmpty()) {
        lastField_->setText(TrimmedBlanks(firstField_->text()));
        lastField_->end(false);
    }
}

void FormAddIPG::copyFirstField() {
    lastField_->setText(TrimmedBlanks(firstField_->text()));
    lastField_->setFocus();
    lastField_->end(false);
}

void FormAddIPG::ok() {
    std::string first = CheckStrictAddress(ToStdString(firstField_->text()));
    if (first.empty()) {
        Refuse(this, prompts_, InvalidField1);
        return;
    }
    std::string second = CheckStrictAddress(ToStdString(lastField_->text()));
    if (second.empty()) {
        Refuse(this, prompts_, InvalidField2);
        return;
    }
    entry_ = RangeText(first, second);
    accept();
}

std::string RunFormAddIP(QWidget* window, const MessageBoxes& prompts) {
    FormAddIP dialog(window ? window->pos() : QPoint(), window, prompts);
    dialog.exec();
    return dialog.entry();
}

std::string RunFormAddIPG(QWidget* window, const MessageBoxes& prompts) {
    FormAddIPG dialog(window ? window->pos() : QPoint(), window, prompts);
    dialog.exec();
    return dialog.entry();
}

} // namespace vorlan
