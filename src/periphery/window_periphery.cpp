#include "periphery/window_periphery.hpp"

#include "periphery/about_box.hpp"
#include "periphery/clipboard_commands.hpp"
#include "periphery/dialog_help.hpp"
#include "periphery/link_label.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

namespace vorlan {

WindowPeriphery::WindowPeriphery(Controls controls, QObject* parent) : QObject(parent), controls_(std::move(controls)) {
    link_ = new LinkLabel(controls_.linkLabel, controls_.window, controls_.linkSurfaces, this);
    // A text box takes its own copy and paste keys before any shortcut sees them;
    // the filter tells the keys of the wired items to pass it by.
    qApp->installEventFilter(this);
}

WindowPeriphery::~WindowPeriphery() = default;

QAction* WindowPeriphery::wire(Command command, QAction* item) {
    wired_ << item;
    void (WindowPeriphery::*run)() = nullptr;
    switch (command) {
    case Command::Copy: run = &WindowPeriphery::copy; break;
    case Command::CopyList: run = &WindowPeriphery::copyList; break;
    case Command::Paste: run = &WindowPeriphery::paste; break;
    case Command::Website: run = &WindowPeriphery::openWebsite; break;
    case Command::Help: run = &WindowPeriphery::showHelp; break;
    case Command::About: run = &WindowPeriphery::showAbout; break;
    }
    connect(item, &QAction::triggered, this, run);
    return item;
}

void WindowPeriphery::copy() {
    const QString name = controls_.lastFocus();
    QWidget* control = nullptr;
    for (QWidget* w : controls_.trackedControls)
        if (w->objectName() == name) control = w;
    CopyFrom(control);
}

void WindowPeriphery::copyList() { CopyEntries(controls_.list); }

void WindowPeriphery::paste() {
    if (controls_.lastFocus() == controls_.pasteTarget->objectName()) PasteInto(controls_.pasteTarget);
}

void WindowPeriphery::openWebsite() { link_->openLink(); }

void WindowPeriphery::showHelp() {
    if (!help_) help_ = DialogHelp::shared();
    help_->showFor(controls_.window);
}

void WindowPeriphery::showAbout() { AboutBox::showFor(controls_.window); }

bool WindowPeriphery::eventFilter(QObject* watched, QEvent* event) {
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
