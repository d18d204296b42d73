// The monitor's latency chart: MonitorChart keeps the current run's round trips and
// outages for as long as the monitor runs (whether the chart is shown or not), sends
// the desktop notices when they are on, and shows ChartWindow, a tool window of its
// own placed beside the monitor.
#pragma once

#include "monitor/latency_store.hpp"
#include "monitor/outages.hpp"
#include "monitor/ui/latency_chart.hpp"
#include "ui_kit/message_boxes.hpp"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>

class QComboBox;
class QPlainTextEdit;
class QSpinBox;

namespace vorlan {

// Where the chart window of this size goes: right of the monitor's frame, or left of
// it where the screen's free area has no room on the right, or else at the area's
// right edge; never above or below the area.
QPoint BesideWindow(const QRect& monitor, const QSize& size, const QRect& screen);

class ChartWindow : public QWidget {
    Q_OBJECT
public:
    ChartWindow(const LatencyStore& store, OutageTracker& tracker, MessageBoxes prompts, QWidget* parent = nullptr);

    LatencyChart* chart() const { return chart_; }
    // The run's series changed (a new run, or new echoes).
    void refresh(int64_t runStartEpochMs, bool outagesChanged);
    QString outageText() const;

    // The window's commands, also reached through its buttons.
    bool savePicture(const QString& path) const;
    void copyPicture() const;
    void copyOutages() const;

Q_SIGNALS:
    void closed();
    void minimumLossesChanged(int losses);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void choosePictureFile();

    const LatencyStore& store_;
    OutageTracker& tracker_;
    MessageBoxes prompts_;
    int64_t runStartEpochMs_ = 0;
    LatencyChart* chart_ = nullptr;
    QComboBox* spanBox_ = nullptr;
    QSpinBox* lossesBox_ = nullptr;
    QPlainTextEdit* outageList_ = nullptr;
};

class MonitorChart : public QObject {
    Q_OBJECT
public:
    MonitorChart() = default;
    ~MonitorChart() override;
    // The boxes the chart window shows (a picture that could not be saved).
    void setPrompts(MessageBoxes prompts) { prompts_ = std::move(prompts); }

    // A new run at this target: a new series.
    void beginRun(const QString& target);
    // One echo of the run, at the moment it was processed, its round trip in µs.
    void addEcho(bool replied, int64_t roundTripUs);
    // The same at a chosen moment after the run's start, for callers with their own clock.
    void addEchoAt(int64_t atMs, bool replied, int64_t roundTripUs);

    // Shows the chart window beside `monitor`, or hides it.
    void showWindow(bool shown, QWidget* monitor);
    bool windowShown() const { return window_ && window_->isVisible(); }
    ChartWindow* window() const { return window_; }
    void setNoticesOn(bool on) { noticesOn_ = on; }
    bool noticesOn() const { return noticesOn_; }

    const LatencyStore& store() const { return store_; }
    const OutageTracker& tracker() const { return tracker_; }

Q_SIGNALS:
    // The chart window was closed by its own close button.
    void windowClosed();

private:
    void notice(OutageTracker::Event event);

    LatencyStore store_;
    OutageTracker tracker_;
    QString target_;
    int64_t runStartEpochMs_ = 0;
    int64_t runStartSteadyMs_ = 0;
    bool noticesOn_ = false;
    MessageBoxes prompts_;
    QPointer<ChartWindow> window_;
};

} // namespace vorlan
