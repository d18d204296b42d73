#include "window_commands/ui/window_commands.hpp"

#include "window_commands/ui/about_box.hpp"
#include "window_commands/ui/clipboard_commands.hpp"
#include "window_commands/ui/dialog_help.hpp"
#include "window_commands/ui/link_label.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

namespace vorlan {

WindowCommands::WindowCommands(Controls controls, QObject* parent) : QObject(parent), controls_(std::move(controls)) {
    link_ = new LinkLabel(controls_.linkLabel, controls_.window, controls_.linkSurfaces, this);
    // A text box takes its own copy and paste keys before any shortcut sees them;
    // the filter tells the keys of the wired items to pass it by.
    qApp->installEventFilter(this);
}

WindowCommands::~WindowCommands() = default;

QAction* WindowCommands::wire(Command command, QAction* item) {
    wired_ << item;
    void (WindowCommands::*run)() = nullptr;
    switch (command) {
    case Command::Copy: run = &WindowCommands::copy; break;
    case Command::CopyList: run = &WindowCommands::copyList; break;
    case Command::Paste: run = &WindowCommands::paste; break;
    case Command::Website: run = &WindowCommands::openWebsite; break;
    case Command::Help: run = &WindowCommands::showHelp; break;
    case Command::About: run = &WindowCommands::showAbout; break;
    }
    connect(item, &QAction::triggered, this, run);
    return item;
}

void WindowCommands::copy() {
    const QString name = controls_.lastFocus();
    QWidget* control = nullptr;
    for (QWidget* w : controls_.trackedControls)
        if (w->objectName() == name) control = w;
    CopyFrom(control);
}

void WindowCommands::copyList() { CopyEntries(controls_.list); }

void WindowCommands::paste() {
    if (controls_.lastFocus() == controls_.pasteTarget->objectName()) PasteInto(controls_.pasteTarget);
}

void WindowCommands::openWebsite() { link_->openLink(); }

void WindowCommands::showHelp() {
    if (!help_) help_ = DialogHelp::shared();
    help_->showFor(controls_.window);
}

void WindowCommands::showAbout() { AboutBox::showFor(controls_.window); }

bool WindowCommands::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != controls_.window) return false;
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (QAction* item : wired_)
        if (item->isEnabled() && !item->shortcut().isEmpty() && item->shortcut() == pressed) {
            event->ignore(); // not the text box's: the shortcut runs
            return true;
        }
    return false;
}

} // namespace vorlan
