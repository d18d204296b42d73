// The program's message boxes, the one way every window, dialog and panel shows
// them. Tests hand a window a MessageBoxes of their own and see each box instead
// of the user.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vorlan {

// Title of the program's own message boxes.
inline constexpr const char* MessageTitle = "Vorlan";

// One box as a window asks for it. Every box but a notice is modal and returns
// when it is closed.
struct MessageBox {
    enum class Kind {
        Information, // information icon, OK
        Error,       // critical icon, OK; `detail` under the text where there is one
        Warning,     // warning icon, OK
        Notice,      // warning icon, OK, not modal: the command goes on while it is shown
        Plain,       // no icon, OK
        Question,    // warning icon, Yes and No, Yes the default
    };
    Kind kind = Kind::Information;
    QWidget* parent = nullptr;
    QString title = MessageTitle;
    QString text;
    QString detail;
};

class MessageBoxes {
public:
    // Shows one box; the answer is true for Yes to a question, and true for every
    // other box.
    using Show = std::function<bool(const MessageBox& box)>;

    // The standard boxes (QMessageBox).
    MessageBoxes() = default;
    // Every box goes to `show` instead.
    explicit MessageBoxes(Show show) : show_(std::move(show)) {}

    void information(QWidget* parent, const QString& text) const;
    void error(QWidget* parent, const QString& text, const QString& detail = {}) const;
    void warning(QWidget* parent, const QString& text) const;
    // Returns at once; the box stays until the user closes it.
    void notice(QWidget* parent, const QString& text) const;
    void plain(QWidget* parent, const QString& text) const;
    // True for Yes.
    bool question(QWidget* parent, const QString& title, const QString& text) const;
    // Any box, also one with a title of its own.
    bool show(const MessageBox& box) const;

private:
    Show show_;
};

} // namespace vorlan
