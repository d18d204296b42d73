// Standard message boxes, yields and pauses.
#include "addressbook/prompts.hpp"

#include "periphery/yield.hpp"

#include <QMessageBox>
#include <QThread>

namespace vorlan {

Prompts Prompts::Standard() {
    Prompts p;
    p.warning = [](QWidget* parent, const QString& text) { QMessageBox::warning(parent, MessageTitle, text); };
    p.inputError = [](QWidget* parent, const QString& text) { QMessageBox::critical(parent, "IP Error", text); };
    p.plain = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, MessageTitle, text, QMessageBox::Ok, parent);
        box.exec();
    };
    p.notice = [](QWidget* parent, const QString& text) {
        auto* box = new QMessageBox(QMessageBox::Warning, MessageTitle, text, QMessageBox::Ok, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    };
    p.askYesNo = [](QWidget* parent, const QString& title, const QString& text) {
        return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
               QMessageBox::Yes;
    };
    p.yield = Yield;
    p.sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    return p;
}

Prompts Prompts::Complete() const {
    Prompts standard = Standard();
    Prompts p = *this;
    if (!p.warning) p.warning = standard.warning;
    if (!p.inputError) p.inputError = standard.inputError;
    if (!p.plain) p.plain = standard.plain;
    if (!p.notice) p.notice = standard.notice;
    if (!p.askYesNo) p.askYesNo = standard.askYesNo;
    if (!p.yield) p.yield = standard.yield;
    if (!p.sleep) p.sleep = standard.sleep;
    return p;
}

} // namespace vorlan
