// One range scan without its window: the records of the box, the dispatch plan
// walked entry by entry, the intake of the workers' reports, the workers followed
// to their end, the progress the result table is drawn from, the stop with its
// grace ticks, and the finish decision. Plain state and plain values: it reads no
// clock, starts no process and knows no window. Its driver (the scanner window, or
// a program without one) passes the time, its endpoint's handle and the thread
// rate in, starts the workers, feeds their reports in, and pauses between the
// steps as it needs.
//
// A scan, as the driver calls it:
//   begin(now), the driver's repaint pause, settle()
//   the driver checks both addresses (a refusal ends the start here), reset(box)
//   while dispatching(): the worker that workerHere() names, if any, started by the
//     driver with workerCommandLine(...) and followed by a refresh; a pause;
//     entryPassed(); a pause; dispatchStopped() and out once stopRequested()
//   dispatchEnded() after the last entry
//   ReceiveCopyData(..., run) for each result message, whenever it arrives
//   a driver that follows its workers: workerStarted(...) after each start,
//     workerEnded(id) as each is reaped, workersGone() once none is left
//   tick(policy) at each refresh: Draw (scrollRange(), view(...)) or Finish
//     (finish(now)); the policy says which rule finishes the scan
#pragma once

#include "scanner/dispatch_plan.hpp"
#include "scanner/result_table.hpp"
#include "scanner/scan_clock.hpp"
#include "scanner/scan_range.hpp"
#include "scanner/scan_results.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// The rule by which a driver's refresh ticks finish a scan. Under either, every
// tick from the third grace tick after a stop on finishes it.
enum class FinishPolicy {
    // The scanner window's: the second tick that finds the status line reading
    // "OK" (view showed "OK", and nothing has replaced it since).
    SecondOkTick,
    // The first tick that finds the scan complete (complete()).
    WhenComplete,
};

class ScanRun;

// Takes one result message into the run by RouteResultMessage's rule; every
// driver's message handler calls it. A scan report is filed into its entry and
// the outstanding count then is returned, which the driver shows on its status
// line; a names report goes beside its entry (fileReport). A names report, and a
// message for the monitor (its host text goes into `program`) or for nowhere,
// return nothing.
std::optional<int32_t> ReceiveCopyData(uint32_t kind, std::string_view payload, uint32_t byteCount, ResultRoute& route,
                                       ScanRun& run);

class ScanRun {
public:
    // ---- Start.
    // A scan begins at `now`: the last snapshot is emptied (snapshotTaken stays),
    // a stop is withdrawn, the progress and the received, active and dead counts go
    // back to 0. The records and the outstanding count stay until settle and reset;
    // nothing is dispatched until reset.
    void begin(ScanClock::time_point now);
    // After the driver's repaint pause, in which an earlier stop's grace ticks and
    // the user's scrolling may still have run: both start over, and the records go.
    void settle();
    // What the all-nodes echo found (AllNodesEcho::addresses), once it is over:
    // every record filed and to come takes its IPv6 addresses (TypedRecord).
    void takeLink6Addresses(std::vector<Link6Address> seen);
    // The box to scan: one record per address in scan order (its IP text), every
    // one outstanding, the dispatch at entry 0; the driver's status line now reads
    // "Scanning ...", no longer "OK". Returns the number of entries. A box of more
    // than MaxScanAddresses gives no entries (the driver refuses it before, with
    // ScanRangeRefusal).
    int32_t reset(const ScanBox& box);
    // The same for any list of IP texts in scan order (a program that scans
    // ranges other than a box); a list of more than MaxScanAddresses gives no
    // entries.
    int32_t reset(std::vector<std::string> addresses);

    // ---- Dispatch.
    // Whether entries are left to dispatch: from reset until the last entry is
    // passed, a stop is left at, a worker fails to start, or dispatchAbandoned.
    bool dispatching() const { return nextEntry_ < entryCount_; }
    // The worker that starts at the entry the dispatch stands at (WorkerStartingAt),
    // or nothing: the entry went out with an earlier worker.
    std::optional<WorkerGroup> workerHere() const;
    // The worker's one argument (WorkerArgument) with the records' addresses, for
    // the driver's endpoint `handle` and the thread rate in force now.
    std::string workerCommandLine(const WorkerGroup& group, uint32_t handle, int threadRate) const;
    // The IP text of entry j (AddressAt), for a worker in many-address mode.
    std::string entryAddress(int32_t j) const { return AddressAt(intake_.results, j); }
    // The addresses (IP texts) the driver may send one datagram to now, so that the
    // kernel resolves those on the local link before their workers ask: the entries
    // not given yet, up to `ahead` entries past the dispatch. Each entry is given
    // once per scan.
    std::vector<std::string> addressesToResolve(int32_t ahead);
    // The entry is passed (dispatchedCount counts it); the dispatch moves on.
    void entryPassed();
    // Every entry is passed: the scan may now finish, once all are in.
    void dispatchEnded();
    // The dispatch leaves at a stop: the scan covers the entries passed, and only
    // their reports are outstanding.
    void dispatchStopped();
    // The worker of workerHere could not start (the driver told the user): the
    // dispatch ends as at a stop, and the scan finishes once the entries given out
    // before are in. True when none went out: the driver finishes it at once.
    bool workerStartFailed();
    // The start failed midway (the driver caught an exception): nothing more goes
    // out, and the scan waits for Stop.
    void dispatchAbandoned();

    // ---- Workers, for a driver that follows them to their end. The run knows a
    // worker by the driver's id for it (its process id); one the driver was not
    // told of (a follow-on worker) is none of the run's.
    // The worker `id` started for `group`.
    void workerStarted(const WorkerGroup& group, int64_t id);
    // The worker `id` ended: every report it sent is in, since it waits for each
    // one's answer, so its group's entries that reported are settled.
    void workerEnded(int64_t id);
    // No worker is left, follow-on ones included: the entries given out that have
    // not reported never will. They are lost (each once); returns the ones lost
    // now, in scan order, for the driver to tell.
    std::vector<int32_t> workersGone();
    // The entries given out that have neither reported nor been lost: those in
    // flight.
    int32_t awaitedCount();
    // Whether the entry's report is in (its record has a Ping).
    bool entryReported(int32_t entry) const;
    bool entryLost(int32_t entry) const;
    int32_t lostCount() const { return lostCount_; }
    // Nothing more comes for the entry: it is lost, or it reported and its worker
    // ended or its entry-end message came (so the names report that follows its
    // result is in too), or it reported dead, which nothing follows.
    bool entrySettled(int32_t entry) const;
    // The dispatch is over (dispatchEnded, dispatchStopped, workerStartFailed),
    // no entry given out is awaited, and every worker the run was told of has
    // ended.
    bool complete();
    bool dispatchClosed() const { return dispatchClosed_; }

    // ---- Refresh: each tick of the driver's refresh timer, and after each worker
    // that started during the dispatch.
    enum class Tick {
        Draw,   // the driver moves its scroll bar (scrollRange) and draws (view)
        Finish, // the driver finishes the scan (finish)
    };
    // Finish by the driver's policy, or from the third grace tick after a stop
    // on; else Draw. Under SecondOkTick the tick counts as an "OK" tick while the
    // status line reads "OK", and the second such tick finishes.
    Tick tick(FinishPolicy policy);
    // The scroll bar for the entries dispatched so far (ScrollRangeFor).
    ScrollRange scrollRange() const { return ScrollRangeFor(progress_.dispatchedCount); }
    // The table for the scroll bar's value and maximum (DrawTable). When it shows
    // "OK" (every dispatched address reported), the status line reads "OK" from now
    // on, until something else replaces it.
    // `details`: what the Host Name and MAC Address cells show (ShownTexts).
    TableView view(int32_t scrollValue, int32_t scrollMaximum, ShownDetails details = ShownDetails::Report);
    // The driver wrote something else on its status line (its caption, at a stop,
    // the finish, or the pointer over it): ticks stop counting as "OK" ticks until
    // view shows "OK" again.
    void statusLineReplaced() { statusReadsOk_ = false; }
    bool statusReadsOk() const { return statusReadsOk_; }

    // ---- Stop and finish.
    // Stop asked for: the dispatch leaves at its next check (dispatchStopped), and
    // the driver's grace ticks (graceTick) finish the scan at the third.
    void requestStop() { stopRequested_ = true; }
    // One tick of the grace timer; true once the driver stops the timer (from the
    // third tick on).
    bool graceTick();
    // The finish at `now`: the records become the snapshot that the exports and the
    // filters use; neither the table nor the status line shows "OK" any more (the
    // driver puts its caption back). Returns the whole seconds since begin
    // (ElapsedWholeSeconds).
    int64_t finish(ScanClock::time_point now);

    // ---- The table after the scan.
    // The user moved the scroll bar: the view stops following the newest entry.
    // True when the driver should draw at once (the scan has finished).
    bool userScrolled();
    // The filter over the snapshot (ApplyFilter); false, and nothing changes, while
    // there is no snapshot. The driver then sets its scroll bar to scrollRange with
    // the value at its maximum, and draws.
    bool applyFilter(FilterMode mode);
    // The snapshot's entries that `keep` takes (by record), as a filter shows them.
    template <typename Keep>
    bool applyEntries(Keep keep) {
        ScanResults kept;
        for (const HostRecord& record : snapshot_)
            if (keep(record)) kept.push_back(record);
        return ShowEntries(std::move(kept), snapshot_, intake_, progress_);
    }

    // ---- State.
    const ScanIntakeState& intake() const { return intake_; }
    const ScanProgress& progress() const { return progress_; }
    // The number of entries of the box given to reset.
    int32_t entryCount() const { return entryCount_; }
    bool stopRequested() const { return stopRequested_; }
    int16_t stopTicks() const { return stopTicks_; }
    bool finished() const { return progress_.scanFinished; }
    // The last finished scan's records; emptied while the next one runs.
    const ScanResults& snapshot() const { return snapshot_; }
    // What the exports take: the snapshot once any scan has finished (empty while
    // a later one runs), nothing before.
    const ScanResults* exportedSnapshot() const { return snapshotTaken_ ? &snapshot_ : nullptr; }

private:
    friend std::optional<int32_t> ReceiveCopyData(uint32_t, std::string_view, uint32_t, ResultRoute&, ScanRun&);
    // Files one scan report (FileScanReport): nothing unless its kind is 3. A names
    // report (kind 4) or a timing report (kind 5) goes beside its entry
    // (FileNamesReport, FileTimingReport) and returns nothing: no count moves.
    // Returns the outstanding count then, which the driver shows on its status line
    // (so it no longer reads "OK"), or nothing when it was not filed. Reports that
    // come late (after a stop or the finish), again, or for no entry are counted all
    // the same.
    std::optional<int32_t> fileReport(uint32_t kind, std::string_view payload, uint32_t byteCount);
    // What the run knows of each entry beside its record.
    enum EntryMark : uint8_t { WorkerEnded = 1, Lost = 2 };
    bool marked(int32_t entry, EntryMark mark) const;

    ScanIntakeState intake_;
    ScanProgress progress_;
    ScanResults snapshot_;
    bool snapshotTaken_ = false;
    ScanClock::time_point startTime_{};
    int32_t entryCount_ = 0;
    int32_t nextEntry_ = 0;    // the entry the dispatch stands at
    int32_t resolvedUpTo_ = 0; // entries before it went to addressesToResolve
    bool stopRequested_ = false;
    int16_t stopTicks_ = 0;
    bool statusReadsOk_ = false;
    bool dispatchClosed_ = false;            // dispatchEnded or dispatchStopped since begin
    std::vector<uint8_t> entryMarks_;        // EntryMark bits, one per entry
    std::map<int64_t, WorkerGroup> workers_; // the workers told of that have not ended
    std::vector<int32_t> awaited_;           // entries given out, in order, until found in or lost
    int32_t lostCount_ = 0;
};

} // namespace vorlan
