// The settings menus of the monitor window: interval, count, payload size and the
// multi-size mode. The check marks are the state; every choice takes effect at once.
#include "monitor/ui/dialog_multi_buffer.hpp"
#include "monitor/ui/form_main.hpp"
#include "ui_kit/qt_text.hpp"

#include <QAction>
#include <QTimer>

namespace vorlan {

void FormMain::chooseInterval(size_t item) {
    for (QAction* a : intervalActions_) a->setChecked(false);
    intervalActions_[item]->setChecked(true);
    intervalSetting_ = IntervalItems[item].milliseconds;
    runTimer_->setInterval(intervalSetting_); // a running timer restarts with it
}

void FormMain::chooseCount(size_t item) {
    pingTimes_ = 0;
    for (QAction* a : countActions_) a->setChecked(false);
    pingTimes_ = CountItems[item].count;
    countActions_[item]->setChecked(true);
}

void FormMain::commonSizeReset() {
    run_.setPayload({});
    for (QAction* a : sizeActions_) a->setChecked(false);
    multiSizeAction_->setChecked(false);
}

void FormMain::chooseSize(size_t item) {
    commonSizeReset();
    run_.setPayload(PayloadForSize(SizeItems[item].bytes));
    sizeActions_[item]->setChecked(true);
}

void FormMain::chooseMultiSize() {
    commonSizeReset();
    run_.setMultiSizes(multiBufferSizes_);
    multiSizeAction_->setChecked(true);
}

bool FormMain::multiSizeChosen() const { return multiSizeAction_->isChecked(); }

void FormMain::openMultiBufferDialog() {
    if (!multiBufferDialog_) multiBufferDialog_ = new DialogMultiBuffer(this);
    multiBufferDialog_->exec();
    const bool accepted = multiBufferDialog_ && multiBufferDialog_->multiBufferAccepted();
    if (accepted) multiBufferSizes_ = multiBufferDialog_->sizes();
    multiSizeAction_->setText(ToQString(MultiSizeCaption(multiBufferSizes_)));
    if (accepted) {
        commonSizeReset();
        chooseMultiSize();
    }
}

} // namespace vorlan
