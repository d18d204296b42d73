// The standard message boxes.
#include "ui_kit/message_boxes.hpp"

#include <QMessageBox>

namespace vorlan {

namespace {

bool ShowStandard(const MessageBox& box) {
    using Kind = MessageBox::Kind;
    switch (box.kind) {
    case Kind::Information: QMessageBox::information(box.parent, box.title, box.text); return true;
    case Kind::Error:
        if (box.detail.isEmpty()) {
            QMessageBox::critical(box.parent, box.title, box.text);
        } else {
            QMessageBox shown(QMessageBox::Critical, box.title, box.text, QMessageBox::Ok, box.parent);
            shown.setInformativeText(box.detail);
            shown.exec();
        }
        return true;
    case Kind::Warning: QMessageBox::warning(box.parent, box.title, box.text); return true;
    case Kind::Notice: {
        auto* shown = new QMessageBox(QMessageBox::Warning, box.title, box.text, QMessageBox::Ok, box.parent);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->setWindowModality(Qt::NonModal);
        shown->show();
        return true;
    }
    case Kind::Plain: {
        QMessageBox shown(QMessageBox::NoIcon, box.title, box.text, QMessageBox::Ok, box.parent);
        shown.exec();
        return true;
    }
    case Kind::Question:
        return QMessageBox::warning(box.parent, box.title, box.text, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::Yes) == QMessageBox::Yes;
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
