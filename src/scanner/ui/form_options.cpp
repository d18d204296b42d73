#include "scanner/ui/form_options.hpp"

#include "scanner/scan_options.hpp"
#include "scanner/ui/scanner_state.hpp"
#include "ui_kit/layout.hpp"
#include "ui_kit/qt_text.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace vorlan {
namespace {

QLabel* Text(QWidget* parent, const char* name, const char* text, int left, int top, int width) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    Place(label, left, top, width, 315);
    return label;
}

QLineEdit* Field(QWidget* parent, const char* name, int maxLength, int left, int top) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setMaxLength(maxLength);
    Place(field, left, top, 735, 315);
    return field;
}

} // namespace

FormOptions::FormOptions(ScannerState& scanner, QWidget* parent) : QDialog(parent), scanner_(scanner) {
    setObjectName("frmOptions");
    setWindowTitle("Options");
    // A fixed dialog; as a dialog of the scanner it has no task bar entry.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    setModal(false);
    setFixedSize(Px(4560), Px(2115));

    Text(this, "lblSpeed", "Scan Speed:", 300, 300, 1215);
    speedField_ = Field(this, "txtSpeed", 3, 1590, 270);
    Text(this, "lblSpeedRange", "( 0 - 100 )", 2460, 300, 1500);
    Text(this, "lblThread", "Thread Rate:", 300, 825, 1215);
    threadRateField_ = Field(this, "txtThread", 4, 1590, 795);
    Text(this, "lblThreadRange", "( 0 - 1000 )", 2460, 825, 1500);

    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("cmdOK");
    okButton_->setDefault(true); // Enter
    Place(okButton_, 1290, 1470, 1095, 375);
    cancelButton_ = new QPushButton("Cancel", this);
    cancelButton_->setObjectName("cmdCancel");
    Place(cancelButton_, 2520, 1470, 1095, 375);
    connect(okButton_, &QPushButton::clicked, this, &FormOptions::ok);
    // Esc, the close box and Cancel hide the dialog and change nothing.
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

// The dialog becomes active when it is shown. Qt also reports activation when the
// user comes back from another window; that is no new opening, and what the user
// typed stays.
bool FormOptions::event(QEvent* event) {
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        if (QScreen* s = screen()) move(s->geometry().center() - rect().center());
        showSettings();
    }
    return QDialog::event(event);
}

void FormOptions::showSettings() {
    speedField_->setText(ToQString(SpeedText(scanner_.scanPause)));
    threadRateField_->setText(ToQString(ThreadRateText(scanner_.threadRate)));
}

void FormOptions::ok() {
    scanner_.scanPause = ScanPauseFromSpeedText(ToStdString(speedField_->text()));
    scanner_.threadRate = ThreadRateFromText(ToStdString(threadRateField_->text()));
    accept();
}

} // namespace vorlan
