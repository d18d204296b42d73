// The scanner's options dialog frmOptions: "Scan Speed" (100 - ScanPause) and
// "Thread Rate" (ThreadRate). Shown without blocking the scanner; OK takes the
// values into the settings the windows share, from the next dispatched address on.
#pragma once

#include "scanner/ui/scanner_state.hpp"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace vorlan {

class FormOptions : public QDialog {
    Q_OBJECT
public:
    // `scanner` holds the settings; it outlives the dialog.
    FormOptions(ScannerState& scanner, QWidget* parent = nullptr);

    QLineEdit* speedField() const { return speedField_; }
    QLineEdit* threadRateField() const { return threadRateField_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    bool event(QEvent* event) override;

private:
    // Each time the dialog opens: the texts of the current settings.
    void showSettings();
    void ok();

    ScannerState& scanner_;
    QLineEdit* speedField_;      // txtSpeed
    QLineEdit* threadRateField_; // txtThread
    QPushButton* okButton_;      // cmdOK
    QPushButton* cancelButton_;  // cmdCancel
};

} // namespace vorlan
