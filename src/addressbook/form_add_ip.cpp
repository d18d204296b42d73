// The add-address and add-range dialogs.
#include "addressbook/form_add_ip.hpp"
#include "text/fields.hpp"

#include "addressbook/address_list.hpp"
#include "periphery/program_state.hpp"
#include "periphery/qt_text.hpp"
#include "periphery/twips.hpp"
#include "probe/address.hpp"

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

FormAddIP::FormAddIP(QPoint callerTopLeft, QWidget* parent, Prompts prompts)
    : QDialog(parent), callerTopLeft_(callerTopLeft), prompts_(prompts.Complete()) {
    SetUpDialog(this, "FormAddIP", " Add  IP", QSize(300, 150));
    BoldLabel(this, "Add a IP to the List:", QRect(16, 12, 268, 20));
    text1_ = FrameBox(this, QRect(16, 40, 268, 48));
    text2_ = AddressField(this, "Text2", 18, QRect(20, 44, 260, 40));
    command1_ = Button(this, "Command1", "OK", QRect(60, 106, 80, 28));
    command2_ = Button(this, "Command2", "Cancel", QRect(160, 106, 80, 28));
    command1_->setDefault(true);
    setTabOrder(text2_, command1_);
    setTabOrder(command1_, command2_);

    connect(text1_, &EntryField::focusReceived, this, [this] { text2_->setFocus(); });
    connect(text2_, &EntryField::enterPressed, this, &FormAddIP::ok);
    connect(command1_, &QPushButton::clicked, this, &FormAddIP::ok);
    connect(command2_, &QPushButton::clicked, this, &QDialog::reject);
    Program().pendingAddress.clear();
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
    text2_->setFocus();
    Program().pendingAddress.clear();
}

void FormAddIP::ok() {
    std::string typed = ToStdString(text2_->text());
    std::string checked = CheckAddress(typed);
    if (checked.empty()) {
        prompts_.inputError(this, InvalidEntry);
        return;
    }
    Program().pendingAddress = checked == HostNameMark ? TrimBlanks(typed) : checked;
    accept();
}

FormAddIPG::FormAddIPG(QPoint callerTopLeft, QWidget* parent, Prompts prompts)
    : QDialog(parent), callerTopLeft_(callerTopLeft), prompts_(prompts.Complete()) {
    SetUpDialog(this, "FormAddIPG", " Add  IP Group", QSize(400, 150));
    BoldLabel(this, "Add a IP Group to the List:", QRect(16, 12, 368, 20));
    text1_ = FrameBox(this, QRect(16, 40, 336, 40));
    textIP_ = AddressField(this, "TextIP", 12, QRect(20, 44, 140, 32));
    text4_ = new QLineEdit("to", this);
    text4_->setObjectName("Text4");
    text4_->setReadOnly(true);
    text4_->setFrame(false);
    text4_->setAlignment(Qt::AlignCenter);
    text4_->setFocusPolicy(Qt::NoFocus);
    text4_->setGeometry(162, 44, 28, 32);
    textIP2_ = AddressField(this, "TextIP2", 12, QRect(192, 44, 140, 32));
    command3_ = Button(this, "Command3", "=", QRect(358, 46, 26, 28));
    command1_ = Button(this, "Command1", "OK", QRect(110, 106, 80, 28));
    command2_ = Button(this, "Command2", "Cancel", QRect(210, 106, 80, 28));
    setTabOrder(textIP_, textIP2_);
    setTabOrder(textIP2_, command3_);
    setTabOrder(command3_, command1_);
    setTabOrder(command1_, command2_);

    connect(text1_, &EntryField::focusReceived, this, [this] { textIP_->setFocus(); });
    connect(textIP_, &EntryField::enterPressed, this, [this] {
        textIP2_->setFocus();
        secondFieldFocused(); // also when the window system delivers no focus event
        textIP2_->selectAll();
    });
    connect(textIP2_, &EntryField::focusReceived, this, &FormAddIPG::secondFieldFocused);
    connect(textIP2_, &EntryField::enterPressed, this, &FormAddIPG::ok);
    connect(command3_, &QPushButton::clicked, this, &FormAddIPG::copyFirstField);
    connect(command1_, &QPushButton::clicked, this, &FormAddIPG::ok);
    connect(command2_, &QPushButton::clicked, this, &QDialog::reject);
    Program().pendingAddress.clear();
}

// Activated when it opens, as FormAddIP.
bool FormAddIPG::event(QEvent* event) {
    bool handled = QDialog::event(event);
    if (event->type() == QEvent::Show && !event->spontaneous()) activated();
    return handled;
}

void FormAddIPG::activated() {
    move(AddDialogPosition(callerTopLeft_));
    textIP_->setFocus();
    Program().pendingAddress.clear();
}

void FormAddIPG::secondFieldFocused() {
    if (TrimmedBlanks(textIP2_->text()).isEmpty()) {
        textIP2_->setText(TrimmedBlanks(textIP_->text()));
        textIP2_->end(false);
    }
}

void FormAddIPG::copyFirstField() {
    textIP2_->setText(TrimmedBlanks(textIP_->text()));
    textIP2_->setFocus();
    textIP2_->end(false);
}

void FormAddIPG::ok() {
    std::string first = CheckStrictAddress(ToStdString(textIP_->text()));
    if (first.empty()) {
        prompts_.inputError(this, InvalidField1);
        return;
    }
    std::string second = CheckStrictAddress(ToStdString(textIP2_->text()));
    if (second.empty()) {
        prompts_.inputError(this, InvalidField2);
        return;
    }
    Program().pendingAddress = RangeText(first, second);
    accept();
}

void RunFormAddIP(QWidget* window, const Prompts& prompts) {
    FormAddIP dialog(window ? window->pos() : QPoint(), window, prompts);
    dialog.exec();
}

void RunFormAddIPG(QWidget* window, const Prompts& prompts) {
    FormAddIPG dialog(window ? window->pos() : QPoint(), window, prompts);
    dialog.exec();
}

} // namespace vorlan
