#include "scanner/ui/scan_history.hpp"

#include "history/host_changes.hpp"
#include "platform/neighbour.hpp"
#include "ui_kit/qt_text.hpp"

#include <QDateTime>
#include <QStringList>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vorlan {
namespace {

QString When(int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd HH:mm:ss"); }

QString CannotBeCleared() {
    return ToQString("The scan history in " + HistoryPath() +
                     " cannot be used, so it cannot be cleared; the file is left as it is.");
}

} // namespace

// One thing for the store to do.
struct ScanHistory::Job {
    // Record stores and compares a scan; Labels only reads the devices' names, where
    // the file is there (a scan that is not kept); Label names a device.
    enum class Kind { Record, Clear, Labels, Label } kind = Kind::Record;
    std::string path;                      // the database, as HistoryPath() gave it on the window's thread
    int64_t scan = 0;                      // Record: the scan's number
    FinishedScan record;                   // Record: the scan
    std::vector<IpAddress> stillReachable; // Record: dead addresses whose neighbour entry is REACHABLE
    HardwareAddress hardware;              // Label: the device
    std::string label;                     // Label: its name, "" for none
};

// What came of it.
struct ScanHistory::Outcome {
    Job::Kind kind = Job::Kind::Record;
    int64_t scan = 0;
    bool done = false;
    bool skipped = false; // the database had failed before: nothing was tried
    std::string error;
    FinishedScan record; // Record: the scan, back for its marks
    std::vector<HostChange> changes;
    std::optional<std::map<HardwareAddress, std::string>> labels; // Record, Labels: the devices' names
    HardwareAddress hardware;                                     // Label: as the job's
    std::string label;
};

// The thread and its queue. The store and `broken` belong to the thread (or, when
// no thread could be started, to the window's thread alone); the rest is guarded
// by the mutex.
struct ScanHistory::Worker {
    struct Lost {
        Job::Kind kind;
        int64_t finished; // Record: when the scan finished
        std::string reason;
    };

    std::mutex mutex;
    std::condition_variable wake; // a job came, or the end
    std::condition_variable idle; // the queue ran empty
    std::deque<Job> jobs;
    bool busy = false;            // a job is being done
    bool ending = false;          // the owner goes: the queue is finished, then the thread ends
    ScanHistory* owner = nullptr; // where outcomes go; none once the owner goes
    std::vector<Lost> lost;       // what the end left undone, and why
    std::atomic<bool> giveUp{false};
    std::thread thread;
    bool inWindowThread = false; // no thread could be started

    HistoryStore store;
    bool broken = false;

    Outcome run(Job job) {
        Outcome outcome;
        outcome.kind = job.kind;
        outcome.scan = job.scan;
        if (broken) {
            outcome.skipped = true;
            return outcome;
        }
        // Names are read from a history that is there, never made for them.
        if (job.kind == Job::Kind::Labels && !store.isOpen() && ::access(job.path.c_str(), F_OK) != 0) {
            outcome.done = true;
            return outcome;
        }
        if (!store.isOpen()) {
            store.setGiveUp(&giveUp);
            if (!store.open(job.path, outcome.error)) {
                broken = true;
                return outcome;
            }
        }
        if (job.kind == Job::Kind::Record) {
            auto changes = store.record(job.record, outcome.error, true, job.stillReachable);
            if (changes) {
                outcome.changes = std::move(*changes);
                outcome.record = std::move(job.record);
            }
            outcome.done = changes.has_value();
        } else if (job.kind == Job::Kind::Label) {
            outcome.hardware = job.hardware;
            outcome.label = job.label;
            outcome.done = store.setLabel(job.hardware, job.label, outcome.error);
        } else if (job.kind == Job::Kind::Clear) {
            outcome.done = store.clear(outcome.error);
        } else {
            outcome.done = true;
        }
        if (outcome.done && (job.kind == Job::Kind::Record || job.kind == Job::Kind::Labels)) {
            std::string unread; // names that cannot be read leave the tooltips without them
            outcome.labels = store.labels(unread);
        }
        if (!outcome.done) {
            broken = true;
            store.close();
        }
        return outcome;
    }

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !jobs.empty() || ending; });
            if (giveUp)
                for (const Job& job : jobs)
                    lost.push_back({job.kind, job.record.finished, "another program kept it locked"});
            if (giveUp) jobs.clear();
            if (jobs.empty()) {
                idle.notify_all();
                break;
            }
            Job job = std::move(jobs.front());
            jobs.pop_front();
            const int64_t finished = job.record.finished;
            busy = true;
            lock.unlock();
            Outcome outcome = run(std::move(job));
            lock.lock();
            busy = false;
            if (owner) {
                QMetaObject::invokeMethod(
                    owner, [to = owner, outcome = std::move(outcome)] { to->take(outcome); }, Qt::QueuedConnection);
            } else if (!outcome.done) {
                lost.push_back({outcome.kind, finished, outcome.skipped ? "it could not be used" : outcome.error});
            }
            if (jobs.empty()) idle.notify_all();
        }
        lock.unlock();
        store.close();
    }
};

ScanHistory::ScanHistory(QWidget* window, MessageBoxes prompts)
    : window_(window), prompts_(std::move(prompts)), worker_(std::make_shared<Worker>()) {
    worker_->owner = this;
}

ScanHistory::~ScanHistory() {
    Worker& w = *worker_;
    {
        std::unique_lock lock(w.mutex);
        w.owner = nullptr;
        w.ending = true;
        w.wake.notify_all();
        if (w.thread.joinable() && !w.idle.wait_for(lock, std::chrono::milliseconds(HistoryExitWaitMs),
                                                    [&w] { return w.jobs.empty() && !w.busy; }))
            w.giveUp = true; // a wait for another copy's lock ends at once
    }
    if (w.thread.joinable()) w.thread.join();
    // The window is gone: what could not be done is told on standard error.
    const std::string path = HistoryPath();
    for (const Worker::Lost& lost : w.lost) {
        if (lost.kind == Job::Kind::Labels) continue; // only a read
        const std::string what =
            lost.kind == Job::Kind::Clear   ? std::string("the scan history in ") + path + " was not cleared"
            : lost.kind == Job::Kind::Label ? "a device's name was not kept in the scan history in " + path
                                            : "the scan that finished at " + ToStdString(When(lost.finished)) +
                                                  " was not stored in the scan history in " + path;
        std::fprintf(stderr, "vorlan: %s: %s\n", what.c_str(), lost.reason.c_str());
    }
}

bool ScanHistory::keeping() const { return ReadKeepHistory(HistoryFolder()); }

void ScanHistory::setKeeping(bool keep) {
    if (!WriteKeepHistory(HistoryFolder(), keep))
        prompts_.warning(
            window_, ToQString("The scan history setting cannot be saved in " + HistoryFolder() + "/history.conf."));
}

bool ScanHistory::showingLinkDetails() const { return ReadShowLinkDetails(HistoryFolder()); }

void ScanHistory::setShowingLinkDetails(bool show) {
    if (!WriteShowLinkDetails(HistoryFolder(), show))
        prompts_.warning(window_, ToQString("The setting cannot be saved in " + HistoryFolder() + "/link.conf."));
}

void ScanHistory::forget() {
    marks_.clear();
    hardwareOf_.clear();
    newDevices_.clear();
    compared_ = false;
    awaited_ = 0;
}

void ScanHistory::hand(Job job) {
    ++pending_;
    Worker& w = *worker_;
    if (!w.thread.joinable() && !w.inWindowThread) {
        try {
            w.thread = std::thread([&w] { w.loop(); });
        } catch (const std::system_error&) {
            // Out of threads (a process limit): the store is used here instead,
            // and may hold the window up while another copy keeps it locked.
            w.inWindowThread = true;
        }
    }
    if (w.inWindowThread) return take(w.run(std::move(job)));
    {
        const std::lock_guard lock(w.mutex);
        w.jobs.push_back(std::move(job));
    }
    w.wake.notify_one();
}

void ScanHistory::failed(const std::string& reason) {
    if (broken_) return;
    broken_ = true;
    prompts_.notice(window_, ToQString("The scan history in " + HistoryPath() + " cannot be used: " + reason +
                                       ". Scans go on without history; the file is left as it is."));
}

void ScanHistory::record(const ScanResults& snapshot, const ScanBox& box, int64_t started, int64_t finished) {
    forget();
    FinishedScan scan =
        FinishedScanOf(snapshot, {IpAddress::V4(box.first), IpAddress::V4(box.last)}, started, finished);
    for (const HostRow& row : scan.rows)
        if (row.hardware) hardwareOf_.emplace(row.address.text(), *row.hardware);
    if (broken_) return;
    if (!keeping()) {
        // Not kept: the devices' names are read all the same, for the tooltips.
        if (hardwareOf_.empty()) return;
        Job job;
        job.kind = Job::Kind::Labels;
        job.path = HistoryPath();
        hand(std::move(job));
        return;
    }
    if (scan.rows.empty()) return; // a scan without reports is not kept
    Job job;
    job.kind = Job::Kind::Record;
    job.path = HistoryPath();
    job.scan = awaited_ = ++lastScan_;
    job.record = std::move(scan);
    job.stillReachable = ReachableNeighbourHosts(); // read as the scan ends, not when the lock frees
    hand(std::move(job));
}

void ScanHistory::take(const Outcome& outcome) {
    --pending_;
    if (outcome.labels) {
        labels_ = *outcome.labels;
        Q_EMIT labelsArrived();
    }
    if (outcome.kind == Job::Kind::Labels) {
        if (!outcome.done && !outcome.skipped) failed(outcome.error);
        return;
    }
    if (outcome.kind == Job::Kind::Label) {
        if (outcome.done) {
            if (outcome.label.empty())
                labels_.erase(outcome.hardware);
            else
                labels_[outcome.hardware] = outcome.label;
            Q_EMIT labelsArrived();
        } else {
            prompts_.warning(window_, ToQString("The device's name cannot be kept in the scan history in " +
                                                HistoryPath() + (outcome.skipped ? "." : ": " + outcome.error + ".")));
            if (!outcome.skipped) failed(outcome.error);
        }
        return;
    }
    if (outcome.kind == Job::Kind::Clear) {
        if (outcome.done)
            prompts_.information(window_, "The scan history is cleared.");
        else if (outcome.skipped)
            prompts_.warning(window_, CannotBeCleared());
        else
            failed(outcome.error);
        return;
    }
    if (!outcome.done) {
        if (!outcome.skipped) failed(outcome.error);
        return;
    }
    if (outcome.scan != awaited_) return; // stored; a later scan is shown now
    const FinishedScan& scan = outcome.record;
    newDevices_.clear();
    for (const HostChange& change : outcome.changes)
        if (change.newDevice) newDevices_.push_back(change);
    for (size_t i = 0; i < outcome.changes.size() && i < scan.rows.size(); ++i) {
        const HostChange& change = outcome.changes[i];
        const bool presentNow = scan.rows[i].verdict != HostVerdict::Dead;
        if (!presentNow && !change.isChange()) continue;
        QStringList lines;
        for (const std::string& line : ChangeLines(change)) lines << ToQString(line);
        if (change.firstSeen) lines << "First seen: " + When(change.firstSeen);
        if (presentNow || change.lastSeen) lines << "Last seen: " + When(presentNow ? scan.started : change.lastSeen);
        marks_[scan.rows[i].address.text()] = RowMark{lines.join('\n'), change.isChange()};
    }
    compared_ = true;
    Q_EMIT marksArrived();
}

RowMark ScanHistory::markFor(const std::string& ip) const {
    const auto found = marks_.find(ip);
    RowMark mark = found == marks_.end() ? RowMark{} : found->second;
    const auto hardware = hardwareOf_.find(ip);
    if (hardware == hardwareOf_.end()) return mark;
    const std::string label = labelOf(hardware->second);
    if (label.empty()) return mark;
    // The device's name first: it says which device the row is.
    mark.tooltip = "Device name: " + ToQString(label) + (mark.tooltip.isEmpty() ? "" : "\n") + mark.tooltip;
    return mark;
}

std::string ScanHistory::labelOf(const HardwareAddress& hardware) const {
    const auto found = labels_.find(hardware);
    return found == labels_.end() ? std::string() : found->second;
}

void ScanHistory::setLabel(const HardwareAddress& hardware, const std::string& label) {
    if (broken_) {
        prompts_.warning(window_, ToQString("The scan history in " + HistoryPath() +
                                            " cannot be used, so the device's name cannot be kept there."));
        return;
    }
    Job job;
    job.kind = Job::Kind::Label;
    job.path = HistoryPath();
    job.hardware = hardware;
    job.label = label;
    hand(std::move(job));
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
        prompts_.warning(window_, CannotBeCleared());
        return;
    }
    Job job;
    job.kind = Job::Kind::Clear;
    job.path = HistoryPath();
    hand(std::move(job));
}

} // namespace vorlan
