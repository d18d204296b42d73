// The scanner window's side of the scan history: the setting (Keep Scan History),
// storing and comparing each finished scan, the one warning when the database
// cannot be used, Clear Scan History, the marks and tooltips of the compared
// scan's rows by IP text, and the names the user gives devices by hardware
// address (read with each finished scan, shown in the rows' tooltips).
//
// The store (HistoryStore, opened at the first finished scan, not at start-up)
// lives on a thread of its own and is used from it alone, so that a database that
// another copy keeps locked (for up to its busy timeout) never holds the window
// up. Scans and clearings go to it in order and are done in that order; their
// outcomes come back through the window's event loop.
#pragma once

#include "history/history_store.hpp"
#include "scanner/scan_range.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/ui/result_grid.hpp"
#include "ui_kit/message_boxes.hpp"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class QWidget;

namespace vorlan {

// How long the window's end waits for the history's thread to store what it was
// given; what is still waiting then (another copy holding the database) is
// dropped, with a line on standard error.
inline constexpr int HistoryExitWaitMs = 2000;

class ScanHistory : public QObject {
    Q_OBJECT
public:
    ScanHistory(QWidget* window, MessageBoxes prompts);
    // Waits at most HistoryExitWaitMs for the scans handed over to be stored.
    ~ScanHistory() override;

    // Whether finished scans are stored (history.conf beside the database).
    bool keeping() const;
    void setKeeping(bool keep);
    // Whether the cells and exports show what hosts give on the local link
    // (link.conf beside history.conf).
    bool showingLinkDetails() const;
    void setShowingLinkDetails(bool show);

    // A scan starts: the marks of the last one go, and those still to come for
    // an earlier scan are not shown.
    void forget();
    // Hands the finished scan to the history's thread, which stores it and
    // compares it; returns at once. Its marks come with marksArrived. Without the
    // setting, or once the database failed (the warning was shown), nothing.
    void record(const ScanResults& snapshot, const ScanBox& box, int64_t started, int64_t finished);
    // The last finished scan was compared with the history, and its marks are here.
    bool compared() const { return compared_; }
    // The mark of the row showing `ip`: its tooltip and whether it changed.
    RowMark markFor(const std::string& ip) const;
    bool changed(const std::string& ip) const;

    // Asks, then has every stored scan removed; tells the outcome when it is done.
    void clearCommand();

    // The name the user gave the device with this hardware address, as the last
    // read of the history said, or "" for none.
    std::string labelOf(const HardwareAddress& hardware) const;
    // Has the device named (a name DeviceLabelError allows; "" removes it), in
    // the history's order; labelsArrived follows once it is kept.
    void setLabel(const HardwareAddress& hardware, const std::string& label);
    // The new devices of the last finished scan that was compared (HostChange::newDevice).
    const std::vector<HostChange>& newDevices() const { return newDevices_; }

    // Scans or a clearing handed to the thread whose outcome has not come back.
    bool pending() const { return pending_ > 0; }

    // The thread's side (scan_history.cpp).
    struct Job;
    struct Outcome;
    struct Worker;

Q_SIGNALS:
    // The last finished scan's marks arrived (compared() is true now).
    void marksArrived();
    // The names of devices were read or changed: the rows' tooltips with them.
    void labelsArrived();

private:
    void hand(Job job);
    void take(const Outcome& outcome);
    void failed(const std::string& reason);

    QWidget* window_;
    MessageBoxes prompts_;
    std::shared_ptr<Worker> worker_;
    int pending_ = 0;
    int64_t lastScan_ = 0; // the number of the last scan handed over
    int64_t awaited_ = 0;  // the scan whose marks are shown when they come; 0: none
    bool broken_ = false;  // the database failed: this session scans without history
    bool compared_ = false;
    std::unordered_map<std::string, RowMark> marks_;
    std::map<HardwareAddress, std::string> labels_;               // the devices' names
    std::unordered_map<std::string, HardwareAddress> hardwareOf_; // the last scan's rows, by IP text
    std::vector<HostChange> newDevices_;
};

} // namespace vorlan
