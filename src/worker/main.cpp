// Quellix306, the scan worker: pings up to three addresses, looks up the name and
// hardware address of each one that answers, and reports every address with one
// result message to the window whose handle is field 1. docs/worker-protocol.md
// gives the command line and the messages.
//
// An echo reply that comes after its echo's wait, while the second echo to the
// address waits, answers with its own round-trip time.
//
// An address on the local link (its route has no gateway) is also judged by the
// kernel's neighbour table: a host that answered ARP after the probe began but no
// echo request is present without an echo reply, and an address whose ARP request
// went unanswered for the worker's whole wait (counted from the window's probe
// when it sent one ahead) is dead without waiting for the echoes' timeouts.
//
// A host on the local link that reverse DNS does not name is asked itself, within
// the same second: mDNS (legacy unicast to its port 5353) and LLMNR. What they find
// goes into a names report of its own after the result message, which stays as it
// would be without them. The hardware address of the neighbour entry that the probe
// confirmed goes into a link report, for every host on the link that answered or is
// present, named or not.
//
// Process hygiene: the worker never waits for a child. SIGCHLD is ignored, so a
// follow-on worker that ends while its starter still runs is reaped by the kernel
// at once; one that outlives its starter is re-parented to the nearest subreaper
// (or init), which reaps it. Either way no zombie stays behind.
#include "platform/echo.hpp"
#include "platform/host_lookup.hpp"
#include "platform/local_names.hpp"
#include "platform/neighbour.hpp"
#include "platform/result_endpoint.hpp"
#include "platform/spawn.hpp"
#include "probe/address.hpp"
#include "protocol/result_protocol.hpp"
#include "text/fields.hpp"
#include "worker/command_line.hpp"
#include "worker/presence.hpp"

#include <arpa/inet.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <sched.h>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace vorlan;
namespace p = vorlan::protocol;

constexpr int EchoTimeoutMs = 1000;
// The longest wait for a host name, in scan and name-only mode alike: a resolver that
// never answers costs this, not its timeout for every attempt.
constexpr int NameBudgetMs = 1000;
constexpr std::string_view NoReply = "---";

// A yield gives up the rest of the time slice, so the scanner and the workers
// already running get the processor first.
void Yield(uint64_t times) {
    for (uint64_t i = 0; i < times; ++i) sched_yield();
}

// Ends the worker silently: no report, no message, exit code 0.
[[noreturn]] void EndSilently() { std::_Exit(0); }

// What the worker keeps from one slot to the next, for as long as it runs (made
// once the slots are read: the name-only mode sends no echo).
struct WorkerRun {
    EchoEngine engine{EchoTimeoutMs};
    // One record for every echo, never cleared; its data is never read, so it is left
    // unwritten (a worker of many addresses holds one for each).
    std::unique_ptr<EchoReply> reply{new EchoReply};
    int ttl = 0;             // TTL of the last reply
    int64_t roundTripUs = 0; // and its round trip in µs
    bool handedOff = false;  // the rest of the group went to a follow-on worker
};

std::string PingAddress(WorkerRun& run, std::string_view address, const EchoWatch* watch = nullptr) {
    static const std::string payload(32, 'A');
    std::string trimmed = TrimBlanks(address);
    if (run.engine.sendEcho(trimmed, payload, *run.reply, watch) != 0) return std::string(NoReply);
    run.ttl = run.reply->ttl;
    run.roundTripUs = run.reply->roundTripUs;
    return std::to_string(run.reply->roundTripTime);
}

// The local-link evidence for one address: the neighbour entry, read again when
// it may have changed, and a UDP datagram to a closed port, which a host that
// drops only echo requests answers with ICMP port unreachable.
class LinkWatch {
public:
    using Clock = std::chrono::steady_clock;

    LinkWatch(uint32_t address, int device) : table_(address, device), probed_(Clock::now()) { port_.start(address); }

    // Called once, when the host first shows itself.
    std::function<void()> onPresent;

    // Reads what is due; the verdict so far.
    worker::LinkVerdict look() {
        if (verdict_ == worker::LinkVerdict::Undecided) verdict_ = read();
        if (verdict_ == worker::LinkVerdict::Present && onPresent) std::exchange(onPresent, nullptr)();
        return verdict_;
    }

private:
    static worker::NeighbourSighting SightingOf(const NeighbourEntry& entry) {
        return {true,
                NeighbourResolved(entry),
                NeighbourUnanswered(entry),
                entry.hasCacheInfo,
                entry.confirmedAgoMs,
                entry.updatedAgoMs};
    }
    uint32_t sinceProbeMs() const {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - probed_).count());
    }

    worker::LinkVerdict read() {
        if (port_.refused()) return worker::LinkVerdict::Present;
        const auto now = Clock::now();
        if (now < nextRead_) return worker::LinkVerdict::Undecided;
        const uint32_t since = sinceProbeMs();
        worker::NeighbourSighting sighting;
        if (const std::optional<NeighbourEntry> entry = table_.read()) {
            sighting = SightingOf(*entry);
            if (entry->linkAddress) hardware_ = entry->linkAddress->text();
        }
        nextRead_ = now + std::chrono::milliseconds(worker::NextSightingMs(sighting, since));
        return worker::JudgeSighting(sighting, since);
    }

public:
    // Waits up to `ms` for a verdict, when no echo can be sent.
    worker::LinkVerdict waitFor(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (look() == worker::LinkVerdict::Undecided) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) break;
            pollfd pfd{port_.descriptor(), POLLIN | POLLERR, 0};
            ::poll(&pfd, pfd.fd >= 0 ? 1 : 0, int(std::min<long>(left, 50)));
        }
        return verdict_;
    }
    // Until the table is due to be read again; long once the verdict is in.
    int msUntilDue() const {
        if (verdict_ != worker::LinkVerdict::Undecided) return EchoTimeoutMs;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextRead_ - Clock::now()).count();
        return int(std::clamp<long>(left, 0, EchoTimeoutMs));
    }
    // The datagram's socket, whose answer decides at once, while it can still decide.
    int wakeDescriptor() const { return verdict_ == worker::LinkVerdict::Undecided ? port_.descriptor() : -1; }
    // The echo's wait may end: nobody holds the address. A host that showed itself
    // still gets the echo's whole wait, so that a slow reply counts as one.
    bool nobodyThere() { return look() == worker::LinkVerdict::Absent; }
    // The hardware address the host's ARP answer gave; read now when the datagram's
    // answer decided before the table was read.
    const std::string& hardware() {
        if (hardware_.empty())
            if (const std::optional<NeighbourEntry> entry = table_.read(); entry && entry->linkAddress)
                hardware_ = entry->linkAddress->text();
        return hardware_;
    }

    // The hardware address of the entry as it stands now, when this probe confirmed
    // it (HardwareConfirmed): `echoAnswered` an echo reply came through it. Empty for
    // an entry that shows only an old address, or none.
    std::string confirmedHardware(bool echoAnswered) {
        const std::optional<NeighbourEntry> entry = table_.read();
        // The same read serves hardware(), for a host the datagram's answer decided.
        if (hardware_.empty() && entry && entry->linkAddress) hardware_ = entry->linkAddress->text();
        if (!entry || !entry->linkAddress || entry->linkAddress->bits() == 0) return {}; // all zero: none
        if (!worker::HardwareConfirmed(SightingOf(*entry), sinceProbeMs(), echoAnswered || port_.refused())) return {};
        return entry->linkAddress->text();
    }

private:
    NeighbourQuery table_; // the address's own entry, asked for alone
    Clock::time_point probed_;
    Clock::time_point nextRead_{};
    PortProbe port_;
    worker::LinkVerdict verdict_ = worker::LinkVerdict::Undecided;
    std::string hardware_;
};

// An address on the local link, as the echo engine reads it, and its route's device.
struct OnLink {
    uint32_t address;
    int device;
};

std::optional<OnLink> OnLinkAddress(std::string_view address) {
    const std::string trimmed = TrimBlanks(address);
    if (trimmed.find('\0') != std::string::npos) return std::nullopt;
    const in_addr_t target = ::inet_addr(trimmed.c_str());
    if (target == INADDR_NONE || target == INADDR_ANY) return std::nullopt;
    const std::optional<int> device = OnLinkDevice(target);
    if (!device) return std::nullopt;
    return OnLink{target, *device};
}

// At most two echo waits, as for any address; the watch ends a wait once the
// table shows nobody there. A host that answered ARP or the datagram but no echo
// within the first wait is present without the second one. Without an ICMP socket
// the table alone decides, within the same two waits.
std::string PingOnLink(WorkerRun& run, std::string_view address, LinkWatch& watch) {
    const EchoWatch echoWatch{.giveUp = [&watch] { return watch.nobodyThere(); },
                              .takesLateReply = true,
                              .nextAskMs = [&watch] { return watch.msUntilDue(); },
                              .wakeFd = [&watch] { return watch.wakeDescriptor(); }};
    std::string roundTrip = PingAddress(run, address, &echoWatch);
    if (roundTrip != NoReply) return roundTrip;
    if (run.engine.lastSocketKind() == IcmpSocketKind::None) {
        watch.waitFor(2 * EchoTimeoutMs);
        return std::string(NoReply);
    }
    if (watch.look() != worker::LinkVerdict::Undecided) return std::string(NoReply);
    return PingAddress(run, address, &echoWatch);
}

void SendReport(const std::string& handleField, std::string text, uint32_t kind = p::ResultKind) {
    auto handle = worker::ParseHandle(handleField);
    if (!handle) EndSilently();
    // A worker reports to one endpoint: its folder is checked at the first report.
    static const std::string endpoint = EndpointPath(*handle);
    text = worker::CutReport(std::move(text));
    text.push_back('\0'); // the byte count includes the terminating NUL
    (void)SendResultMessageAt(endpoint, kind, text);
}

struct FoundNames {
    std::string hostName; // reverse DNS
    LocalNames local;     // the host's own responders, asked when reverse DNS found none
};

using Clock = std::chrono::steady_clock;

// The host's own names for an address on the local link that reverse DNS gave no
// name (`hostName` empty), in what is left of the budget counted from `start`.
LocalNames LocalNamesAfter(const std::string& hostName, std::optional<uint32_t> onLink, Clock::time_point start) {
#ifndef VORLAN_WORKER_NO_LOCAL_NAMES
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (hostName.empty() && onLink && spent < NameBudgetMs) return LookUpLocalNames(*onLink, int(NameBudgetMs - spent));
#else
    (void)hostName;
    (void)onLink;
    (void)start;
#endif
    return {};
}

// The name look-ups of one address, within NameBudgetMs in all: reverse DNS, then,
// for an address on the local link, mDNS and LLMNR in what is left of the budget.
// Each ends as soon as its answer is in.
FoundNames LookUpNames(const std::string& address, std::optional<uint32_t> onLink) {
    const auto start = Clock::now();
    FoundNames found{ReverseLookup(address, NameBudgetMs), {}};
    found.local = LocalNamesAfter(found.hostName, onLink, start);
    return found;
}

// The same look-ups on a helper thread of their own, while the echo's verdict
// waits. The thread makes the reverse look-up itself; the caller waits for it
// NameBudgetMs at most and leaves one still running to finish on its own (the
// thread is detached and dies with the process). The host's own names that follow
// it end within the same budget by themselves.
class NameThread {
public:
    // False when no thread can be had (a process limit).
    bool start(const std::string& address, std::optional<uint32_t> onLink) {
        start_ = Clock::now();
        std::promise<void> reverseDone;
        std::promise<FoundNames> found;
        reverse_ = reverseDone.get_future();
        found_ = found.get_future();
        try {
            std::thread([address, onLink, start = start_, reverseDone = std::move(reverseDone),
                         found = std::move(found)]() mutable {
                FoundNames names{ReverseLookupHere(address), {}};
                // A name that came after the budget counts as none, as where the caller waits.
                if (Clock::now() - start > std::chrono::milliseconds(NameBudgetMs)) names.hostName.clear();
                reverseDone.set_value();
                names.local = LocalNamesAfter(names.hostName, onLink, start);
                found.set_value(std::move(names));
            }).detach();
        } catch (const std::system_error&) {
            found_ = {};
            return false;
        }
        return true;
    }
    bool started() const { return found_.valid(); }
    FoundNames wait() {
        if (reverse_.wait_until(start_ + std::chrono::milliseconds(NameBudgetMs)) != std::future_status::ready)
            return {};
        return found_.get();
    }

private:
    Clock::time_point start_;
    std::future<void> reverse_;
    std::future<FoundNames> found_;
};

// The result message of a slot, and the names, timing and link reports that follow
// it (or empty).
struct SlotReports {
    std::string result;
    std::string names;
    std::string timing;
    std::string link;
    bool dead = false; // the result is the Dead report, and nothing follows it
};

// One slot; slot C (2) starts no follow-on worker.
SlotReports HandleSlot(WorkerRun& run, const std::vector<std::string>& fields, int slot) {
    const std::string& address = fields[p::SlotAddressField(size_t(slot))];
    const std::string& index = fields[p::SlotIndexField(size_t(slot))];
    // Once the address answers, the rest of the group goes to a new worker while
    // this one looks up; on the local link that is as soon as the host shows
    // itself, and its name is asked for at once, while its echo's verdict waits.
    // A slot is reached only while nothing was handed off (main's loop).
    auto handOff = [&] {
        if (std::exchange(run.handedOff, true)) return;
        if (slot + 1 < int(p::SlotCount) && worker::SlotPresent(fields, slot + 1)) {
            StartedChild child;
            const StartRequest followOn{OwnProgramFile,
                                        {std::string(p::WorkerProgramName), worker::FollowOnArguments(fields, slot)}};
            if (StartOwnProgram(followOn, child) != 0) EndSilently();
        }
    };
    const std::optional<OnLink> route = OnLinkAddress(address);
    const std::optional<uint32_t> onLink = route ? std::optional(route->address) : std::nullopt;
    // A host that shows itself on the link has its names looked up on a thread of
    // their own while the echo's verdict waits; otherwise, and when no thread can
    // be had (a process limit), here, after the verdict.
    NameThread name;
    auto askName = [&] { name.start(address, onLink); };
    std::optional<LinkWatch> link;
    if (route) link.emplace(route->address, route->device);
    std::string roundTrip;
    if (link) {
        link->onPresent = [&] {
            handOff();
            askName();
        };
        roundTrip = PingOnLink(run, address, *link);
    } else {
        const EchoWatch lateReplies{.intervalMs = 50, .takesLateReply = true};
        roundTrip = PingAddress(run, address, &lateReplies);
        if (roundTrip == NoReply) roundTrip = PingAddress(run, address, &lateReplies);
    }
    const bool present = roundTrip == NoReply && link && link->look() == worker::LinkVerdict::Present;
    if (roundTrip == NoReply && !present) return {worker::DeadReport(index), {}, {}, {}, true};
    // The entry as the verdict leaves it, before the look-ups give the host time to go.
    const std::string linkHardware = link ? link->confirmedHardware(!present) : std::string();
    handOff();
    const FoundNames found = name.started() ? name.wait() : LookUpNames(address, onLink);
    const std::string& hostName = found.hostName;
    SlotReports reports;
    reports.link = worker::LinkReport(index, linkHardware);
    if (found.local.found())
        reports.names =
            worker::NamesReport(index, found.local.source, found.local.name, found.local.services, found.local.model);
    // A present host's hardware address is the one its ARP answer gave.
    if (present) {
        reports.result = worker::NoEchoReport(index, hostName, link->hardware());
    } else {
        std::string hardware = hostName.empty() ? std::string() : AdapterAddress(address);
        reports.result = worker::AnswerReport(index, roundTrip, run.ttl, hostName, hardware);
        reports.timing = worker::TimingReport(index, run.roundTripUs);
    }
    return reports;
}

// Sends a slot's reports in order: the result message, then what follows it, the
// link report last.
void SendSlotReports(const std::string& handleField, const SlotReports& reports) {
    SendReport(handleField, reports.result);
    if (!reports.names.empty()) SendReport(handleField, reports.names, p::NamesKind);
    if (!reports.timing.empty()) SendReport(handleField, reports.timing, p::TimingKind);
#ifndef VORLAN_WORKER_NO_LINK_REPORT // a benchmark's copy, to measure what the report costs
    if (!reports.link.empty()) SendReport(handleField, reports.link, p::LinkKind);
#endif
}

// Many-address mode: each (index, address) pair is probed on a thread of its own,
// as slot A of a worker alone, and its reports end with an entry-end message. One
// process for a group of addresses costs far less than a process for each.
struct ManyEntry {
    std::vector<std::string> fields; // a one-slot scan-mode line: handle, address, index
    pthread_t thread{};
    bool started = false;
};

void* ProbeManyEntry(void* argument) {
    const auto& fields = static_cast<ManyEntry*>(argument)->fields;
    const std::string& handle = fields[p::FieldHandle];
    WorkerRun run;
    SlotReports reports = HandleSlot(run, fields, 0);
    // A dead address's result message is its only one; any other entry ends with an
    // entry-end message, which carries the timing report's text where there is one.
    std::string end = std::exchange(reports.timing, {});
    SendSlotReports(handle, reports);
    if (!reports.dead) SendReport(handle, end.empty() ? fields[p::FieldIndexA] : end, p::EntryEndKind);
    return nullptr;
}

// The name look-ups on these threads go through NSS and the resolver, which keep
// sizeable buffers on the stack; far below the default 8 MiB of address space.
constexpr size_t ManyThreadStackBytes = 512 * 1024;

// The stacks of every entry's thread in one mapping, each above a guard page. A
// stack that the thread library maps itself costs a map, a protection, an advice
// and an unmap for each thread, and the advice and the unmap each flush the
// address translations of every processor the worker runs on. The mapping is left
// to the process's exit, which frees it without that flush.
class ThreadStacks {
public:
    explicit ThreadStacks(size_t count) : page_(size_t(::sysconf(_SC_PAGESIZE))) {
        slot_ = page_ + ManyThreadStackBytes;
        void* base = ::mmap(nullptr, slot_ * count, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (base == MAP_FAILED) return;
        base_ = static_cast<uint8_t*>(base);
        count_ = count;
        for (size_t i = 0; i < count && guarded_ == SIZE_MAX; ++i)
            if (::mprotect(base_ + i * slot_, page_, PROT_NONE) != 0) guarded_ = i;
    }
    // The stack of entry i, or null (then the library maps one).
    void* stack(size_t i) const { return base_ && i < count_ && i < guarded_ ? base_ + i * slot_ + page_ : nullptr; }

private:
    size_t page_, slot_ = 0, count_ = 0;
    size_t guarded_ = SIZE_MAX; // the entries below it have their guard page
    uint8_t* base_ = nullptr;
};

// Keeps the worker, and the threads it starts, on the processor it started on. The
// threads spend nearly all their time waiting; spread over every processor, each
// wake-up, lock hand-over and change to the address space costs an interrupt to
// another processor (one that may be idle, and costlier still in a virtual
// machine), and that doubled what the threads cost. Workers started one after the
// other still start on different processors.
void StayOnThisProcessor() {
    const int processor = ::sched_getcpu();
    if (processor < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    (void)::sched_setaffinity(0, sizeof set, &set);
}

bool StartEntryThread(ManyEntry& entry, void* stack) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    const bool sized = stack ? pthread_attr_setstack(&attributes, stack, ManyThreadStackBytes) == 0
                             : pthread_attr_setstacksize(&attributes, ManyThreadStackBytes) == 0;
    const bool started = sized && pthread_create(&entry.thread, &attributes, ProbeManyEntry, &entry) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

int RunMany(int argc, char** argv) {
    if (argc < 3 || !worker::ParseHandle(argv[2])) EndSilently();
    std::vector<ManyEntry> entries;
    for (int i = 3; i + 1 < argc && entries.size() < p::MaxManyAddresses; i += 2) {
        ManyEntry entry;
        entry.fields.assign(p::ScanFieldCount, std::string());
        entry.fields[p::FieldHandle] = argv[2];
        entry.fields[p::FieldIndexA] = argv[i];
        entry.fields[p::FieldAddressA] = argv[i + 1];
        entries.push_back(std::move(entry));
    }
    // One heap for all the threads: they allocate little and seldom, and a heap of
    // its own for each would be mapped and trimmed for each.
    ::mallopt(M_ARENA_MAX, 1);
    StayOnThisProcessor();
    const ThreadStacks stacks(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) entries[i].started = StartEntryThread(entries[i], stacks.stack(i));
    // An entry that got no thread (a process limit) is probed here, after the others began.
    for (ManyEntry& entry : entries)
        if (!entry.started) ProbeManyEntry(&entry);
    for (ManyEntry& entry : entries)
        if (entry.started) pthread_join(entry.thread, nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGCHLD, SIG_IGN);
    if (argc > 1 && argv[1] == p::ManyMark) return RunMany(argc, argv);

    // The command line is one text; separate arguments are joined by blanks.
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    Yield(1);
    const std::vector<std::string> fields = worker::SplitFields(line);
    Yield(11);

    if (fields.size() <= p::FieldAddressA) EndSilently();
    if (worker::NameOnlyMode(fields)) {
        if (fields.size() < p::NameOnlyFieldCount) EndSilently();
        SendReport(fields[p::FieldHandle], ReverseLookup(fields[p::FieldIndexA], NameBudgetMs));
        return 0;
    }

    if (fields.size() < p::ScanFieldCount) EndSilently();
    const uint64_t rounds = worker::PauseRoundCount(fields[p::FieldPauseRounds]);
    Yield(rounds);
    WorkerRun run;
    for (int slot = 0; slot < int(p::SlotCount); ++slot) {
        SendSlotReports(fields[p::FieldHandle], HandleSlot(run, fields, slot));
        if (slot + 1 == int(p::SlotCount)) break; // after slot C: no pause
        Yield(rounds);
        if (run.handedOff || !worker::SlotPresent(fields, slot + 1)) break;
    }
    return 0;
}
