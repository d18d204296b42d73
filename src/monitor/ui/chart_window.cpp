#include "monitor/ui/chart_window.hpp"

#include "monitor/ui/desktop_notice.hpp"
#include "ui_kit/qt_text.hpp"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace vorlan {

namespace {

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

QPoint BesideWindow(const QRect& monitor, const QSize& size, const QRect& screen) {
    QPoint at(monitor.right() + 1 + 8, monitor.top());
    if (screen.isEmpty()) return at;
    if (at.x() + size.width() > screen.right() + 1) at.setX(monitor.left() - 8 - size.width());
    if (at.x() < screen.left()) at.setX(screen.right() + 1 - size.width());
    at.setX(std::max(at.x(), screen.left()));
    at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return at;
}

ChartWindow::ChartWindow(const LatencyStore& store, OutageTracker& tracker, MessageBoxes prompts, QWidget* parent)
    : QWidget(parent, Qt::Tool), store_(store), tracker_(tracker), prompts_(std::move(prompts)) {
    setObjectName("ChartWindow");
    setWindowTitle("Vorlan - Latency Chart");

    spanBox_ = new QComboBox(this);
    spanBox_->setObjectName("ChartSpan");
    spanBox_->addItems({"1 minute", "10 minutes", "1 hour", "Whole run"});
    lossesBox_ = new QSpinBox(this);
    lossesBox_->setObjectName("OutageLosses");
    lossesBox_->setRange(1, 999);
    lossesBox_->setValue(tracker_.minimumLosses());
    auto* save = new QPushButton("Save as PNG...", this);
    save->setObjectName("SavePicture");
    auto* copy = new QPushButton("Copy Picture", this);
    copy->setObjectName("CopyPicture");
    auto* copyList = new QPushButton("Copy Outages", this);
    copyList->setObjectName("CopyOutages");

    chart_ = new LatencyChart(this);
    chart_->setSeries(&store_, &tracker_.outages(), 0);
    spanBox_->setCurrentIndex(static_cast<int>(chart_->span()));

    outageList_ = new QPlainTextEdit(this);
    outageList_->setObjectName("OutageList");
    outageList_->setReadOnly(true);
    outageList_->setMaximumHeight(96);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel("Time window:", this));
    controls->addWidget(spanBox_);
    controls->addSpacing(12);
    controls->addWidget(new QLabel("Outage after", this));
    controls->addWidget(lossesBox_);
    controls->addWidget(new QLabel("lost echoes in a row", this));
    controls->addStretch();
    controls->addWidget(save);
    controls->addWidget(copy);
    auto* listHead = new QHBoxLayout;
    listHead->addWidget(new QLabel("Outages:", this));
    listHead->addStretch();
    listHead->addWidget(copyList);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(chart_, 1);
    layout->addLayout(listHead);
    layout->addWidget(outageList_);
    resize(760, 480);

    connect(spanBox_, &QComboBox::currentIndexChanged, this,
            [this](int index) { chart_->setSpan(static_cast<ChartSpan>(index)); });
    connect(lossesBox_, &QSpinBox::valueChanged, this, &ChartWindow::minimumLossesChanged);
    connect(save, &QPushButton::clicked, this, &ChartWindow::choosePictureFile);
    connect(copy, &QPushButton::clicked, this, &ChartWindow::copyPicture);
    connect(copyList, &QPushButton::clicked, this, &ChartWindow::copyOutages);
}

void ChartWindow::refresh(int64_t runStartEpochMs, bool outagesChanged) {
    if (runStartEpochMs != runStartEpochMs_) {
        runStartEpochMs_ = runStartEpochMs;
        chart_->setSeries(&store_, &tracker_.outages(), runStartEpochMs);
    }
    // A hidden window's list is written when it is shown again (MonitorChart::showWindow).
    if (!isVisible()) return;
    if (outagesChanged) outageList_->setPlainText(outageText());
    chart_->update();
}

QString ChartWindow::outageText() const { return ToQString(OutageListText(tracker_.outages(), runStartEpochMs_)); }

bool ChartWindow::savePicture(const QString& path) const { return chart_->grab().save(path, "PNG"); }

void ChartWindow::copyPicture() const { QGuiApplication::clipboard()->setImage(chart_->grab().toImage()); }

void ChartWindow::copyOutages() const { QGuiApplication::clipboard()->setText(outageText()); }

void ChartWindow::choosePictureFile() {
    const QString path =
        QFileDialog::getSaveFileName(this, "Save Chart as PNG", "latency-chart.png", "PNG pictures (*.png)");
    if (path.isEmpty()) return;
    if (!savePicture(path)) prompts_.error(this, "The chart could not be saved to " + path + ".");
}

void ChartWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    Q_EMIT closed();
}

MonitorChart::~MonitorChart() { delete window_; }

void MonitorChart::beginRun(const QString& target) {
    target_ = target;
    store_.clear();
    tracker_.clear();
    runStartEpochMs_ = QDateTime::currentMSecsSinceEpoch();
    runStartSteadyMs_ = SteadyMs();
    if (window_) window_->refresh(runStartEpochMs_, true);
}

void MonitorChart::addEcho(bool replied, int64_t roundTripUs) {
    addEchoAt(SteadyMs() - runStartSteadyMs_, replied, roundTripUs);
}

void MonitorChart::addEchoAt(int64_t atMs, bool replied, int64_t roundTripUs) {
    store_.add(atMs, replied, roundTripUs);
    const OutageTracker::Event event = tracker_.add({atMs, replied});
    // An outage going on grows with each lost echo; its line changes with it.
    const bool outageChanged = event != OutageTracker::Event::None ||
                               (!replied && !tracker_.outages().empty() && tracker_.outages().back().ongoing);
    if (window_) window_->refresh(runStartEpochMs_, outageChanged);
    if (noticesOn_ && event != OutageTracker::Event::None) notice(event);
}

void MonitorChart::notice(OutageTracker::Event event) {
    const Outage& o = tracker_.outages().back();
    if (event == OutageTracker::Event::Began)
        DesktopNotice::send(target_ + " is down", "No reply since " +
                                                      ToQString(ClockText(runStartEpochMs_ + o.startMs)) + ", " +
                                                      QString::number(o.lost) + " echoes lost.");
    else
        DesktopNotice::send(target_ + " is back", "Down for " + ToQString(DurationText(o.endMs - o.startMs)) + ", " +
                                                      QString::number(o.lost) + " echoes lost.");
}

void MonitorChart::showWindow(bool shown, QWidget* monitor) {
    if (!shown) {
        if (window_) window_->hide();
        return;
    }
    if (!window_) {
        window_ = new ChartWindow(store_, tracker_, prompts_);
        connect(window_, &ChartWindow::closed, this, &MonitorChart::windowClosed);
        connect(window_, &ChartWindow::minimumLossesChanged, this,
                [this](int losses) { tracker_.setMinimumLosses(losses); });
    }
    // Placed once shown, at the size its layout gave it; its outage list is
    // written now, as it is not while the window is hidden.
    window_->show();
    window_->refresh(runStartEpochMs_, true);
    if (monitor)
        window_->move(BesideWindow(monitor->frameGeometry(), window_->frameGeometry().size(),
                                   monitor->screen() ? monitor->screen()->availableGeometry() : QRect()));
    window_->raise();
}

} // namespace vorlan
