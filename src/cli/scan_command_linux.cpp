#include "cli/scan_command_linux.hpp"

#include "cli/desktop_notices_linux.hpp"
#include "cli/exit_status.hpp"
#include "cli/records.hpp"
#include "hardware_vendors/vendor_files.hpp"
#include "history/history_store.hpp"
#include "history/host_changes.hpp"
#include "host/link6_hosts.hpp"
#include "platform/data_folder.hpp"
#include "platform/icmp_access.hpp"
#include "platform/link6.hpp"
#include "platform/neighbour.hpp"
#include "platform/result_endpoint.hpp"
#include "platform/spawn.hpp"
#include "platform/unique_fd.hpp"
#include "probe/status.hpp"
#include "protocol/result_protocol.hpp"
#include "scanner/scan_options.hpp"
#include "scanner/scan_run.hpp"
#include "scanner/worker_file.hpp"
#include "services/service_list_file.hpp"
#include "services/service_probe.hpp"

#include <csignal>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

namespace vorlan::cli {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long an interrupted scan waits for the reports of the workers in flight; a
// watch's scan is not waited for, since a watch ends within a second.
constexpr auto InterruptGrace = 1s;
constexpr auto WatchInterruptGrace = 200ms;
// How long the workers get to end by themselves once every report is in (each
// makes one more pause); those left then are ended.
constexpr auto WorkersEndGrace = 2s;
// The longest wait for an event: a start that found the system out of processes
// is tried again this often (a worker's end wakes the wait at once).
constexpr int PollMs = 100;
// How far ahead of the dispatch the on-link addresses get their resolve datagram:
// under the kernel's 1,024 neighbour entries (gc_thresh3).
constexpr int32_t ResolveAhead = 256;

// The worker beside the program in the build folder (src/cli/CMakeLists.txt puts
// the program into the folder that holds worker/).
constexpr const char* BuildWorkerFromProgram = "/worker/Quellix306";

// A handle for this process's endpoint, as the windows make theirs: the process id
// in the high bits.
std::optional<ResultReceiver> OpenEndpoint(int* error) {
    for (uint32_t count = 1; count < 1024; ++count) {
        auto receiver = ResultReceiver::open(uint32_t(::getpid()) << 10 | count, error);
        if (receiver || *error != EADDRINUSE) return receiver;
    }
    return std::nullopt;
}

// The end of every child as a descriptor to poll: SIGCHLD is blocked and read
// from a signalfd, so that a wait wakes the moment a worker ends (the workers
// start with an empty signal mask). A SIGCHLD that the starter ignored is set back
// to its default, without which the kernel would reap the workers unseen. Both
// are restored when the scan is over.
class ChildEnds {
public:
    ChildEnds() {
        sigset_t childSignal;
        sigemptyset(&childSignal);
        sigaddset(&childSignal, SIGCHLD);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        ::sigaction(SIGCHLD, &byDefault, &inherited_);
        ::sigprocmask(SIG_BLOCK, &childSignal, &mask_);
        fd_.reset(::signalfd(-1, &childSignal, SFD_NONBLOCK | SFD_CLOEXEC));
    }
    ~ChildEnds() {
        ::sigprocmask(SIG_SETMASK, &mask_, nullptr);
        ::sigaction(SIGCHLD, &inherited_, nullptr);
    }
    ChildEnds(const ChildEnds&) = delete;
    ChildEnds& operator=(const ChildEnds&) = delete;

    // Readable once a child has ended since the last drain(); -1 when there is none.
    int fd() const { return fd_.get(); }
    // Takes the signals in: the children they tell of are reaped after this.
    void drain() {
        signalfd_siginfo infos[16];
        while (fd_ && ::read(fd_.get(), infos, sizeof infos) > 0) continue;
    }
    // Waits up to `timeout` for a child to end, or for a signal; without the
    // descriptor, 5 ms at most.
    void wait(Clock::duration timeout) {
        pollfd end{fd_.get(), POLLIN, 0};
        if (fd_)
            ::poll(&end, 1, int(std::chrono::ceil<std::chrono::milliseconds>(timeout).count()));
        else
            std::this_thread::sleep_for(std::min<Clock::duration>(timeout, 5ms));
        drain();
    }

private:
    UniqueFd fd_;
    sigset_t mask_{};
    struct sigaction inherited_ {};
};

// Reaps every ended child (this process is the workers' subreaper, so follow-on
// workers whose starter ended are its children too); false once none is left.
// Each ended child is told to `run`, which knows the workers it started.
bool ReapChildren(ScanRun* run = nullptr) {
    for (;;) {
        const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid > 0) {
            if (run) run->workerEnded(pid);
            continue;
        }
        return !(pid < 0 && errno == ECHILD);
    }
}

// Every process below `pid`, by the kernel's children lists.
void Descendants(pid_t pid, std::vector<pid_t>& out) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream list(task.path() / "children");
        pid_t child;
        while (list >> child) {
            out.push_back(child);
            Descendants(child, out);
        }
    }
}

// Waits for the workers to end by themselves for `grace`, then ends the ones left
// (SIGTERM, by process id, again every 5 ms) until none is.
void EndWorkers(Clock::duration grace, ChildEnds& ends) {
    const auto deadline = Clock::now() + grace;
    while (ReapChildren()) {
        const auto now = Clock::now();
        if (now >= deadline) {
            std::vector<pid_t> left;
            Descendants(::getpid(), left);
            for (pid_t pid : left) ::kill(pid, SIGTERM);
        }
        ends.wait(now >= deadline ? Clock::duration(5ms) : deadline - now);
    }
}

bool Reported(const HostRecord& record) { return !record.texts.ping.empty(); }

// The scan history of the desktop program, shared: the scan is stored when it
// ends, and with the change field the history is read before the first record.
class ScanHistoryUse {
public:
    // `first`: the program's first scan, which tells that there is no history to
    // use; a watch's later scans do not tell it again. The devices' names are read
    // at each scan.
    ScanHistoryUse(const Options& options, const std::vector<std::string>& addresses, Session& session, bool first)
        : session_(session), started_(std::time(nullptr)), changeField_(options.changeField),
          compare_(options.notify.any()) {
        readLabels();
        if (options.noHistory) return;
        const DataFolderPlace folder = DataFolder(); // the history's (HistoryFolder)
        if (folder.path.empty()) {
            if (first) session_.tell(folder.problem); // told once; nothing is written anywhere
            return;
        }
        if (!ReadKeepHistory(folder.path)) {
            if ((changeField_ || compare_) && first)
                session_.tell("the scan history is turned off (" + folder.path + "/history.conf): no change is known");
            return;
        }
        keeping_ = true;
        // Without the change field the history is opened only when the scan is stored.
        if (!changeField_ || !open()) return;
        std::string error;
        std::vector<IpAddress> numbers;
        for (const std::string& address : addresses)
            numbers.push_back(IpAddress::FromV4Text(address).value_or(IpAddress()));
        if (auto pasts = store_.pastOf(numbers, error))
            pasts_ = std::move(*pasts);
        else
            failed(error);
    }
    // What changed for the entry; no change when nothing did or nothing is known.
    // A dead address present last time is asked of the neighbour table: still
    // REACHABLE, it is not gone, and the store keeps its last row.
    HostChange change(const HostRecord& report, size_t entry) {
        if (pasts_.empty() || !Reported(report)) return {};
        const std::vector<HostRow> rows = RowsOfRecords({report});
        if (rows.empty()) return {};
        const HostRow& row = rows.front();
        bool reachable = false;
        if (row.verdict == HostVerdict::Dead && pasts_[entry].presentLastTime) {
            reachable = stillReachable(row.address);
            (reachable ? stillReachable_ : toldGone_).push_back(row.address);
        }
        return CompareHost(row, pasts_[entry], started_, reachable);
    }
    // The name the user gave the record's device ("" for none), or nothing while
    // no device has a name, which leaves the label field out.
    std::optional<std::string_view> labelFor(const HostRecord& record) const {
        if (labels_.empty()) return std::nullopt;
        const std::optional<HardwareAddress> hardware = KnownHardware(record);
        const auto found = hardware ? labels_.find(*hardware) : labels_.end();
        return found == labels_.end() ? std::string_view() : std::string_view(found->second);
    }
    bool named() const { return !labels_.empty(); }
    std::string labelOf(const HardwareAddress& hardware) const {
        const auto found = labels_.find(hardware);
        return found == labels_.end() ? std::string() : found->second;
    }

    int64_t started() const { return started_; }

    // Stores the scan; with --notify, compared in the same transaction, its changes.
    std::vector<HostChange> store(const ScanResults& results) {
        if (!store_.isOpen() && !open()) return {};
        const FinishedScan scan = FinishedScanOfList(results, started_, std::time(nullptr));
        if (scan.rows.empty()) return {};
        // As told: an address told gone is stored as gone, whatever its entry says now.
        std::vector<IpAddress> reachable = ReachableNeighbourHosts();
        std::erase_if(reachable,
                      [this](const IpAddress& a) { return std::count(toldGone_.begin(), toldGone_.end(), a) > 0; });
        reachable.insert(reachable.end(), stillReachable_.begin(), stillReachable_.end());
        std::string error;
        auto changes = store_.record(scan, error, compare_, reachable);
        if (!changes) failed(error);
        return changes ? std::move(*changes) : std::vector<HostChange>{};
    }

private:
    // The names of devices, read once, where the history's file is there (with
    // --no-history or the setting off too: they are no scans, and the file is
    // neither made nor changed for them).
    void readLabels() {
        const std::string path = HistoryPath();
        std::string error;
        labels_ = LabelsIn(path, error);
        if (!error.empty())
            session_.tell("the device names in " + path + " cannot be read: " + error + "; records go without them");
    }

    // Whether the neighbour table says REACHABLE for the address: one dump serves
    // the records printed together (a tenth of a second), not one dump a record.
    bool stillReachable(const IpAddress& address) {
        const auto now = std::chrono::steady_clock::now();
        if (!reachableRead_ || now - *reachableRead_ > std::chrono::milliseconds(100)) {
            reachableNow_ = ReachableNeighbourHosts();
            reachableRead_ = now;
        }
        return std::find(reachableNow_.begin(), reachableNow_.end(), address) != reachableNow_.end();
    }

    bool open() {
        if (!keeping_) return false;
        std::string error;
        if (store_.open(HistoryPath(), error)) return true;
        failed(error);
        return false;
    }
    void failed(const std::string& reason) {
        keeping_ = false; // told once
        store_.close();
        pasts_.clear();
        session_.tell("the scan history in " + HistoryPath() + " cannot be used: " + reason +
                      "; the scan goes on without it, and the file is left as it is");
    }

    Session& session_;
    HistoryStore store_;
    std::vector<AddressPast> pasts_;
    std::vector<IpAddress> reachableNow_; // the last dump of REACHABLE addresses, and when
    std::optional<std::chrono::steady_clock::time_point> reachableRead_;
    std::vector<IpAddress> stillReachable_, toldGone_; // dead addresses present last time, as their change was told
    std::map<HardwareAddress, std::string> labels_;    // the devices' names
    int64_t started_;
    bool changeField_;
    bool compare_;         // the stored scan is compared, for its notices
    bool keeping_ = false; // the history is on and has not failed
};

// The scan once the worker and the endpoint are there: the run, the workers it
// starts, and its records printed in scan order, up to the exit status.
class ScanDriver {
public:
    ScanDriver(const Options& options, const std::vector<std::string>& addresses, std::string worker,
               ResultReceiver receiver, ScanOutcome& outcome, Session& session, bool header, DesktopNotices& notices)
        : options_(options), session_(session), outcome_(outcome), worker_(std::move(worker)),
          receiver_(std::move(receiver)), history_(options, addresses, session, header), notices_(notices),
          header_(header) {
        route_.messageMode = MessageMode::Scan;
        run_.begin(ScanClock::now());
        run_.settle();
        entries_ = run_.reset(addresses);
        startLink6(addresses);
    }

    // Until the scan is complete, an interrupted one's grace is over, the output
    // stops or the wait fails.
    void run() {
        if (header_)
            session_.write(AddressHeader(options_.format, options_.changeField, history_.named(), options_.services));
        while (!session_.outputStopped()) {
            takeInterrupt();
            dispatch();
            // An entry is printed once it has settled, so that its names report,
            // which follows the result, is in too.
            const bool childrenLeft = ReapChildren(&run_);
            takeLink6();
            printSettled();
            if (probe_) printProbed();
            if (run_.tick(FinishPolicy::WhenComplete) == ScanRun::Tick::Finish) break;
            if (run_.stopRequested() && Clock::now() >= stopDeadline_) break;
            showProgress();
            if (!receiveReports()) break;
            // Every worker has ended: the entries still waiting will never hear.
            if (!childrenLeft && !ReapChildren(&run_))
                for (int32_t entry : run_.workersGone())
                    session_.tell("no report came for " + run_.intake().results[size_t(entry)].texts.ip);
        }
        session_.clearProgress();
        // A quit signal that came while the records waited for their reader.
        takeInterrupt();
    }

    // The records still due, the history and the workers' end; the exit status.
    int end() {
        // A reader that went away or an output that failed ends the scan at once and
        // stores nothing, since its records are lost.
        if (session_.outputClosed() || session_.outputFailed()) {
            receiver_.reset();
            EndWorkers(Clock::duration::zero(), childEnds_);
            if (session_.outputClosed()) Session::endAsClosedPipe();
            return ExitStatus::SystemFailure;
        }
        if (!run_.stopRequested()) awaitLink6();
        const int32_t notScanned = printTheRest();
        // A watch ends by a quit signal: its last scan is not told as cut short.
        if (run_.stopRequested() && !options_.watchSeconds)
            session_.tell("interrupted: " + std::to_string(notScanned) + " of " + std::to_string(entries_) +
                          " addresses not scanned");
        NoticeChanges(
            history_.store(run_.intake().results), options_.notify,
            [this](const HardwareAddress& hardware) { return history_.labelOf(hardware); },
            [this](const HardwareAddress& hardware) { return vendors_.labelOf(hardware.text()); }, notices_);
        if (options_.services) finishServices();
        if (!run_.stopRequested()) printLink6Hosts();
        // The endpoint goes first: a worker still sending then goes on at once.
        receiver_.reset();
        EndWorkers(run_.stopRequested() ? Clock::duration::zero() : Clock::duration(WorkersEndGrace), childEnds_);
        if (session_.outputClosed()) Session::endAsClosedPipe();
        outcome_.systemFailure = outcome_.systemFailure || session_.outputFailed();
        return ScanExitStatus(outcome_);
    }

    // After end(): the scan as a watch hands it on.
    WatchedScan watched() {
        WatchedScan scan{history_.started(),
                         int64_t(std::time(nullptr)),
                         std::chrono::duration<double>(Clock::now() - began_).count(),
                         outcome_.systemFailure || run_.stopRequested(),
                         {},
                         changes_};
        for (const HostRecord& record : run_.intake().results)
            if (Reported(record)) {
                const std::optional<HardwareAddress> hardware = KnownHardware(record);
                scan.hosts.push_back({record, hardware ? vendors_.labelOf(hardware->text()) : std::string(),
                                      hardware ? history_.labelOf(*hardware) : std::string()});
            }
        return scan;
    }

private:
    // A quit signal stops the dispatch; the workers in flight get the grace.
    void takeInterrupt() {
        if (run_.stopRequested() || !session_.interrupted()) return;
        stopDeadline_ = Clock::now() + (options_.watchSeconds ? WatchInterruptGrace : InterruptGrace);
        run_.requestStop();
        if (run_.dispatching()) run_.dispatchStopped();
    }

    // Dispatch up to the bound of addresses in flight, a group of them to each
    // worker, which probes them side by side, so that silent addresses wait side by
    // side; a group goes out once there is room for a whole one (or for all that
    // are left), so that a process is not started for every address that settles.
    // The on-link addresses up to a round ahead get their resolve datagram first,
    // so that the kernel asks for all of them at once.
    void dispatch() {
        const int32_t groupSize = std::min<int32_t>(options_.parallel, int32_t(protocol::MaxManyAddresses));
        while (!run_.stopRequested() && run_.dispatching()) {
            const int32_t first = run_.progress().dispatchedCount;
            const int32_t room = options_.parallel - run_.awaitedCount();
            const int32_t size = std::min({room, groupSize, entries_ - first});
            if (size <= 0 || size < std::min(groupSize, entries_ - first)) break;
            ResolveOnLink(run_.addressesToResolve(ResolveAhead));
            const WorkerGroup group{first, size};
            StartedChild child;
            const int failed = StartProgram({worker_, manyArguments(group)}, child);
            if (failed == EAGAIN) break; // out of processes for now: again at the next round
            if (failed) {
                session_.tell("cannot start the scan worker " + worker_ + ": " + std::strerror(failed));
                outcome_.systemFailure = true;
                run_.workerStartFailed();
                break;
            }
            if (child.pid > 0) run_.workerStarted(group, child.pid);
            for (int32_t j = 0; j < size; ++j) run_.entryPassed();
        }
        if (!run_.dispatching() && !run_.dispatchClosed()) run_.dispatchEnded();
    }

    // The worker's argv in many-address mode: each entry's index and address.
    std::vector<std::string> manyArguments(const WorkerGroup& group) const {
        std::vector<std::string> argv{std::string(protocol::WorkerProgramName), std::string(protocol::ManyMark),
                                      std::to_string(receiver_->handle())};
        for (int32_t j = group.first; j < group.first + group.count; ++j) {
            argv.push_back(std::to_string(j));
            argv.push_back(run_.entryAddress(j));
        }
        return argv;
    }

    // The all-nodes echo on the interfaces of the on-link addresses, once for the
    // scan, while the workers go on; without an ICMPv6 socket the scan goes on
    // without IPv6, told once.
    void startLink6(const std::vector<std::string>& addresses) {
        std::vector<IpAddress> numbers;
        for (const std::string& address : addresses)
            if (const auto number = IpAddress::FromV4Text(address)) numbers.push_back(*number);
        const std::vector<int> interfaces = OnLinkInterfaces(numbers);
        if (!link6_.start(interfaces)) session_.tell(link6_.problem());
        wholeLinks_ = WhollyScannedInterfaces(interfaces, std::move(numbers));
    }

    // The replies that came; once the echo's wait is over, what it found.
    void takeLink6() {
        if (link6Seen_) return;
        link6_.takeReplies();
        if (link6_.finished()) link6Seen_ = link6_.addresses();
    }

    // Waits for the all-nodes echo's end (at most its reply window), or a quit signal.
    void awaitLink6() {
        for (takeLink6(); !link6Seen_ && !session_.interrupted(); takeLink6()) {
            std::vector<pollfd> fds{{session_.signalFd(), POLLIN, 0}};
            for (int fd : link6_.descriptors()) fds.push_back({fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), link6WaitMs());
        }
        takeInterrupt();
    }

    // How long a wait may last before the all-nodes echo's wait ends.
    int link6WaitMs() const {
        if (link6Seen_) return PollMs;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(link6_.endsAt() - Clock::now()).count();
        return int(std::clamp<int64_t>(left, 0, PollMs));
    }

    // The hosts that only IPv6 knows on a link whose IPv4 subnet was scanned whole:
    // neither a record's hardware address nor an IPv4 neighbour entry's. Each has
    // no entry to be compared with.
    void printLink6Hosts() {
        if (!link6Seen_ || options_.changesOnly) return;
        for (const Link6Host& host : Ipv6OnlyHosts(*link6Seen_, wholeLinks_, printedHardware_)) {
            const HostRecord record = Link6HostRecord(host);
            const std::string vendor = record.hardware ? vendors_.labelOf(record.hardware->text()) : std::string();
            const std::optional<std::string_view> label = history_.labelFor(record);
            const Field unprobed = ServicesField(nullptr); // the probe is IPv4's
            write({record, vendor, options_.changeField ? std::optional<std::string>("") : std::nullopt,
                   label ? std::optional<std::string>(*label) : std::nullopt, std::nullopt},
                  options_.services ? &unprobed : nullptr);
        }
    }

    // The records whose entries are settled, in scan order, up to the first that
    // is not; none before the all-nodes echo is over, whose addresses they show.
    void printSettled() {
        if (!link6Seen_) return;
        const int32_t dispatched = run_.progress().dispatchedCount;
        for (; nextPrint_ < dispatched && run_.entrySettled(nextPrint_); ++nextPrint_)
            print(nextPrint_, !run_.entryLost(nextPrint_));
    }

    void showProgress() {
        if (nextPrint_ == shownProgress_) return;
        session_.progress(std::to_string(nextPrint_) + " of " + std::to_string(entries_) + " addresses");
        shownProgress_ = nextPrint_;
    }

    // Waits for a report, a worker's end, a signal or the next round, and takes in
    // every report that came; false when the wait failed.
    bool receiveReports() {
        std::vector<pollfd> fds{
            {session_.signalFd(), POLLIN, 0}, {childEnds_.fd(), POLLIN, 0}, {receiver_->listenFd(), POLLIN, 0}};
        for (int fd : receiver_->connections()) fds.push_back({fd, POLLIN, 0});
        if (!link6Seen_)
            for (int fd : link6_.descriptors()) fds.push_back({fd, POLLIN, 0});
        // The services probe's connections, last.
        const size_t probeFirst = fds.size();
        int waitMs = link6WaitMs();
        if (probe_) {
            probe_->pollSet(fds);
            if (const int probeWait = probe_->waitMs(); probeWait >= 0) waitMs = std::min(waitMs, probeWait);
        }
        if (::poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR) {
            session_.tell(std::string("cannot wait for the workers' reports: ") + std::strerror(errno));
            outcome_.systemFailure = true;
            return false;
        }
        if (probe_) probe_->step(fds.data() + probeFirst);
        childEnds_.drain(); // the next round reaps the workers that ended
        receiver_->acceptWaiting();
        for (int fd : receiver_->connections()) {
            ReceivedMessage message;
            if (receiver_->read(fd, &message) != ResultReceiver::ReadOutcome::Message) continue;
            ReceiveCopyData(message.kind, message.payload, message.byteCount, route_, run_);
            receiver_->answer(fd);
        }
        receiver_->closeIdle();
        return true;
    }

    // What came in after a gap, in scan order; entries without a report count as
    // unreachable. Returns the number of addresses not scanned.
    int32_t printTheRest() {
        int32_t missing = 0;
        const int32_t dispatched = run_.progress().dispatchedCount;
        for (; nextPrint_ < dispatched; ++nextPrint_) {
            if (run_.entryReported(nextPrint_))
                print(nextPrint_, true);
            else
                ++missing, ++outcome_.unreachable;
        }
        outcome_.unreachable += entries_ - dispatched;
        return entries_ - dispatched + missing;
    }

    // One entry's record, as reported or, unreported, as dead.
    void print(int32_t entry, bool reported) {
        const HostRecord& filed = run_.intake().results[size_t(entry)];
        HostRecord record = reported ? filed : HostRecordOf(ScanRecord{filed.texts.ip, {}, {}, {}, {}, {}});
        const std::optional<HardwareAddress> hardware = KnownHardware(record);
        if (hardware) {
            printedHardware_.push_back(*hardware);
            if (link6Seen_) record.ipv6 = Ipv6AddressesOf(*link6Seen_, *hardware);
        }
        const bool reachable = HostAnswered(record);
        ++(reachable ? outcome_.reachable : outcome_.unreachable);
        if (options_.aliveOnly && !reachable) return;
        std::optional<std::string> change;
        if (options_.changeField) {
            const HostChange found = reported ? history_.change(filed, size_t(entry)) : HostChange{};
            if (found.isChange()) changes_.push_back(found);
            if (options_.changesOnly && !found.isChange()) return;
            change = ChangeWord(found);
        }
        // The vendor list is loaded at the first record that prints a hardware
        // address, so a watch that prints only changes may never need it.
        const std::string vendor = hardware ? vendors_.labelOf(hardware->text()) : std::string();
        const std::optional<std::string_view> named = history_.labelFor(record);
        const std::optional<std::string> label = named ? std::optional<std::string>(*named) : std::nullopt;
        emit({record, vendor, change, label, std::nullopt});
    }

    // A record to print. With --services it waits for its services: each address
    // that is there is probed from the moment its record is settled, while the
    // scan goes on, and the records are printed in scan order as each is done.
    struct Printed {
        HostRecord record;
        std::string vendor;
        std::optional<std::string> change;
        std::optional<std::string> label; // the device's name, when the label field is there
        std::optional<size_t> probed;     // the host's index in the probe
    };
    void emit(Printed printed) {
        if (!options_.services) return write(printed, nullptr);
        if (HostAnswered(printed.record) && !run_.stopRequested()) {
            if (!probe_) probe_.emplace(servicePorts());
            printed.probed = probe_->add(printed.record.texts.ip);
        }
        waiting_.push_back(std::move(printed));
        printProbed();
    }
    void write(const Printed& printed, const Field* services) {
        const std::optional<std::string_view> label =
            printed.label ? std::optional<std::string_view>(*printed.label) : std::nullopt;
        session_.write(printed.change ? AddressLineWithChange(printed.record, printed.vendor, *printed.change,
                                                              options_.format, label, services)
                                      : AddressLine(printed.record, printed.vendor, options_.format, label, services));
    }

    // The waiting records, in order, up to the first whose probe goes on.
    void printProbed() {
        while (!waiting_.empty()) {
            const Printed& next = waiting_.front();
            if (next.probed && !probe_->done(*next.probed)) return;
            std::optional<HostServices> found;
            if (next.probed) found = probe_->result(*next.probed);
            if (found && found->unfinished > 0)
                session_.tell(found->address + ": " + std::to_string(found->unfinished) +
                              " ports not settled within the budget of the address");
            const Field services = ServicesField(found ? &found->open : nullptr);
            write(next, &services);
            waiting_.pop_front();
        }
    }

    // After the scan: the probes still going on, until each is done or a quit
    // signal ends them with what they found.
    void finishServices() {
        if (probe_ && run_.stopRequested()) probe_->stop();
        std::vector<pollfd> fds;
        while (probe_ && probe_->busy() && !session_.outputStopped()) {
            session_.progress("services of " + std::to_string(waiting_.size()) + " addresses");
            fds.assign({{session_.signalFd(), POLLIN, 0}});
            probe_->pollSet(fds);
            if (::poll(fds.data(), fds.size(), probe_->waitMs()) < 0 && errno != EINTR) break;
            if (fds[0].revents) break;
            probe_->step(fds.data() + 1);
        }
        session_.clearProgress();
        if (probe_) probe_->stop();
        printProbed();
    }

    // The ports of --services=PORTS, named by the user's list, or the user's list;
    // its problems told.
    std::vector<ServicePort> servicePorts() {
        ServiceListFile list = LoadServiceList();
        for (const std::string& problem : list.problems) session_.tell(problem);
        if (options_.servicesPorts.empty()) return std::move(list.ports);
        return ParsePortsOption(options_.servicesPorts, list.ports).ports;
    }

    const Options& options_;
    Session& session_;
    ScanOutcome& outcome_;
    const std::string worker_;
    ChildEnds childEnds_;                    // before the first worker starts
    std::optional<ResultReceiver> receiver_; // reset before the workers are ended
    ScanHistoryUse history_;
    DesktopNotices& notices_; // --notify's: the program's, so that a watch connects and fails once
    ScanRun run_;
    ResultRoute route_; // the messages are a scan's
    int32_t entries_ = 0;
    VendorLookup vendors_; // the vendor list, read at the first hardware address
    const bool header_;    // the header row goes first
    const Clock::time_point began_ = Clock::now();
    std::vector<HostChange> changes_; // as printed
    AllNodesEcho link6_;
    std::optional<std::vector<Link6Address>> link6Seen_; // once the all-nodes echo is over
    std::vector<HardwareAddress> printedHardware_;       // of the records printed
    std::vector<int> wholeLinks_;                        // the interfaces whose IPv4 subnet is scanned whole
    Clock::time_point stopDeadline_{};
    int32_t nextPrint_ = 0; // the next record to print, in scan order
    int32_t shownProgress_ = -1;
    std::optional<ServiceProbe> probe_; // with --services, made at the first address that is there
    std::deque<Printed> waiting_;       // with --services, the records printed next, in order
};

} // namespace

std::string RunnableWorker(const Options& options, Session& session) {
    const std::string worker = FindWorker(options.workerPath);
    if (worker.empty()) {
        session.tell("no scan worker found: give its file with --worker or $VORLAN_WORKER");
        return {};
    }
    if (::access(worker.c_str(), X_OK) != 0) {
        session.tell("cannot run the scan worker " + worker + ": " + std::strerror(errno));
        return {};
    }
    if (const StartedIcmpFacts facts = StartedProgramIcmpFacts(worker); !StartedProgramCanPing(facts))
        session.tell(WorkerIcmpHint(facts.pingErrno, ProgramFile(), worker));
    return worker;
}

std::string FindWorker(const std::string& option) {
    if (!option.empty()) return option;
    if (const char* env = std::getenv("VORLAN_WORKER"); env && *env) return env;
    const std::string folder = ProgramFolder();
    if (folder.empty()) return {};
    const std::string installed = InstalledWorkerDirectory(folder);
    if (!installed.empty() && WorkerFileRunnable(WorkerPathIn(installed))) return WorkerPathIn(installed);
    const std::string built = folder + BuildWorkerFromProgram;
    return WorkerFileRunnable(built) ? built : std::string();
}

int RunScan(const Options& options, const std::vector<std::string>& addresses, bool namesNotFound, Session& session) {
    ScanOutcome outcome;
    outcome.nameNotFound = namesNotFound;
    if (addresses.empty()) return ScanExitStatus(outcome);
    const std::string worker = RunnableWorker(options, session);
    if (worker.empty()) return ExitStatus::SystemFailure;

    BecomeWorkersReaper();
    DesktopNotices notices(session);
    return ScanOnce(options, addresses, worker, true, outcome, session, notices, nullptr);
}

void BecomeWorkersReaper() {
    // Follow-on workers whose starter has ended come to this process, which so
    // reaps every worker and knows when none is left.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

int ScanOnce(const Options& options, const std::vector<std::string>& addresses, const std::string& worker, bool header,
             ScanOutcome& outcome, Session& session, DesktopNotices& notices, WatchedScan* watched) {
    int error = 0;
    std::optional<ResultReceiver> receiver = OpenEndpoint(&error);
    if (!receiver) {
        session.tell(std::string("cannot open the endpoint for the workers' reports: ") + std::strerror(error));
        outcome.systemFailure = true;
        if (watched) watched->failed = true;
        return ExitStatus::SystemFailure;
    }
    ScanDriver scan(options, addresses, worker, std::move(*receiver), outcome, session, header, notices);
    scan.run();
    const int status = scan.end();
    if (watched) *watched = scan.watched();
    return status;
}

} // namespace vorlan::cli
