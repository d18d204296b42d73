// The help window (DialogHelp): one paragraph about the program on the tool-tip
// colour and a "Quit" button that hides it. Both main windows show the same
// window, without blocking themselves.
#pragma once

#include <QDialog>

#include <memory>

class QPlainTextEdit;
class QPushButton;

namespace vorlan {

class DialogHelp : public QDialog {
    Q_OBJECT
public:
    // The program's help window, made at the first call after none was held; the
    // windows that show it hold it, and it goes with the last of them.
    static std::shared_ptr<DialogHelp> shared();

    // The paragraph, in short lines joined by CR LF.
    static QString helpText();

    // Shows the window in front of `caller`'s window and returns at once; the
    // same window, with what it showed, each time.
    void showFor(QWidget* caller);

private:
    DialogHelp();

    QPlainTextEdit* text_ = nullptr; // Text1
    QPushButton* quit_ = nullptr;    // OKButton
};

} // namespace vorlan
