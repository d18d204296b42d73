// The elapsed time of a scan and the text of the finish box.
#include "scanner/scan_clock.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

TEST(ScanClock, WholeSecondsOnTheMonotonicClock) {
    using namespace std::chrono_literals;
    const ScanClock::time_point start{123456789ms};
    const std::vector<std::pair<ScanClock::duration, int64_t>> rows = {
        {0ms, 0}, {999ms, 0}, {1000ms, 1}, {1999ms, 1}, {61500ms, 61}, {3600s + 1ms, 3600}, {-5s, 0},
    };
    for (const auto& [elapsed, seconds] : rows)
        EXPECT_EQ(ElapsedWholeSeconds(start, start + elapsed), seconds)
            << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
    EXPECT_EQ(ScanFinishedText(0), "Scanning finished:   0  Second    ");
    EXPECT_EQ(ScanFinishedText(61), "Scanning finished:   61  Second    ");
}
