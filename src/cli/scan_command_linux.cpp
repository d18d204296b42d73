#include "cli/scan_command_linux.hpp"

#include "cli/exit_status.hpp"
#include "cli/records.hpp"
#include "hardware_vendors/vendor_files.hpp"
#include "history/history_store.hpp"
#include "history/host_changes.hpp"
#include "platform/data_folder.hpp"
#include "platform/icmp_access.hpp"
#include "platform/neighbour.hpp"
#include "platform/result_endpoint.hpp"
#include "platform/spawn.hpp"
#include "probe/status.hpp"
#include "protocol/result_protocol.hpp"
#include "scanner/program_state.hpp"
#include "scanner/scan_run.hpp"
#include "scanner/worker_file.hpp"

#include <csignal>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace vorlan::cli {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long an interrupted scan waits for the reports of the workers in flight.
constexpr auto InterruptGrace = 1s;
// How long the workers get to end by themselves once every report is in (each
// makes one more pause); those left then are ended.
constexpr auto WorkersEndGrace = 2s;
// The longest wait for an event: the workers are reaped and a start that found
// the system out of processes is tried again this often.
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

// Reaps every ended child (this process is the workers' subreaper, so follow-on
// workers whose starter ended are its children too); false once none is left.
// A worker of `workers` that ended moves its entry into `ended`: every report it
// had to send is in, since it waits for each one's answer.
bool ReapChildren(std::map<pid_t, int32_t>* workers = nullptr, std::set<int32_t>* ended = nullptr) {
    for (;;) {
        const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid > 0) {
            if (workers)
                if (const auto it = workers->find(pid); it != workers->end()) {
                    ended->insert(it->second);
                    workers->erase(it);
                }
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
// (SIGTERM, by process id) until none is.
void EndWorkers(Clock::duration grace) {
    const auto deadline = Clock::now() + grace;
    while (ReapChildren()) {
        if (Clock::now() >= deadline) {
            std::vector<pid_t> left;
            Descendants(::getpid(), left);
            for (pid_t pid : left) ::kill(pid, SIGTERM);
        }
        std::this_thread::sleep_for(5ms);
    }
}

bool Reported(const HostRecord& record) { return !record.texts.ping.empty(); }

// The scan history of the desktop program, shared: the scan is stored when it
// ends, and with the change field the history is read before the first record.
class ScanHistoryUse {
public:
    ScanHistoryUse(const Options& options, const std::vector<std::string>& addresses, Session& session)
        : session_(session), started_(std::time(nullptr)), changeField_(options.changeField) {
        if (options.noHistory) return;
        const DataFolderPlace folder = DataFolder(); // the history's (HistoryFolder)
        if (folder.path.empty()) {
            session_.tell(folder.problem); // told once; nothing is written anywhere
            return;
        }
        if (!ReadKeepHistory(folder.path)) {
            if (changeField_)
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
    // What changed for the entry (ChangeWord), "" when nothing did or nothing is known.
    // A dead address present last time is asked of the neighbour table: still
    // REACHABLE, it is not gone, and the store keeps its last row.
    std::string change(const HostRecord& report, size_t entry) {
        if (pasts_.empty() || !Reported(report)) return {};
        const std::vector<HostRow> rows = RowsOfRecords({report});
        if (rows.empty()) return {};
        const HostRow& row = rows.front();
        bool reachable = false;
        if (row.verdict == HostVerdict::Dead && pasts_[entry].presentLastTime) {
            reachable = stillReachable(row.address);
            (reachable ? stillReachable_ : toldGone_).push_back(row.address);
        }
        return ChangeWord(CompareHost(row, pasts_[entry], started_, reachable));
    }
    void store(const ScanResults& results) {
        if (!store_.isOpen() && !open()) return;
        const FinishedScan scan = FinishedScanOfList(results, started_, std::time(nullptr));
        // As told: an address told gone is stored as gone, whatever its entry says now.
        std::vector<IpAddress> reachable = ReachableNeighbourHosts();
        std::erase_if(reachable,
                      [this](const IpAddress& a) { return std::count(toldGone_.begin(), toldGone_.end(), a) > 0; });
        reachable.insert(reachable.end(), stillReachable_.begin(), stillReachable_.end());
        std::string error;
        if (!scan.rows.empty() && !store_.record(scan, error, false, reachable)) failed(error);
    }

private:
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
    int64_t started_;
    bool changeField_;
    bool keeping_ = false; // the history is on and has not failed
};

} // namespace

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

    const std::string worker = FindWorker(options.workerPath);
    if (worker.empty()) {
        session.tell("no scan worker found: give its file with --worker or $VORLAN_WORKER");
        return ExitStatus::SystemFailure;
    }
    if (::access(worker.c_str(), X_OK) != 0) {
        session.tell("cannot run the scan worker " + worker + ": " + std::strerror(errno));
        return ExitStatus::SystemFailure;
    }
    if (const StartedIcmpFacts facts = StartedProgramIcmpFacts(worker); !StartedProgramCanPing(facts))
        session.tell(WorkerIcmpHint(facts.pingErrno, ProgramFile(), worker));

    int error = 0;
    std::optional<ResultReceiver> receiver = OpenEndpoint(&error);
    if (!receiver) {
        session.tell(std::string("cannot open the endpoint for the workers' reports: ") + std::strerror(error));
        return ExitStatus::SystemFailure;
    }
    // Follow-on workers whose starter has ended come to this process, which so
    // reaps every worker and knows when none is left.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    ScanHistoryUse history(options, addresses, session);
    ScanRun run;
    run.begin(ScanClock::now());
    run.settle();
    const int32_t entries = run.reset(addresses);
    const int threadRate = ProgramState{}.threadRate;
    const ScanResults& results = run.intake().results;

    std::vector<WorkerGroup> inFlight;
    std::map<pid_t, int32_t> workerEntry; // each running worker's entry
    std::set<int32_t> ended;              // entries whose worker has ended
    VendorLookup vendors;                 // the vendor list, read at the first hardware address
    std::set<int32_t> lost;               // entries whose workers all ended without their report
    bool dispatchClosed = false;
    bool stopping = false;
    Clock::time_point stopDeadline{};
    int32_t nextPrint = 0;
    int32_t shownProgress = -1;

    auto print = [&](int32_t entry, bool reported) {
        const ScanRecord& report = results[size_t(entry)].texts;
        const auto& names = run.intake().nameDetails;
        const auto details = names.find(report.ip);
        AddressRecord record = reported ? RecordOfReport(report, details == names.end() ? nullptr : &details->second)
                                        : AddressRecord{report.ip, Verdict::Dead, {}, {}, {}, {}, {}, {}};
        if (!record.hardwareAddress.empty()) record.vendor = vendors.labelOf(record.hardwareAddress);
        const bool reachable = record.verdict != Verdict::Dead;
        ++(reachable ? outcome.reachable : outcome.unreachable);
        if (options.aliveOnly && !reachable) return;
        if (!options.changeField) {
            session.write(AddressLine(record, options.format));
            return;
        }
        const std::string change = reported ? history.change(results[size_t(entry)], size_t(entry)) : std::string();
        if (!options.changesOnly || !change.empty())
            session.write(AddressLineWithChange(record, change, options.format));
    };

    session.write(AddressHeader(options.format, options.changeField));
    while (!session.outputStopped()) {
        if (!stopping && session.interrupted()) {
            stopping = true;
            stopDeadline = Clock::now() + InterruptGrace;
            run.requestStop();
            if (run.dispatching()) run.dispatchStopped();
            dispatchClosed = true;
        }
        // Dispatch up to the bound of workers in flight, one address each, so that
        // silent addresses wait side by side; the on-link addresses up to a round of
        // workers ahead get their resolve datagram first, so that the kernel asks
        // for all of them at once.
        while (!stopping && run.dispatching() && inFlight.size() < size_t(options.parallel)) {
            ResolveOnLink(run.addressesToResolve(ResolveAhead));
            const WorkerGroup group{run.progress().dispatchedCount, 1};
            StartedChild child;
            const std::string line = run.workerCommandLine(group, receiver->handle(), threadRate);
            const int failed = StartProgram({worker, {std::string(protocol::WorkerProgramName), line}}, child);
            if (failed == EAGAIN) break; // out of processes for now: again at the next round
            if (failed) {
                session.tell("cannot start the scan worker " + worker + ": " + std::strerror(failed));
                outcome.systemFailure = true;
                run.workerStartFailed();
                break;
            }
            inFlight.push_back(group);
            if (child.pid > 0) workerEntry[child.pid] = group.first;
            run.entryPassed();
        }
        if (!dispatchClosed && !run.dispatching()) {
            if (!outcome.systemFailure) run.dispatchEnded();
            dispatchClosed = true;
        }

        // A group is done once all its entries are in.
        std::erase_if(inFlight, [&](const WorkerGroup& g) {
            for (int32_t j = g.first; j < g.first + g.count; ++j)
                if (!Reported(results[size_t(j)]) && !lost.count(j)) return false;
            return true;
        });
        // An entry is printed once its worker has ended, so that its names report,
        // which follows the result, is in too.
        const bool childrenLeft = ReapChildren(&workerEntry, &ended);
        const int32_t dispatched = run.progress().dispatchedCount;
        while (nextPrint < dispatched &&
               ((Reported(results[size_t(nextPrint)]) && ended.count(nextPrint)) || lost.count(nextPrint))) {
            print(nextPrint, !lost.count(nextPrint));
            ++nextPrint;
        }
        if (dispatchClosed && inFlight.empty() && workerEntry.empty()) break;
        if (stopping && Clock::now() >= stopDeadline) break;
        const int32_t done = nextPrint;
        if (done != shownProgress) {
            session.progress(std::to_string(done) + " of " + std::to_string(entries) + " addresses");
            shownProgress = done;
        }

        std::vector<pollfd> fds{{session.signalFd(), POLLIN, 0}, {receiver->listenFd(), POLLIN, 0}};
        for (int fd : receiver->connections()) fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), PollMs) < 0 && errno != EINTR) {
            session.tell(std::string("cannot wait for the workers' reports: ") + std::strerror(errno));
            outcome.systemFailure = true;
            break;
        }
        receiver->acceptWaiting();
        for (int fd : receiver->connections()) {
            ReceivedMessage message;
            if (receiver->read(fd, &message) != ResultReceiver::ReadOutcome::Message) continue;
            run.fileReport(message.kind, message.payload, message.byteCount);
            receiver->answer(fd);
        }
        receiver->closeIdle();
        // Every worker has ended: the groups still waiting will never hear.
        if (!childrenLeft && !ReapChildren(&workerEntry, &ended)) {
            for (const WorkerGroup& g : inFlight)
                for (int32_t j = g.first; j < g.first + g.count; ++j)
                    if (!Reported(results[size_t(j)]) && lost.insert(j).second)
                        session.tell("no report came for " + results[size_t(j)].texts.ip);
        }
    }
    session.clearProgress();
    // A quit signal that came while the records waited for their reader.
    if (!stopping && session.interrupted()) {
        stopping = true;
        run.requestStop();
        if (run.dispatching()) run.dispatchStopped();
    }

    // A reader that went away or an output that failed ends the scan at once and
    // stores nothing, since its records are lost.
    if (session.outputClosed() || session.outputFailed()) {
        receiver.reset();
        EndWorkers(Clock::duration::zero());
        if (session.outputClosed()) Session::endAsClosedPipe();
        return ExitStatus::SystemFailure;
    }
    // What came in after a gap, in scan order; entries without a report count as
    // unreachable.
    int32_t missing = 0;
    const int32_t dispatched = run.progress().dispatchedCount;
    for (; nextPrint < dispatched; ++nextPrint) {
        if (Reported(results[size_t(nextPrint)]))
            print(nextPrint, true);
        else
            ++missing, ++outcome.unreachable;
    }
    outcome.unreachable += entries - dispatched;
    if (stopping)
        session.tell("interrupted: " + std::to_string(entries - dispatched + missing) + " of " +
                     std::to_string(entries) + " addresses not scanned");
    history.store(results);
    // The endpoint goes first: a worker still sending then goes on at once.
    receiver.reset();
    EndWorkers(stopping ? Clock::duration::zero() : Clock::duration(WorkersEndGrace));
    if (session.outputClosed()) Session::endAsClosedPipe();
    outcome.systemFailure = outcome.systemFailure || session.outputFailed();
    return ScanExitStatus(outcome);
}

} // namespace vorlan::cli
