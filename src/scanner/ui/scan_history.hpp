// The scanner window's side of the scan history: the setting (Keep Scan History),
// storing and comparing each finished scan (HistoryStore, opened at the first
// finished scan, not at start-up), the one warning when the database cannot be
// used, Clear Scan History, and the marks and tooltips of the compared scan's
// rows by IP text.
#pragma once

#include "history/history_store.hpp"
#include "scanner/scan_range.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/ui/result_grid.hpp"
#include "ui_kit/message_boxes.hpp"

#include <QString>

#include <memory>
#include <string>
#include <unordered_map>

class QWidget;

namespace vorlan {

class ScanHistory {
public:
    ScanHistory(QWidget* window, MessageBoxes prompts);
    ~ScanHistory();

    // Whether finished scans are stored (history.conf beside the database).
    bool keeping() const;
    void setKeeping(bool keep);

    // A scan starts: the marks of the last one go.
    void forget();
    // Stores the finished scan and keeps the marks of its changes. Without the
    // setting, or once the database failed (the warning was shown), nothing.
    void record(const ScanResults& snapshot, const ScanBox& box, int64_t started, int64_t finished);
    // The last finished scan was compared with the history.
    bool compared() const { return compared_; }
    // The mark of the row showing `ip`: its tooltip and whether it changed.
    RowMark markFor(const std::string& ip) const;
    bool changed(const std::string& ip) const;

    // Asks, then removes every stored scan.
    void clearCommand();

private:
    bool openStore();
    void failed(const std::string& reason);

    QWidget* window_;
    MessageBoxes prompts_;
    std::unique_ptr<HistoryStore> store_;
    bool broken_ = false; // the database failed: this session scans without history
    bool compared_ = false;
    std::unordered_map<std::string, RowMark> marks_;
};

} // namespace vorlan
