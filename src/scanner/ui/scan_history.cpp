#include "scanner/ui/scan_history.hpp"

#include "history/host_changes.hpp"
#include "platform/neighbour.hpp"
#include "ui_kit/qt_text.hpp"

#include <QDateTime>
#include <QStringList>

namespace vorlan {
namespace {

QString When(int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd HH:mm:ss"); }

} // namespace

ScanHistory::ScanHistory(QWidget* window, MessageBoxes prompts) : window_(window), prompts_(std::move(prompts)) {}
ScanHistory::~ScanHistory() = default;

bool ScanHistory::keeping() const { return ReadKeepHistory(HistoryFolder()); }

void ScanHistory::setKeeping(bool keep) {
    if (!WriteKeepHistory(HistoryFolder(), keep))
        prompts_.warning(
            window_, ToQString("The scan history setting cannot be saved in " + HistoryFolder() + "/history.conf."));
}

void ScanHistory::forget() {
    marks_.clear();
    compared_ = false;
}

bool ScanHistory::openStore() {
    if (store_) return true;
    if (broken_) return false;
    auto store = std::make_unique<HistoryStore>();
    std::string error;
    if (!store->open(HistoryPath(), error)) {
        failed(error);
        return false;
    }
    store_ = std::move(store);
    return true;
}

void ScanHistory::failed(const std::string& reason) {
    store_.reset();
    if (broken_) return;
    broken_ = true;
    prompts_.notice(window_, ToQString("The scan history in " + HistoryPath() + " cannot be used: " + reason +
                                       ". Scans go on without history; the file is left as it is."));
}

void ScanHistory::record(const ScanResults& snapshot, const ScanBox& box, int64_t started, int64_t finished) {
    forget();
    if (!keeping()) return;
    const FinishedScan scan = FinishedScanOf(snapshot, box, started, finished);
    if (scan.rows.empty() || !openStore()) return; // a scan without reports is not kept
    std::string error;
    const auto changes = store_->record(scan, error, true, ReachableNeighbourHosts());
    if (!changes) return failed(error);
    compared_ = true;
    for (size_t i = 0; i < changes->size(); ++i) {
        const HostChange& change = (*changes)[i];
        const bool presentNow = scan.rows[i].verdict != Verdict::Dead;
        if (!presentNow && !change.isChange()) continue;
        QStringList lines;
        for (const std::string& line : ChangeLines(change)) lines << ToQString(line);
        if (change.firstSeen) lines << "First seen: " + When(change.firstSeen);
        if (presentNow || change.lastSeen) lines << "Last seen: " + When(presentNow ? started : change.lastSeen);
        marks_[AddressText(scan.rows[i].address)] = RowMark{lines.join('\n'), change.isChange()};
    }
}

RowMark ScanHistory::markFor(const std::string& ip) const {
    const auto found = marks_.find(ip);
    return found == marks_.end() ? RowMark{} : found->second;
}

bool ScanHistory::changed(const std::string& ip) const {
    const auto found = marks_.find(ip);
    return found != marks_.end() && found->second.changed;
}

void ScanHistory::clearCommand() {
    if (!prompts_.question(
            window_, MessageTitle,
            ToQString("Clear the scan history? Every stored scan is removed from " + HistoryPath() + ".")))
        return;
    if (broken_) {
        prompts_.warning(window_, ToQString("The scan history in " + HistoryPath() +
                                            " cannot be used, so it cannot be cleared; the file is left as it is."));
        return;
    }
    if (!openStore()) return;
    std::string error;
    if (!store_->clear(error)) return failed(error);
    prompts_.information(window_, "The scan history is cleared.");
}

} // namespace vorlan
