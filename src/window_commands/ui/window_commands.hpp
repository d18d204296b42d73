// The small commands of one main window: Copy, Copy IP List and Paste on the
// controls it names, "Goto Our Website", the help window, the about box, and its
// link label. The window wires its menu items here and keeps only the focus
// tracking that names the control to copy from.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace vorlan {

class DialogHelp;
class LinkLabel;

class WindowCommands : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget* window = nullptr;
        QLabel* linkLabel = nullptr;     // Text2
        QList<QWidget*> linkSurfaces;    // where a move turns the link label blue again
        QList<QWidget*> trackedControls; // Copy takes from the one whose objectName lastFocus gives
        QListWidget* list = nullptr;     // the list Copy IP List copies
        QLineEdit* pasteTarget = nullptr;
        std::function<QString()> lastFocus;
    };
    enum class Command { Copy, CopyList, Paste, Website, Help, About };

    WindowCommands(Controls controls, QObject* parent);
    ~WindowCommands() override;

    // Connects the menu item to the command and returns it. Its shortcut then wins
    // over the window's text boxes' own keys: Ctrl+C with nothing selected copies
    // the whole text, Ctrl+V replaces it.
    QAction* wire(Command command, QAction* item);

    void copy();
    void copyList();
    // Only when the tracked focus is the paste target's; otherwise nothing.
    void paste();
    void openWebsite();
    void showHelp();
    void showAbout();
    LinkLabel& linkLabel() { return *link_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Controls controls_;
    LinkLabel* link_ = nullptr;
    QList<QAction*> wired_;
    std::shared_ptr<DialogHelp> help_; // held from the first showing on
};

} // namespace vorlan
