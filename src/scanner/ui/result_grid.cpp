#include "scanner/ui/result_grid.hpp"

#include "ui_kit/layout.hpp"
#include "ui_kit/qt_text.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace vorlan {
namespace {

// Twips inside the box: a header row, then 26 rows 240 twips apart.
constexpr int HeaderTwips = 300;
constexpr int RowTwips = 240;

struct Column {
    const char* array; // objectName of the row labels, the row number follows
    const char* title;
    int left, width;
    Qt::Alignment alignment;
};
constexpr std::array<Column, ResultGrid::Columns> ColumnsOfTheTable{{
    {"sTYPE", "No.", 45, 475, Qt::AlignRight | Qt::AlignVCenter},
    {"sIP", " IP", 565, 1335, Qt::AlignLeft | Qt::AlignVCenter},
    {"sMS", "Ping", 1945, 615, Qt::AlignLeft | Qt::AlignVCenter},
    {"sHOST", "Host Name", 2605, 3625, Qt::AlignLeft | Qt::AlignVCenter},
    {"sMAC", "MAC Address", 6275, 1735, Qt::AlignLeft | Qt::AlignVCenter},
    {"sTTL", "TTL", 8055, 375, Qt::AlignLeft | Qt::AlignVCenter},
}};
constexpr int HostTitleWidth = 1525;
constexpr const Column& NumberColumn = ColumnsOfTheTable[0];
constexpr const Column& IpColumn = ColumnsOfTheTable[1];

QColor ToColour(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

QLabel* NewLabel(QWidget* parent, const QString& name, const QFont& font, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ResultGrid::ResultGrid(QWidget* parent, VendorLookup vendors) : QWidget(parent), vendors_(std::move(vendors)) {
    setObjectName("Picture1");
    // A click on a row gives the grid the focus, so that the menu key opens that row's menu.
    setFocusPolicy(Qt::ClickFocus);
    vendorPoll_ = new QTimer(this);
    vendorPoll_->setInterval(VendorPollMs);
    connect(vendorPoll_, &QTimer::timeout, this, &ResultGrid::vendorsMaybeLoaded);
    SetColours(this, Qt::black, Qt::white);

    const QColor menuColour = QApplication::palette("QMenu").color(QPalette::Window);
    auto* header = new QWidget(this);
    header->setObjectName("Header");
    SetColours(header, QColor(64, 64, 64), menuColour);
    Place(header, 0, 0, 8775, HeaderTwips);
    const QFont titleFont = LayoutFont(8.25, true);
    for (const Column& c : ColumnsOfTheTable) {
        QLabel* title = NewLabel(header, QString("Title") + c.array, titleFont, Qt::AlignLeft | Qt::AlignVCenter);
        title->setText(c.title);
        Place(title, c.left, 0, c.array == std::string_view("sHOST") ? HostTitleWidth : c.width, HeaderTwips);
    }
    // The counters stand in the header right of "Host Name": answering / dead.
    // Green, cyan and yellow do not read on the light menu colour: they sit on a
    // dark strip of their own.
    const int countersLeft = ColumnsOfTheTable[3].left + HostTitleWidth;
    counterStrip_ = new QWidget(header);
    counterStrip_->setObjectName("CounterStrip");
    SetColours(counterStrip_, Qt::white, QColor(64, 64, 64));
    Place(counterStrip_, countersLeft, 30, 1950, HeaderTwips - 60);
    activeCounter_ = NewLabel(header, "LabelOK", titleFont, Qt::AlignRight | Qt::AlignVCenter);
    separator_ = NewLabel(header, "Label9", titleFont, Qt::AlignCenter);
    deadCounter_ = NewLabel(header, "LabelDead", titleFont, Qt::AlignLeft | Qt::AlignVCenter);
    Place(activeCounter_, countersLeft, 0, 900, HeaderTwips);
    Place(separator_, countersLeft + 900, 0, 150, HeaderTwips);
    Place(deadCounter_, countersLeft + 1050, 0, 900, HeaderTwips);
    for (auto [label, colour] :
         {std::pair{activeCounter_, QColor(0, 192, 0)}, std::pair{separator_, QColor(0, 255, 255)},
          std::pair{deadCounter_, QColor(255, 255, 0)}}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }

    const QFont rowFont = LayoutFont(8.25, false);
    for (int r = 0; r < TableRows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            const Column& column = ColumnsOfTheTable[size_t(c)];
            QLabel* label = NewLabel(this, column.array + QString::number(r), rowFont, column.alignment);
            label->setAutoFillBackground(true);
            Place(label, column.left, HeaderTwips + RowTwips * r, column.width, RowTwips - 15);
            rows_[size_t(r)][size_t(c)] = label;
        }
        rows_[size_t(r)][MacColumn]->installEventFilter(this);
        rowKinds_[size_t(r)] = RowKind::Pending; // so that clearRows paints every row
    }

    counterStrip_->hide(); // until there are counts to show
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setObjectName("VScroll1");
    scrollBar_->setRange(0, 0);
    scrollBar_->setSingleStep(1);
    scrollBar_->setPageStep(TableRows);
    Place(scrollBar_, 8490, 0, 270, 6540);
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this] {
        if (!programScrolling_) Q_EMIT userScrolled();
    });
    clearRows();
}

void ResultGrid::showRow(int row, const RowView& view) {
    const std::array<const std::string*, Columns> texts{&view.number,   &view.ip,         &view.ping,
                                                        &view.hostName, &view.macAddress, &view.ttl};
    auto& labels = rows_[size_t(row)];
    for (int c = 0; c < Columns; ++c) {
        const QString text = ToQString(*texts[size_t(c)]);
        if (labels[size_t(c)]->text() != text) labels[size_t(c)]->setText(text);
    }
    if (rowKinds_[size_t(row)] == view.kind) return;
    rowKinds_[size_t(row)] = view.kind;
    const QColor background = ToColour(RowColour(view.kind));
    for (QLabel* label : labels) {
        QPalette p = label->palette();
        p.setColor(QPalette::Window, background);
        label->setPalette(p);
    }
}

void ResultGrid::markRow(int row, const RowMark& mark) {
    if (rowMarks_[size_t(row)] == mark) return;
    QLabel* ip = rows_[size_t(row)][1];
    if (rowMarks_[size_t(row)].changed != mark.changed) {
        QPalette p = ip->palette();
        p.setColor(QPalette::WindowText,
                   mark.changed ? QColor(ChangedIpColour) : palette().color(QPalette::WindowText));
        ip->setPalette(p);
        QFont font = ip->font();
        font.setUnderline(mark.changed);
        ip->setFont(font);
    }
    ip->setToolTip(LiteralText(mark.tooltip)); // names a host gave in earlier scans
    rowMarks_[size_t(row)] = mark;
}

void ResultGrid::fitNumberColumn(const std::vector<RowView>& rows) {
    // The layout's width holds four digits and the point; a longer number (a scan
    // of 32,768 addresses reaches "32768.") widens the column as far as it needs,
    // first into the box's margin on its left, so that the numbers keep their
    // right edge, then into the gap before the IP column.
    const QFontMetrics metrics(rows_[0][0]->font());
    int needed = 0;
    for (const RowView& row : rows) needed = std::max(needed, metrics.horizontalAdvance(ToQString(row.number)));
    const int layoutLeft = Px(NumberColumn.left);
    const int layoutRight = layoutLeft + Px(NumberColumn.width);
    int left = layoutLeft;
    int right = layoutRight;
    if (needed > right - left) {
        left = std::max(0, layoutRight - needed);
        right = std::min(Px(IpColumn.left), std::max(layoutRight, left + needed));
    }
    if (left == numberColumnLeft_ && right - left == numberColumnWidth_) return;
    numberColumnLeft_ = left;
    numberColumnWidth_ = right - left;
    for (const auto& labels : rows_) {
        QLabel* number = labels[0];
        number->setGeometry(left, number->y(), right - left, number->height());
    }
}

void ResultGrid::clearRows() {
    fitNumberColumn({});
    for (int r = 0; r < TableRows; ++r) {
        showRow(r, RowView{});
        markRow(r, RowMark{});
    }
    showHostTips({});
}

void ResultGrid::showRows(const std::vector<RowView>& rows, const std::vector<std::string>& hostTips,
                          const std::vector<RowMark>& marks) {
    fitNumberColumn(rows);
    for (int r = 0; r < TableRows; ++r) {
        showRow(r, size_t(r) < rows.size() ? rows[size_t(r)] : RowView{});
        markRow(r, size_t(r) < rows.size() && size_t(r) < marks.size() ? marks[size_t(r)] : RowMark{});
    }
    showHostTips(hostTips);
}

void ResultGrid::showHostTips(const std::vector<std::string>& hostTips) {
    for (int r = 0; r < TableRows; ++r) {
        const QString tip = size_t(r) < hostTips.size() ? LiteralText(ToQString(hostTips[size_t(r)])) : QString();
        QLabel* host = rows_[size_t(r)][HostColumn];
        if (host->toolTip() != tip) host->setToolTip(tip);
    }
}

void ResultGrid::showCounters(const CounterTexts& counters) {
    activeCounter_->setText(ToQString(counters.active));
    separator_->setText(ToQString(counters.separator));
    deadCounter_->setText(ToQString(counters.dead));
    counterStrip_->show();
}

void ResultGrid::clearCounters() {
    for (QLabel* label : {activeCounter_, separator_, deadCounter_}) label->clear();
    counterStrip_->hide();
}

void ResultGrid::setScrollRange(const ScrollRange& range) {
    programScrolling_ = true;
    scrollBar_->setRange(range.minimum, range.maximum);
    scrollBar_->setSingleStep(range.singleStep);
    scrollBar_->setPageStep(range.pageStep);
    programScrolling_ = false;
}

void ResultGrid::setScrollValue(int value) {
    programScrolling_ = true;
    scrollBar_->setValue(value);
    programScrolling_ = false;
}

int ResultGrid::scrollValue() const { return scrollBar_->value(); }
int ResultGrid::scrollMaximum() const { return scrollBar_->maximum(); }

void ResultGrid::wheelEvent(QWheelEvent* event) { QCoreApplication::sendEvent(scrollBar_, event); }

int ResultGrid::rowAt(QPoint pos) const {
    for (int row = 0; row < TableRows; ++row) {
        const QRect first = rows_[size_t(row)].front()->geometry(), last = rows_[size_t(row)].back()->geometry();
        if (pos.y() >= first.top() && pos.y() <= first.bottom() && pos.x() >= first.left() && pos.x() <= last.right())
            return row;
    }
    return -1;
}

// Clicks on a row's labels come here: the labels take no mouse events themselves.
void ResultGrid::mousePressEvent(QMouseEvent* event) {
    if (const int row = rowAt(event->position().toPoint()); row >= 0) currentRow_ = row;
    QWidget::mousePressEvent(event);
}

void ResultGrid::contextMenuEvent(QContextMenuEvent* event) {
    const bool byKey = event->reason() == QContextMenuEvent::Keyboard;
    const int row = byKey ? currentRow_ : rowAt(event->pos());
    if (row < 0) return;
    currentRow_ = row;
    const QLabel* ip = rowLabel(1, row);
    Q_EMIT rowMenuRequested(row, byKey ? ip->mapToGlobal(ip->rect().center()) : event->globalPos());
}

bool ResultGrid::eventFilter(QObject* watched, QEvent* event) {
    // The label's own handling then shows the tooltip, or none for an empty row.
    // The list loads on a thread of its own; until it is there the tooltip says
    // so, and the poll puts the vendor in once it is.
    if (event->type() == QEvent::ToolTip)
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            const QString mac = label->text();
            QString tip;
            if (!mac.isEmpty()) {
                if (const std::optional<std::string> vendor = vendors_.readyLabelOf(ToStdString(mac))) {
                    tip = LiteralText(ToQString(*vendor));
                } else {
                    tip = QString::fromLatin1(VendorListLoadingText);
                    waitingTip_ = label;
                    if (!vendorPoll_->isActive()) vendorPoll_->start();
                }
            }
            if (label->toolTip() != tip) label->setToolTip(tip);
        }
    return QWidget::eventFilter(watched, event);
}

void ResultGrid::vendorsMaybeLoaded() {
    if (!vendors_.loaded()) return;
    vendorPoll_->stop();
    QLabel* label = waitingTip_;
    waitingTip_ = nullptr;
    if (!label || label->text().isEmpty()) return;
    const QString tip = LiteralText(ToQString(vendors_.labelOf(ToStdString(label->text())))); // loaded: no wait
    label->setToolTip(tip);
    if (QToolTip::isVisible() && label->underMouse()) QToolTip::showText(QCursor::pos(), tip, label);
}

} // namespace vorlan
