// The metrics a watch and a ping run give, as exposition lines.
#include "cli/watch_metrics.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

namespace {

cli::WatchedHost Host(const char* ip, const char* ping, const char* name = "", const char* mac = "") {
    return {HostRecordOf(ScanRecord{ip, ping, name, mac, {}, ping[0] >= '0' && ping[0] <= '9' ? "64" : ""}), "", ""};
}

// The lines of `text` that start with `name`.
std::vector<std::string> Lines(const std::string& text, const std::string& name) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.starts_with(name + "{") || line.starts_with(name + " ")) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

} // namespace

TEST(WatchMetrics, AHostThatGoesStaysAbsentAndANewNameIsANewSeries) {
    cli::WatchMetrics watch;
    EXPECT_EQ(Lines(watch.exposition(), "vorlan_scans_total"), std::vector<std::string>{"vorlan_scans_total 0"});

    watch.add({100, 101, 0.5, false, {Host("10.0.0.1", "2", "one"), Host("10.0.0.2", "Dead")}, {}});
    const std::string one = "{address=\"10.0.0.1\",hardware_address=\"\",vendor=\"\",name=\"one\",label=\"\"}";
    EXPECT_EQ(Lines(watch.exposition(), "vorlan_host_present"),
              std::vector<std::string>{"vorlan_host_present" + one + " 1"}); // a never-seen dead one is not listed
    EXPECT_EQ(Lines(watch.exposition(), "vorlan_host_round_trip_seconds"),
              std::vector<std::string>{"vorlan_host_round_trip_seconds" + one + " 0.002"});

    HostChange gone;
    gone.presence = Presence::Gone;
    watch.add({200, 201, 0.25, false, {Host("10.0.0.1", "Dead"), Host("10.0.0.2", "Dead")}, {gone}});
    const std::string text = watch.exposition();
    EXPECT_EQ(Lines(text, "vorlan_host_present"), std::vector<std::string>{"vorlan_host_present" + one + " 0"});
    EXPECT_EQ(Lines(text, "vorlan_host_up"), std::vector<std::string>{"vorlan_host_up" + one + " 0"});
    EXPECT_EQ(Lines(text, "vorlan_host_round_trip_seconds"), std::vector<std::string>{});
    EXPECT_EQ(Lines(text, "vorlan_host_last_seen_timestamp_seconds"),
              std::vector<std::string>{"vorlan_host_last_seen_timestamp_seconds" + one + " 100"});
    EXPECT_EQ(Lines(text, "vorlan_scan_hosts"), (std::vector<std::string>{"vorlan_scan_hosts{verdict=\"alive\"} 0",
                                                                          "vorlan_scan_hosts{verdict=\"present\"} 0",
                                                                          "vorlan_scan_hosts{verdict=\"dead\"} 2"}));
    EXPECT_EQ(Lines(text, "vorlan_scan_changes_total")[2], "vorlan_scan_changes_total{kind=\"gone\"} 1");
    EXPECT_EQ(Lines(text, "vorlan_scan_duration_seconds"),
              std::vector<std::string>{"vorlan_scan_duration_seconds 0.25"});

    // A failed scan counts; its hosts that reported are taken.
    watch.add({300, 301, 0.1, true, {Host("10.0.0.1", "No echo", "renamed")}, {}});
    const std::string renamed = "{address=\"10.0.0.1\",hardware_address=\"\",vendor=\"\",name=\"renamed\",label=\"\"}";
    EXPECT_EQ(Lines(watch.exposition(), "vorlan_host_present"),
              std::vector<std::string>{"vorlan_host_present" + renamed + " 1"});
    EXPECT_EQ(Lines(watch.exposition(), "vorlan_host_up"), std::vector<std::string>{"vorlan_host_up" + renamed + " 0"});
    EXPECT_EQ(Lines(watch.exposition(), "vorlan_scan_failures_total"),
              std::vector<std::string>{"vorlan_scan_failures_total 1"});
    // Its duration and verdicts are not the latest scan's.
    EXPECT_EQ(Lines(watch.exposition(), "vorlan_scan_duration_seconds"),
              std::vector<std::string>{"vorlan_scan_duration_seconds 0.25"});
    EXPECT_EQ(Lines(watch.exposition(), "vorlan_scan_hosts")[2], "vorlan_scan_hosts{verdict=\"dead\"} 2");
}

TEST(PingMetrics, RoundTripsInBucketsAndLostEchoesCounted) {
    cli::PingMetrics ping("10.0.0.9");
    ping.add(true, 80);   // 0.08 ms
    ping.add(true, 1000); // on the 1 ms bound
    ping.add(false, 0);
    ping.add(true, 3000000); // beyond the last bound
    const std::string text = ping.exposition();
    const std::vector<std::string> buckets = Lines(text, "vorlan_ping_round_trip_seconds_bucket");
    ASSERT_EQ(buckets.size(), 15u);
    EXPECT_EQ(buckets.front(), "vorlan_ping_round_trip_seconds_bucket{address=\"10.0.0.9\",le=\"1e-04\"} 1");
    EXPECT_EQ(buckets[3], "vorlan_ping_round_trip_seconds_bucket{address=\"10.0.0.9\",le=\"0.001\"} 2");
    EXPECT_EQ(buckets[13], "vorlan_ping_round_trip_seconds_bucket{address=\"10.0.0.9\",le=\"2.5\"} 2");
    EXPECT_EQ(buckets.back(), "vorlan_ping_round_trip_seconds_bucket{address=\"10.0.0.9\",le=\"+Inf\"} 3");
    EXPECT_EQ(Lines(text, "vorlan_ping_round_trip_seconds_count"),
              std::vector<std::string>{"vorlan_ping_round_trip_seconds_count{address=\"10.0.0.9\"} 3"});
    EXPECT_EQ(Lines(text, "vorlan_ping_lost_echoes_total"),
              std::vector<std::string>{"vorlan_ping_lost_echoes_total{address=\"10.0.0.9\"} 1"});
    EXPECT_EQ(Lines(text, "vorlan_ping_echoes_total"),
              std::vector<std::string>{"vorlan_ping_echoes_total{address=\"10.0.0.9\"} 4"});
}
