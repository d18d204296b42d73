// The dialog in which the four sizes of the multi-size mode are chosen. OK and Cancel
// only hide it, so the texts are kept for the next opening; its close box counts as
// Cancel and brings back the initial texts.
#pragma once

#include "monitor/ping_settings.hpp"

#include <QDialog>

#include <array>

class QComboBox;

namespace vorlan {

class DialogMultiBuffer : public QDialog {
    Q_OBJECT
public:
    explicit DialogMultiBuffer(QWidget* parent = nullptr);

    // Set by OK, cleared when shown and by Cancel or the close box.
    bool multiBufferAccepted() const { return accepted_; }
    // The sizes read from the four texts by the last OK.
    const MultiSizes& sizes() const { return sizes_; }

    void accept() override; // OK
    void reject() override; // Cancel, Esc

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setInitialTexts();

    std::array<QComboBox*, 4> sizeBoxes_{}; // Combo1 to Combo4
    MultiSizes sizes_ = StartMultiSizes;
    bool accepted_ = false;
};

} // namespace vorlan
