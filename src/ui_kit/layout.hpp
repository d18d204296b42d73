// Helpers the windows share to lay out their controls as the layouts give them:
// places in twips, the layout's fonts and fixed colours.
#pragma once

#include "ui_kit/twips.hpp"

#include <QAction>
#include <QBoxLayout>
#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace vorlan {

// Left, top, width and height in twips, inside the parent.
inline void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

// The fonts the windows were laid out with, mapped onto fonts that Debian carries
// and whose widths are close: Liberation Sans has the metrics of the usual sans faces.
inline QFont LayoutFont(double points, bool bold) {
    QFont font;
    font.setFamilies({"Liberation Sans", "Arimo", "DejaVu Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(qRound(points * 96.0 / 72.0));
    font.setBold(bold);
    return font;
}

// Text and background of a control, the background filled.
inline void SetColours(QWidget* w, const QColor& text, const QColor& background) {
    QPalette p = w->palette();
    for (auto role : {QPalette::Text, QPalette::WindowText}) p.setColor(role, text);
    for (auto role : {QPalette::Base, QPalette::Window}) p.setColor(role, background);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A button showing a picture, with the caption under it when there is one.
inline QToolButton* PictureButton(QWidget* parent, const char* name, const QString& picture, const QString& caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(QIcon(picture));
    b->setText(caption);
    b->setAutoRaise(false);
    b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    return b;
}

// The windows' menu bar look: the style draws separators two pixels high in a
// near-white line, which hides the ones at either end of a menu; give them room
// and a visible line.
inline void StyleMenuBar(QMenuBar* bar) {
    bar->setStyleSheet("QMenu::separator { height: 1px; background: #a0a0a0; margin: 3px 4px; }");
}

// A top menu of the bar; its separators at either end belong to the look.
inline QMenu* AddMenu(QMenuBar* bar, const char* name, const QString& title) {
    QMenu* m = bar->addMenu(title);
    m->setObjectName(name);
    m->setSeparatorsCollapsible(false);
    return m;
}

// A menu item whose shortcut works anywhere in its window.
inline QAction* AddMenuItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key = {}) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    return a;
}

// The head of both windows' File menu, on a bar given the windows' look: the
// address book's two commands, then the item that opens the link's address,
// each group closed by a separator.
struct FileMenuHead {
    QMenu* menu;
    QAction* addAddress;
    QAction* deleteAddress;
    QAction* website;
};
inline FileMenuHead AddFileMenuHead(QMenuBar* bar) {
    StyleMenuBar(bar);
    FileMenuHead head{};
    head.menu = AddMenu(bar, "mnuFile", "&File");
    head.addAddress = AddMenuItem(head.menu, "mnuAddIP", "Add IP Address", Qt::Key_F2);
    // "Seleted" on purpose: the caption users know, not a typo to fix.
    head.deleteAddress = AddMenuItem(head.menu, "mnuDelIP", "Delete Seleted IP", Qt::Key_F3);
    head.menu->addSeparator();
    head.website = AddMenuItem(head.menu, "mnuWebsite", "Goto Our Website", Qt::Key_F11);
    head.menu->addSeparator();
    return head;
}

// The address list at the left of both windows: a white box placed at `box`
// (twips) holding the list, without a frame, placed at `list` inside it.
inline QListWidget* AddAddressList(QWidget* parent, QRect box, QRect list, double points) {
    auto* frame = new QWidget(parent);
    frame->setObjectName("Picture3");
    SetColours(frame, Qt::black, Qt::white);
    Place(frame, box.x(), box.y(), box.width(), box.height());
    auto* listWidget = new QListWidget(frame);
    listWidget->setObjectName("List1");
    listWidget->setFrameShape(QFrame::NoFrame);
    listWidget->setFont(LayoutFont(points, false));
    Place(listWidget, list.x(), list.y(), list.width(), list.height());
    return listWidget;
}

// The link label in the top strip of both windows, placed at `box` (twips):
// centred blue text on a transparent background, with a hand pointer.
inline QLabel* AddLinkLabel(QWidget* parent, QRect box) {
    auto* label = new QLabel(parent);
    label->setObjectName("Text2");
    label->setAlignment(Qt::AlignCenter);
    label->setCursor(Qt::PointingHandCursor);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(palette);
    Place(label, box.x(), box.y(), box.width(), box.height());
    return label;
}

// One raised frame behind a group of controls, in twips.
struct GroupFrame {
    const char* name;
    int left, top, width, height;
    bool linkSurface; // a move over it turns the link label blue again
};

// The decorative raised frames of both windows, on the background picture: any
// focus they get goes on to a tiny hidden text box ("Text4"). Returns those that
// are link surfaces.
inline QList<QWidget*> AddGroupFrames(QWidget* background, std::initializer_list<GroupFrame> frames) {
    auto* focusSink = new QLineEdit(background);
    focusSink->setObjectName("Text4");
    Place(focusSink, 60, 7950, 15, 15);
    QList<QWidget*> linkSurfaces;
    for (const GroupFrame& f : frames) {
        auto* b = new QPushButton(background);
        b->setObjectName(f.name);
        b->setFocusProxy(focusSink);
        Place(b, f.left, f.top, f.width, f.height);
        if (f.linkSurface) linkSurfaces << b;
    }
    return linkSurfaces;
}

// OK and Cancel added at the end of a dialog's `layout`, and the dialog run: true
// when the user chose OK.
inline bool RunWithOkCancel(QDialog& dialog, QBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace vorlan
