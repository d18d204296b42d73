#include "window_commands/ui/link_label.hpp"

#include "ui_kit/qt_text.hpp"
#include "window_commands/link_target.hpp"
#include "window_commands/scrambler.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

namespace vorlan {

LinkLabel::LinkLabel(QLabel* label, QWidget* window, const QList<QWidget*>& surfaces, QObject* parent)
    : QObject(parent), label_(label), window_(window), surfaces_(surfaces) {
    label_->setMouseTracking(true);
    label_->installEventFilter(this);
    for (QWidget* surface : surfaces_) {
        surface->setMouseTracking(true);
        surface->installEventFilter(this);
    }
    setColour(false);
}

QString LinkLabel::caption() { return ToQString(UnscrambleText(StoredLinkCaption())); }

void LinkLabel::restoreCaption() {
    label_->setText(caption());
    Q_EMIT captionRestored();
}

namespace {

// The address the link opens. The default, the user guide that the install puts
// into share/doc/vorlan/, is the one beside the running program when it is there:
// a package (always under /usr) made from a build for another prefix, or one
// unpacked elsewhere, opens its own guide.
QUrl LinkUrl() {
    const QString address = ToQString(std::string(LinkAddress()));
    if (address == QStringLiteral(VORLAN_INSTALLED_GUIDE_ADDRESS)) {
        const QString beside =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" VORLAN_GUIDE_FROM_BIN));
        if (QFileInfo(beside).isFile()) return QUrl::fromLocalFile(beside);
    }
    return QUrl(address);
}

} // namespace

void LinkLabel::openLink() { QDesktopServices::openUrl(LinkUrl()); }

void LinkLabel::setColour(bool hovered) {
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, hovered ? QColor(255, 0, 0) : QColor(0, 0, 255));
    label_->setPalette(p);
}

void LinkLabel::setBold(bool bold) {
    QFont font = label_->font();
    font.setBold(bold);
    label_->setFont(font);
}

bool LinkLabel::surfaceUnderPointer(QWidget* surface, QEvent* event) const {
    // A move over a child that ignores it reaches its parent too; only the
    // surfaces themselves count (a child that is a surface has its own turn).
    QWidget* child = surface->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    return !child || surfaces_.contains(child);
}

bool LinkLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label_) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
            setColour(true);
            restoreCaption();
            break;
        case QEvent::MouseButtonPress:
            pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            setBold(true);
            break;
        case QEvent::MouseButtonDblClick: // the second press of a double click is no new click
            pressed_ = false;
            setBold(true);
            break;
        case QEvent::MouseButtonRelease: {
            setBold(false);
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool click =
                pressed_ && mouse->button() == Qt::LeftButton && label_->rect().contains(mouse->position().toPoint());
            pressed_ = false;
            if (click) openLink();
            break;
        }
        default: break;
        }
    } else if (event->type() == QEvent::MouseMove) {
        auto* surface = static_cast<QWidget*>(watched);
        if (surfaces_.contains(surface) && surfaceUnderPointer(surface, event)) {
            setColour(false);
            window_->setCursor(Qt::ArrowCursor);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorlan
