// One ping run as plain state: the figures, the reply paging, the multi-size cycle,
// the payload the next echo carries and the sequence number. The caller sends the
// echoes, reads the clock and draws; the run turns each echo into its lines.
//
// The monitor window calls it in this order, and so may a caller without a window:
//   every Ping command:  pingCommand(multiSize)
//   fresh start:         reset(), then the address is checked
//   the run starts:      begin(target, multiSize) -> the opening lines
//   each tick:           in the multi-size mode multiSizeTick() -> a header to draw;
//                        send payload(); recordEcho(...) -> the reply line;
//                        placeEcho() -> where it goes; countReached(times)
//   Stop:                stop() -> the summary lines
// The window yields between recordEcho and placeEcho, and whatever runs in that
// pause (Stop, a new run, the next echo) sees the run between the two.
#pragma once

#include "monitor/ping_settings.hpp"
#include "monitor/reply_pager.hpp"
#include "monitor/run_text.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlan {

class PingRun {
public:
    // The payload the next echo carries: the one chosen for the size, or in the
    // multi-size mode the one the cycle stands at. Settings change it at once, also
    // during a run.
    const std::string& payload() const { return payload_; }
    void setPayload(std::string payload) { payload_ = std::move(payload); }
    // The four payloads of the multi-size mode, built for these sizes.
    void setMultiSizes(const MultiSizes& sizes);

    // Every Ping command, before anything else, also the one that starts a second
    // copy during a run (and so changes the run going on): the cycle starts over,
    // later pages lose their extra rows, and in the multi-size mode the payload goes
    // back to the first.
    void pingCommand(bool multiSize);
    // A fresh start, before the address is checked: every figure 0, no line drawn.
    void reset();
    // The run starts at the target (trimmed, or the address its name resolved to):
    // sequence 1, page 1, no reply yet. Returns the three opening lines, joined by
    // "\n": " ", "    Pinging  <target>  with <bytes> bytes of data:", "      .".
    std::string begin(std::string_view target, bool multiSize);
    // Ends the run; the figures stay. Returns the twelve summary lines.
    std::vector<std::string> stop();
    bool active() const { return active_; }

    // A payload change of the multi-size mode: the blank line and then the header
    // are drawn, the surface moved up before each as the step says.
    struct PayloadChange {
        ReplyPager::MultiSizeStep step;
        std::string header; // "           Pinging  with -- <bytes> bytes :", fitted to 100
    };
    // One tick in the multi-size mode, before its echo: the fifth of a run and every
    // fourth after it switch the payload and give the lines to draw; the others give
    // nothing.
    std::optional<PayloadChange> multiSizeTick();

    struct EchoLines {
        std::string reply;  // fitted to 100 characters, as the reply list shows it
        std::string record; // without its leading blanks, as the ping log takes it
    };
    // Counts one echo of the current sequence number (status as sendEcho returned
    // it, time in ms, TTL, the moment it was processed) and returns its lines.
    EchoLines recordEcho(int32_t status, int32_t roundTripTime, int ttl, const Stamp& stamp);
    // Where the line of the last recorded echo goes in the reply list; the next
    // echo gets the next sequence number.
    ReplyPager::EchoStep placeEcho();

    // The value lines of the statistics panel, with the given host text.
    std::string statisticsText(std::string_view hostText) const { return StatsValuesText(stats_, hostText); }
    // A count of echoes is set and this many have been sent: the run stops.
    bool countReached(int16_t pingTimes) const { return pingTimes > 0 && stats_.sent >= pingTimes; }

    const RunStats& stats() const { return stats_; }
    const ReplyPager& pager() const { return pager_; }
    const std::string& target() const { return target_; }
    int32_t sequenceNumber() const { return sequenceNumber_; }

private:
    bool active_ = false;
    std::string target_;
    int32_t sequenceNumber_ = 0;
    RunStats stats_;
    ReplyPager pager_;
    MultiSizeCycle cycle_;
    std::string payload_;
    std::array<std::string, 4> multiPayloads_;
};

} // namespace vorlan
