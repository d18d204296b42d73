// The scanner's result table as widgets: a white box (Picture1) with the header
// row (six bold titles and the LabelOK / Label9 / LabelDead counters), 26 rows of
// six labels (sTYPE, sIP, sMS, sHOST, sMAC, sTTL, objectNames with the row number
// behind, "sIP0" to "sIP25"; sHOST with the name's source as its tooltip) and the
// scroll bar VScroll1. It only shows what the
// result table code (result_table.hpp) decides; the "No." column grows where a
// number is wider than its layout width. Each sMAC label's tooltip names the
// address's vendor, from the vendor list the grid loads, on a thread of its own,
// the first time one is asked for ("Loading the vendor list..." until it is there).
// A row's IP label may carry a mark from the scan history: a tooltip, and for a
// change dark red underlined text. Every tooltip shows its text as it stands
// (LiteralText): names, models and vendors come from hosts and files.
#pragma once

#include "hardware_vendors/vendor_files.hpp"
#include "scanner/result_table.hpp"

#include <QPointer>
#include <QWidget>

#include <array>

class QLabel;
class QScrollBar;
class QTimer;

namespace vorlan {

// The scan history's word on one row: the IP label's tooltip (none when empty),
// and whether the address changed, which marks the label.
struct RowMark {
    QString tooltip;
    bool changed = false;
    bool operator==(const RowMark&) const = default;
};

// The text colour of a changed row's IP label.
inline constexpr QRgb ChangedIpColour = 0xFFA00000; // (160, 0, 0)

class ResultGrid : public QWidget {
    Q_OBJECT
public:
    // `vendors` gives the sMAC labels' tooltips (by default the user's and the
    // system's vendor files).
    explicit ResultGrid(QWidget* parent, VendorLookup vendors = VendorLookup());
    // The vendor list that the MAC Address cells' tooltips load; others may share it.
    VendorLookup& vendors() { return vendors_; }

    // Empties the six labels of every row and gives them the unused colour.
    void clearRows();
    // Rows 0.. show `rows`; the rows below them are cleared. Each row's Host Name
    // label (sHOST) takes its tooltip from hostTips (HostNameTip), none beyond it,
    // and its IP label the scan history's mark from `marks`, none beyond it.
    void showRows(const std::vector<RowView>& rows, const std::vector<std::string>& hostTips = {},
                  const std::vector<RowMark>& marks = {});
    void showCounters(const CounterTexts& counters);
    void clearCounters();

    // The program's own changes of the scroll bar; they never count as the user's.
    void setScrollRange(const ScrollRange& range);
    void setScrollValue(int value);
    int scrollValue() const;
    int scrollMaximum() const;
    QScrollBar* scrollBar() const { return scrollBar_; }

    QLabel* rowLabel(int column, int row) const { return rows_[size_t(row)][size_t(column)]; }

    // The row (0 to 25) whose labels stand at `pos` (the grid's coordinates); -1
    // for none. The row clicked last, which the menu key opens the menu of; -1
    // before any.
    int rowAt(QPoint pos) const;
    int currentRow() const { return currentRow_; }

    static constexpr int Columns = 6;
    static constexpr int HostColumn = 3; // sHOST
    static constexpr int MacColumn = 4;  // sMAC

Q_SIGNALS:
    // The user moved the scroll bar (clicks, drags, keys, the wheel over the table).
    void userScrolled();
    // A right click on a row, or the menu key while the grid has the focus (after a
    // click on a row): the row's menu, at this global position.
    void rowMenuRequested(int row, QPoint globalPos);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A tooltip asked for over an sMAC label gets the vendor of the label's address.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRow(int row, const RowView& view);
    void markRow(int row, const RowMark& mark);
    void showHostTips(const std::vector<std::string>& hostTips);
    // Gives the "No." column the layout's place, or more where a number of `rows`
    // would not fit in it.
    void fitNumberColumn(const std::vector<RowView>& rows);

    // Takes the vendor list in once its load has ended, and gives the tooltip
    // that was waiting for it the vendor.
    void vendorsMaybeLoaded();

    // What an sMAC tooltip says while the vendor list loads, and how often the
    // load is looked at meanwhile.
    static constexpr const char* VendorListLoadingText = "Loading the vendor list...";
    static constexpr int VendorPollMs = 50;

    QScrollBar* scrollBar_ = nullptr;
    QTimer* vendorPoll_ = nullptr;
    QPointer<QLabel> waitingTip_;     // the label whose tooltip waits for the list
    QWidget* counterStrip_ = nullptr; // the dark strip behind the counters
    QLabel* activeCounter_ = nullptr; // LabelOK
    QLabel* separator_ = nullptr;     // Label9
    QLabel* deadCounter_ = nullptr;   // LabelDead
    std::array<std::array<QLabel*, Columns>, TableRows> rows_{};
    std::array<RowKind, TableRows> rowKinds_{};
    std::array<RowMark, TableRows> rowMarks_{};
    VendorLookup vendors_;
    bool programScrolling_ = false;
    int currentRow_ = -1;
    int numberColumnLeft_ = 0, numberColumnWidth_ = 0; // pixels, as the sTYPE labels stand
};

} // namespace vorlan
