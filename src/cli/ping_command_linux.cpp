#include "cli/ping_command_linux.hpp"

#include "cli/exit_status.hpp"
#include "cli/records.hpp"
#include "cli/scan_command_linux.hpp"
#include "cli/watch_command_linux.hpp"
#include "cli/watch_metrics.hpp"
#include "monitor/ping_run.hpp"
#include "monitor/ping_settings.hpp"
#include "platform/echo.hpp"
#include "probe/status.hpp"
#include "text/fields.hpp"

#include <poll.h>

#include <memory>
#include <vector>

namespace vorlan::cli {
namespace {

// The monitor's payload at start: "32  Bytes".
constexpr int32_t PayloadBytes = 32;

// The monitor's lines without the blanks that pad them to their fields.
std::string Trimmed(const std::vector<std::string>& lines) {
    std::string text;
    for (std::string line : lines) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

} // namespace

int RunPing(const Options& options, const std::string& address, Session& session) {
    // With --metrics the run's echoes are served as they come.
    std::unique_ptr<metrics::MetricsServer> server;
    if (!StartMetricsServer(options, session, server)) return ExitStatus::SystemFailure;
    PingMetrics echoes(address);
    if (server) server->publish(echoes.exposition());
    EchoEngine engine(options.timeoutMs.value_or(DefaultPingTimeoutMs));
    const auto reply = std::make_unique<EchoReply>();
    PingRun run;
    run.setPayload(PayloadForSize(PayloadBytes));
    run.pingCommand(false);
    run.reset();
    const std::string opening = run.begin(address, false);
    const bool text = options.format == OutputFormat::Text;
    session.write(text ? Trimmed(SplitText(opening, '\n')) : EchoHeader(options.format));

    bool noIcmp = false;
    // An IPv6 target (a colon is in no IPv4 text) goes over ICMPv6.
    const bool v6 = address.find(':') != std::string::npos;
    const auto send = [&] {
        return v6 ? engine.sendEcho6(run.target(), run.payload(), *reply)
                  : engine.sendEcho(run.target(), run.payload(), *reply);
    };
    while (!session.outputStopped() && !session.interrupted()) {
        int32_t status = send();
        for (int retry = 0; status != Status::Success && retry < options.retries.value_or(0); ++retry) status = send();
        // Without any ICMP socket no echo goes out: told once, and the run, whose
        // every echo then fails, ends as a system failure (fping's 4).
        if (engine.lastSocketKind() == IcmpSocketKind::None && !noIcmp) {
            noIcmp = true;
            session.tell(IcmpAccessHint(engine.pingOpenErrno(), engine.rawOpenErrno(), ProgramFile(),
                                        FindWorker(options.workerPath)));
        }
        const Stamp stamp = StampNow();
        const PingRun::EchoLines lines = run.recordEcho(status, reply->roundTripTime, reply->ttl, stamp);
        EchoRecord record;
        record.sequence = run.sequenceNumber();
        record.time = StampText(stamp);
        record.address = run.target();
        record.replied = status == Status::Success;
        record.status = StatusText(status);
        record.roundTripUs = reply->roundTripUs;
        record.ttl = reply->ttl;
        record.line = lines.reply;
        run.placeEcho();
        if (server) {
            echoes.add(record.replied, record.roundTripUs);
            server->publish(echoes.exposition());
        }
        // A write that a quit signal ended has taken the signal's byte: no pause.
        if (!session.write(EchoLine(record, options.format))) break;
        if (options.count && run.stats().sent >= double(*options.count)) break;
        // The pause between two echoes; a quit signal ends it at once.
        pollfd pfd{session.signalFd(), POLLIN, 0};
        ::poll(&pfd, 1, PingIntervalMs);
    }
    if (session.outputClosed()) Session::endAsClosedPipe();
    if (session.outputFailed()) return ExitStatus::SystemFailure;

    const std::string summary = Trimmed(run.stop());
    if (text)
        session.write(summary);
    else
        session.tellPlain(summary);
    if (session.outputClosed()) Session::endAsClosedPipe();
    const RunStats& stats = run.stats();
    return PingExitStatus(int64_t(stats.sent - stats.lost), false, noIcmp || session.outputFailed());
}

} // namespace vorlan::cli
