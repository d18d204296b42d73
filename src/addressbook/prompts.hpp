// Message boxes, yields and pauses of the address book and the ping log, held as
// replaceable functions so that tests drive the commands without a user. Members
// left empty are filled with the standard ones by Prompts::Complete.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vorlan {

struct Prompts {
    // Warning icon; the text is already the failure's description + " ()".
    std::function<void(QWidget* parent, const QString& text)> warning;
    // Error icon, title "IP Error": refused input in the add dialogs.
    std::function<void(QWidget* parent, const QString& text)> inputError;
    // No icon: failures while preparing the ping log file.
    std::function<void(QWidget* parent, const QString& text)> plain;
    // Warning icon, not modal: shown while the command goes on, returns at once.
    std::function<void(QWidget* parent, const QString& text)> notice;
    // Warning icon, Yes and No; true for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> askYesNo;
    // Let the window system deliver its pending events, `times` times.
    std::function<void(int times)> yield;
    // Block the window thread for `ms` milliseconds.
    std::function<void(int ms)> sleep;

    static Prompts Standard();
    // This set with every empty member taken from Standard().
    Prompts Complete() const;
};

// Title of the program's own message boxes.
inline const char* const MessageTitle = "Vorlan";

} // namespace vorlan
