// Quellix306, the scan worker: pings up to three addresses, looks up the name and
// hardware address of each one that answers, and reports every address with one
// result message to the window whose handle is field 1. docs/worker-protocol.md
// gives the command line and the messages.
//
// Process hygiene: the worker never waits for a child. SIGCHLD is ignored, so a
// follow-on worker that ends while its starter still runs is reaped by the kernel
// at once; one that outlives its starter is re-parented to the nearest subreaper
// (or init), which reaps it. Either way no zombie stays behind.
#include "platform/echo.hpp"
#include "platform/host_lookup.hpp"
#include "platform/result_endpoint.hpp"
#include "platform/spawn.hpp"
#include "probe/address.hpp"
#include "protocol/result_protocol.hpp"
#include "text/fields.hpp"
#include "worker/command_line.hpp"

#include <csignal>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <vector>

namespace {

using namespace vorlan;
namespace p = vorlan::protocol;

constexpr int EchoTimeoutMs = 1000;
// The longest wait for a host name, in scan and name-only mode alike: a resolver that
// never answers costs this, not its timeout for every attempt.
constexpr int NameBudgetMs = 1000;
constexpr std::string_view NoReply = "---";

// Process-wide state of the worker, as long as the process lives.
EchoReply g_reply; // one record for every echo, never cleared
int g_ttl = 0;     // TTL of the last reply
bool g_handedOff = false;

// A yield gives up the rest of the time slice, so the scanner and the workers
// already running get the processor first.
void Yield(uint64_t times) {
    for (uint64_t i = 0; i < times; ++i) sched_yield();
}

// Ends the worker silently: no report, no message, exit code 0.
[[noreturn]] void EndSilently() { std::_Exit(0); }

std::string PingAddress(std::string_view address) {
    static EchoEngine engine(EchoTimeoutMs);
    static const std::string payload(32, 'A');
    std::string trimmed = TrimBlanks(address);
    if (engine.sendEcho(trimmed, payload, g_reply) != 0) return std::string(NoReply);
    g_ttl = g_reply.ttl;
    return std::to_string(g_reply.roundTripTime);
}

void SendReport(const std::string& handleField, std::string text) {
    auto handle = worker::ParseHandle(handleField);
    if (!handle) EndSilently();
    text = worker::CutReport(std::move(text));
    text.push_back('\0'); // cbData counts the terminating NUL
    (void)SendResultMessage(*handle, p::ResultKind, text);
}

// One slot; slot C (2) starts no follow-on worker.
std::string HandleSlot(const std::vector<std::string>& fields, int slot) {
    const std::string& address = fields[p::SlotAddressField(size_t(slot))];
    const std::string& index = fields[p::SlotIndexField(size_t(slot))];
    std::string roundTrip = PingAddress(address);
    if (roundTrip == NoReply) roundTrip = PingAddress(address);
    if (roundTrip == NoReply) return worker::DeadReport(index);
    g_handedOff = true;
    // The rest of the group is probed by a new worker while this one looks up.
    if (slot + 1 < int(p::SlotCount) && worker::SlotPresent(fields, slot + 1)) {
        StartedChild child;
        const StartRequest followOn{OwnProgramFile,
                                    {std::string(p::WorkerProgramName), worker::FollowOnArguments(fields, slot)}};
        if (StartOwnProgram(followOn, child) != 0) EndSilently();
    }
    std::string name = ReverseLookup(address, NameBudgetMs);
    std::string hardware = name.empty() ? std::string() : AdapterAddress(address);
    return worker::AnswerReport(index, roundTrip, g_ttl, name, hardware);
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGCHLD, SIG_IGN);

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
    for (int slot = 0; slot < int(p::SlotCount); ++slot) {
        SendReport(fields[p::FieldHandle], HandleSlot(fields, slot));
        if (slot + 1 == int(p::SlotCount)) break; // after slot C: no pause
        Yield(rounds);
        if (g_handedOff || !worker::SlotPresent(fields, slot + 1)) break;
    }
    return 0;
}
