// The about box of both windows: the program's emblem, name and version, what it
// is for, its licence and a last line, with an OK button.
#pragma once

#include <QDialog>

class QLabel;

namespace vorlan {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent);

    // Shows the box over `caller`'s window and returns when it is closed.
    static void ShowFor(QWidget* caller);

    static QString TitleText();       // "About Vorlan"
    static QString NameText();        // name and version
    static QString DescriptionText(); // what the program is for
    static QString LicenceText();
    static QString LastLineText();
};

} // namespace vorlan
