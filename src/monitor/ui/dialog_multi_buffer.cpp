// The multi-size dialog: four editable size boxes, OK and Cancel.
#include "monitor/ui/dialog_multi_buffer.hpp"

#include "ui_kit/qt_text.hpp"
#include "ui_kit/twips.hpp"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace vorlan {

DialogMultiBuffer::DialogMultiBuffer(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("DialogMultiBuffer");
    setWindowTitle(" Multi Buffer Size Setting");
    setModal(true);
    setFixedSize(Px(4800), Px(3000));
    for (int k = 0; k < 4; ++k) {
        auto* label = new QLabel(QString("Buffer Size %1:").arg(k + 1), this);
        label->setObjectName(QString("Label%1").arg(k + 1));
        label->setGeometry(Px(360), Px(300 + k * 500), Px(1500), Px(330));
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString("Combo%1").arg(k + 1));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        for (const auto& item : SizeItems) combo->addItem(item.caption);
        combo->setGeometry(Px(1920), Px(270 + k * 500), Px(2400), Px(375));
        sizeBoxes_[k] = combo;
    }
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    ok->setGeometry(Px(1080), Px(2340), Px(1200), Px(420));
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("CancelButton");
    cancel->setGeometry(Px(2520), Px(2340), Px(1200), Px(420));
    connect(ok, &QPushButton::clicked, this, &DialogMultiBuffer::accept);
    connect(cancel, &QPushButton::clicked, this, &DialogMultiBuffer::reject);
    setInitialTexts();
}

void DialogMultiBuffer::setInitialTexts() {
    static constexpr std::array<int, 4> start{0, 1, 2, 6}; // 16, 32, 64 and 1024 bytes
    // By index, not by text: the list then stands at the size shown, so that the
    // arrow keys and the open list step from it.
    for (int k = 0; k < 4; ++k) sizeBoxes_[k]->setCurrentIndex(start[k]);
}

void DialogMultiBuffer::accept() {
    for (int k = 0; k < 4; ++k) sizes_[k] = SizeFromText(ToStdString(sizeBoxes_[k]->currentText()));
    accepted_ = true;
    QDialog::accept();
}

void DialogMultiBuffer::reject() {
    accepted_ = false;
    QDialog::reject();
}

void DialogMultiBuffer::showEvent(QShowEvent* event) {
    accepted_ = false;
    QDialog::showEvent(event);
}

void DialogMultiBuffer::closeEvent(QCloseEvent* event) {
    // The close box discards what was typed, as if the dialog were made anew.
    setInitialTexts();
    QDialog::closeEvent(event);
}

} // namespace vorlan
