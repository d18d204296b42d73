// The standard message boxes.
#include "ui_kit/message_boxes.hpp"

#include "ui_kit/qt_text.hpp"

#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace vorlan {

namespace {

// A box whose texts show as they stand: they name files, hosts and what other
// programs said, which QMessageBox would otherwise take for HTML when they look
// like it.
QMessageBox* NewBox(QMessageBox::Icon icon, const MessageBox& box) {
    auto* shown = new QMessageBox(icon, box.title, QString(), QMessageBox::NoButton, box.parent);
    shown->setTextFormat(Qt::PlainText);
    shown->setText(box.text);
    if (!box.detail.isEmpty()) shown->setInformativeText(LiteralText(box.detail)); // it has no format of its own
    return shown;
}

// Shows a modal box with these buttons until it is closed, and returns the one
// clicked. `defaultButton`: the one Enter presses, or none.
QMessageBox::StandardButton Run(QMessageBox::Icon icon, const MessageBox& box, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton) {
    std::unique_ptr<QMessageBox> shown(NewBox(icon, box));
    shown->setStandardButtons(buttons);
    if (defaultButton != QMessageBox::NoButton) shown->setDefaultButton(defaultButton);
    shown->exec();
    return shown->clickedButton() ? shown->standardButton(shown->clickedButton()) : QMessageBox::NoButton;
}

bool ShowStandard(const MessageBox& box) {
    using Kind = MessageBox::Kind;
    switch (box.kind) {
    case Kind::Information: Run(QMessageBox::Information, box, QMessageBox::Ok, QMessageBox::Ok); return true;
    case Kind::Error:
        // A box with a line of detail has no default button.
        Run(QMessageBox::Critical, box, QMessageBox::Ok,
            box.detail.isEmpty() ? QMessageBox::Ok : QMessageBox::NoButton);
        return true;
    case Kind::Warning: Run(QMessageBox::Warning, box, QMessageBox::Ok, QMessageBox::Ok); return true;
    case Kind::Notice: {
        QMessageBox* shown = NewBox(QMessageBox::Warning, box);
        shown->setStandardButtons(QMessageBox::Ok);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->setWindowModality(Qt::NonModal);
        shown->show();
        return true;
    }
    case Kind::Plain: Run(QMessageBox::NoIcon, box, QMessageBox::Ok, QMessageBox::NoButton); return true;
    case Kind::Question:
        return Run(QMessageBox::Warning, box, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    }
    return true;
}

} // namespace

bool MessageBoxes::show(const MessageBox& box) const { return show_ ? show_(box) : ShowStandard(box); }

void MessageBoxes::information(QWidget* parent, const QString& text) const {
    show({MessageBox::Kind::Information, parent, MessageTitle, text, {}});
}

void MessageBoxes::error(QWidget* parent, const QString& text, const QString& detail) const {
    show({MessageBox::Kind::Error, parent, MessageTitle, text, detail});
}

void MessageBoxes::warning(QWidget* parent, const QString& text) const {
    show({MessageBox::Kind::Warning, parent, MessageTitle, text, {}});
}

void MessageBoxes::notice(QWidget* parent, const QString& text) const {
    show({MessageBox::Kind::Notice, parent, MessageTitle, text, {}});
}

void MessageBoxes::plain(QWidget* parent, const QString& text) const {
    show({MessageBox::Kind::Plain, parent, MessageTitle, text, {}});
}

bool MessageBoxes::question(QWidget* parent, const QString& title, const QString& text) const {
    return show({MessageBox::Kind::Question, parent, title, text, {}});
}

} // namespace vorlan
