// A ping run without a window: begin, echoes, the multi-size cycle, paging, Stop.
#include "monitor/ping_run.hpp"
#include "probe/status.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vorlan;

namespace {

const Stamp At030000{12, 21, 3, 0, 0};

// A run begun the way the Ping command begins one, with the 32-byte payload.
PingRun Begun(std::string_view target = "10.0.0.1") {
    PingRun run;
    run.setPayload(PayloadForSize(32));
    run.pingCommand(false);
    run.reset();
    run.begin(target, false);
    return run;
}

// One echo as the window takes it: recorded, then placed.
ReplyPager::EchoStep Echo(PingRun& run, int32_t status = Status::Success) {
    run.recordEcho(status, 1, 64, At030000);
    return run.placeEcho();
}

std::string Fitted(std::string line) {
    line.resize(100, ' ');
    return line;
}

} // namespace

TEST(PingRun, BeginGivesTheOpeningLinesAndAFreshRun) {
    struct Case {
        const char* name;
        MultiSizes multiSizes;
        int32_t chosenSize; // 0: the multi-size mode, its payload still empty
        bool multiSize;
        const char* bytes; // in the opening lines
        size_t payload;    // what the first echo carries
    } cases[] = {
        {"size", StartMultiSizes, 64, false, "64", 64},
        {"multi-size", {1024, 16, 32, 64}, 16, true, "1024", 1024},
        // The mode chosen while the command waited: its first size, nothing to send yet.
        {"multi-size chosen late", {128, 16, 32, 64}, 0, true, "128", 0},
    };
    for (const Case& c : cases) {
        PingRun run;
        run.setMultiSizes(c.multiSizes);
        run.setPayload(PayloadForSize(c.chosenSize));
        run.pingCommand(c.multiSize && c.chosenSize != 0);
        run.reset();
        EXPECT_FALSE(run.active()) << c.name;
        EXPECT_EQ(run.begin("10.0.0.1", c.multiSize),
                  std::string(" \n    Pinging  10.0.0.1  with ") + c.bytes + " bytes of data:\n      .")
            << c.name;
        EXPECT_EQ(run.payload().size(), c.payload) << c.name;
        EXPECT_TRUE(run.active()) << c.name;
        EXPECT_EQ(run.target(), "10.0.0.1") << c.name;
        EXPECT_EQ(run.stats().target, "10.0.0.1       ") << c.name;
        EXPECT_EQ(run.stats().minimumTime, NoReplyYet) << c.name;
        EXPECT_EQ(run.stats().sent, 0.0) << c.name;
        EXPECT_EQ(run.sequenceNumber(), 1) << c.name;
        EXPECT_EQ(run.pager().pageNumber, 1) << c.name;
        EXPECT_EQ(run.pager().drawnLineCount, 0) << c.name;
    }
}

TEST(PingRun, EchoesGiveTheirLinesAndFigures) {
    struct Case {
        int32_t status;
        int32_t time;
        int ttl;
        const char* reply; // before the 100-character field
        double lost;
        int32_t minimumTime;
    } cases[] = {
        {Status::Success, 12, 64, "    1.   12/21 03:00:00  10.0.0.1  time=12ms  TTL=64", 0, 12},
        {Status::Success, 0, 128, "    1.   12/21 03:00:00  10.0.0.1  time<1ms  TTL=128", 0, 1},
        // A failed echo's time and TTL count for nothing.
        {Status::ReqTimedOut, 7, 64, "    1.   12/21 03:00:00  Request  timed  out.", 1, NoReplyYet},
        {Status::DestHostUnreachable, 0, 0, "    1.   12/21 03:00:00  ip dest host unreachable", 1, NoReplyYet},
    };
    for (const Case& c : cases) {
        PingRun run = Begun();
        const PingRun::EchoLines lines = run.recordEcho(c.status, c.time, c.ttl, At030000);
        EXPECT_EQ(lines.reply, Fitted(c.reply)) << c.reply;
        EXPECT_EQ(lines.record, Fitted(c.reply).substr(4)) << c.reply;
        EXPECT_EQ(run.stats().sent, 1.0) << c.reply;
        EXPECT_EQ(run.stats().lost, c.lost) << c.reply;
        EXPECT_EQ(run.stats().minimumTime, c.minimumTime) << c.reply;
        // The sequence moves on when the line is placed, not when it is recorded.
        EXPECT_EQ(run.sequenceNumber(), 1) << c.reply;
        run.placeEcho();
        EXPECT_EQ(run.sequenceNumber(), 2) << c.reply;
        EXPECT_EQ(run.pager().drawnLineCount, 1) << c.reply;
    }
}

// What a Stop, a new run or the next echo sees when it comes in between an echo's
// record and its place, as the window's pause between them allows.
TEST(PingRun, BetweenRecordAndPlace) {
    PingRun run = Begun();
    run.recordEcho(Status::Success, 5, 64, At030000);
    // The next echo, in the pause: it takes the same sequence number.
    EXPECT_TRUE(run.recordEcho(Status::Success, 5, 64, At030000).reply.starts_with("    1.   "));
    run.placeEcho();
    run.placeEcho();
    EXPECT_EQ(run.sequenceNumber(), 3);
    EXPECT_EQ(run.stats().sent, 2.0);

    // A new run begun in the pause: the line of the echo before it counts there.
    run.recordEcho(Status::Success, 5, 64, At030000);
    run.stop();
    run.pingCommand(false);
    run.reset();
    run.begin("10.0.0.2", false);
    run.placeEcho();
    EXPECT_EQ(run.sequenceNumber(), 2);
    EXPECT_EQ(run.pager().drawnLineCount, 1);
    EXPECT_EQ(run.stats().sent, 0.0);
}

TEST(PingRun, MultiSizeCycleSwitchesThePayloadAndDrawsHeaders) {
    PingRun run;
    run.setMultiSizes(StartMultiSizes);
    run.pingCommand(true);
    run.reset();
    run.begin("10.0.0.1", true);
    std::vector<size_t> sent;
    std::vector<std::string> headers;
    for (int echo = 1; echo <= 17; ++echo) {
        if (const auto change = run.multiSizeTick()) {
            // Lines 23 and 24 at the 17th echo: the header is the first to move up.
            EXPECT_FALSE(change->step.moveUpForBlank) << echo;
            EXPECT_EQ(change->step.moveUpForHeader, echo == 17) << echo;
            headers.push_back(change->header);
        }
        sent.push_back(run.payload().size());
        Echo(run);
    }
    const std::vector<size_t> expected{16, 16, 16, 16, 32, 32, 32, 32, 64, 64, 64, 64, 1024, 1024, 1024, 1024, 16};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(headers, (std::vector<std::string>{Fitted("           Pinging  with -- 32 bytes :"),
                                                 Fitted("           Pinging  with -- 64 bytes :"),
                                                 Fitted("           Pinging  with -- 1024 bytes :"),
                                                 Fitted("           Pinging  with -- 16 bytes :")}));
    EXPECT_EQ(run.pager().drawnLineCount, 17 + 2 * 4);
    EXPECT_EQ(run.stats().sent, 17.0);
    // Ping again (a second copy starts): the run goes on with the first payload.
    run.pingCommand(true);
    EXPECT_EQ(run.payload().size(), 16u);
    EXPECT_TRUE(run.active());
}

TEST(PingRun, PagingOfTheReplyList) {
    struct Case {
        const char* name;
        int echoesBefore;     // echoes placed before the one looked at
        bool pingInBetween;   // a Ping command (a second copy) before it
        bool moveUp, newPage; // the step of the echo looked at
        int32_t page, scrollMaximum;
    } cases[] = {
        {"23rd line fits", 22, false, false, false, 1, 23},
        {"24th line moves up", 23, false, true, false, 1, 24},
        {"400th line ends page 1", 399, false, true, false, 1, 0},
        {"401st line begins page 2", 400, false, true, true, 2, 1},
        {"26th line of page 2 fits", 425, false, false, false, 2, 26},
        {"27th line of page 2 moves up", 426, false, true, false, 2, 27},
        // A Ping command takes the extra rows of later pages away.
        {"23rd line of page 2 after Ping", 422, true, false, false, 2, 23},
        {"24th line of page 2 after Ping", 423, true, true, false, 2, 24},
        {"801st line begins page 3", 800, false, true, true, 3, 1},
    };
    for (const Case& c : cases) {
        PingRun run = Begun();
        for (int i = 0; i < c.echoesBefore; ++i) Echo(run);
        if (c.pingInBetween) run.pingCommand(false);
        const ReplyPager::EchoStep step = Echo(run);
        EXPECT_EQ(step.moveUp, c.moveUp) << c.name;
        EXPECT_EQ(step.newPage, c.newPage) << c.name;
        EXPECT_EQ(run.pager().pageNumber, c.page) << c.name;
        EXPECT_EQ(run.pager().scrollMaximum(), c.scrollMaximum) << c.name;
    }
}

TEST(PingRun, ANewRunStartsOnPageOne) {
    PingRun run = Begun();
    for (int i = 0; i < 401; ++i) Echo(run);
    run.stop();
    run.pingCommand(false);
    run.reset();
    EXPECT_EQ(run.pager().drawnLineCount, 0);
    run.begin("10.0.0.1", false);
    const ReplyPager::EchoStep first = Echo(run);
    EXPECT_FALSE(first.moveUp || first.newPage);
    EXPECT_EQ(run.pager().pageNumber, 1);
    EXPECT_EQ(run.sequenceNumber(), 2);
}

TEST(PingRun, StopGivesTheSummaryAndKeepsTheFigures) {
    PingRun run = Begun("10.0.0.1");
    run.recordEcho(Status::Success, 12, 64, At030000);
    run.placeEcho();
    run.recordEcho(Status::ReqTimedOut, 0, 0, At030000);
    run.placeEcho();
    run.recordEcho(Status::Success, 2, 62, At030000);
    run.placeEcho();
    EXPECT_EQ(run.statisticsText("echo.vorlan.test"),
              "3\r\n2\r\n1\r\n33.33 %\r\n \r\n2 ms\r\n12 ms\r\n7 ms\r\n63\r\n \r\n \r\necho.vorlan.test");
    const std::vector<std::string> summary = run.stop();
    EXPECT_FALSE(run.active());
    ASSERT_EQ(summary.size(), 12u);
    EXPECT_EQ(summary[1], "IP:   10.0.0.1       ");
    EXPECT_EQ(summary[3], "Sent:   3");
    EXPECT_EQ(summary[6], "Loss Rate:   33.33 %");
    EXPECT_EQ(summary[8], "Min Time:   2 ms");
    EXPECT_EQ(summary, SummaryLines(run.stats()));
    EXPECT_EQ(run.stats().sent, 3.0);
    // A second Stop gives the same lines.
    EXPECT_EQ(run.stop(), summary);
}

TEST(PingRun, CountReached) {
    struct Case {
        int16_t pingTimes;
        int echoes;
        bool reached;
    } cases[] = {{0, 0, false}, {0, 300, false}, {4, 3, false}, {4, 4, true}, {4, 6, true}, {256, 255, false}};
    for (const Case& c : cases) {
        PingRun run = Begun();
        for (int i = 0; i < c.echoes; ++i) Echo(run);
        EXPECT_EQ(run.countReached(c.pingTimes), c.reached) << c.pingTimes << " after " << c.echoes;
    }
}
