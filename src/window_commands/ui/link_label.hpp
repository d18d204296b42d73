// The link label in the top strip of both windows (Text2): pure blue and empty at
// first; the pointer moving over it turns it red and gives it its caption, moving
// over the window's other surfaces turns it blue again and gives the window the
// arrow pointer; it is bold while a button is held on it, and a click opens the
// link address.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QLabel;
class QWidget;

namespace vorlan {

class LinkLabel : public QObject {
    Q_OBJECT
public:
    // Watches `label` and `surfaces` (switching on mouse tracking for them). A move
    // counts for a surface only while the surface itself is under the pointer, not
    // one of its other children. `window` takes the arrow pointer.
    LinkLabel(QLabel* label, QWidget* window, const QList<QWidget*>& surfaces, QObject* parent);

    // The caption: UnscrambleText of the stored caption.
    static QString caption();
    // Sets the label's caption; the windows call this after using the label for
    // their own messages, and the pointer moving over it does.
    void restoreCaption();
    // Asks the desktop to open the link address, as a click does; the outcome of
    // the request is not looked at.
    void openLink();

Q_SIGNALS:
    // The label shows its caption again (restoreCaption), in place of whatever
    // message its window had put on it.
    void captionRestored();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setColour(bool hovered);
    void setBold(bool bold);
    bool surfaceUnderPointer(QWidget* surface, QEvent* event) const;

    QLabel* label_;
    QWidget* window_;
    QList<QWidget*> surfaces_;
    bool pressed_ = false;
};

} // namespace vorlan
