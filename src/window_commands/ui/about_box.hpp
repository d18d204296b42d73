// The about box of both windows: the program's emblem, name and version, what it
// is for, its licence, the date of the vendor list and a last line, with an OK
// button.
#pragma once

#include <QDialog>

#include <string>

class QLabel;

namespace vorlan {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent);

    // Shows the box over `caller`'s window and returns when it is closed.
    static void showFor(QWidget* caller);

    static QString titleText();       // "About Vorlan"
    static QString nameText();        // name and version
    static QString descriptionText(); // what the program is for
    static QString licenceText();
    // The vendor list's date ("YYYY-MM-DD"), or that none is installed (empty date).
    static QString vendorListText(const std::string& date);
    static QString lastLineText();
};

} // namespace vorlan
