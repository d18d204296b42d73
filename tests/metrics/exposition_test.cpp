// The Prometheus text exposition: escaping, values, families and histograms.
#include "metrics/exposition.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace vorlan::metrics;

TEST(MetricsExposition, EscapesLabelValuesAndHelpAsTheFormatRequires) {
    struct Row {
        std::string_view value;
        const char* label;
        const char* help;
    } rows[] = {
        {"plain", "plain", "plain"},
        {"back\\slash", "back\\\\slash", "back\\\\slash"},
        {"say \"hi\"", "say \\\"hi\\\"", "say \"hi\""},
        {"two\nlines", "two\\nlines", "two\\nlines"},
        {"tab\tand\rCR", "tab\tand\rCR", "tab\tand\rCR"}, // as they stand: the format escapes only these three
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"bad\xFF", "bad\xEF\xBF\xBD", "bad\xEF\xBF\xBD"}, // ill-formed UTF-8 replaced
        {"\\\"\n", "\\\\\\\"\\n", "\\\\\"\\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.value));
        EXPECT_EQ(EscapeLabelValue(row.value), row.label);
        EXPECT_EQ(EscapeHelp(row.value), row.help);
    }
}

TEST(MetricsExposition, WritesValuesThatReadBack) {
    struct Row {
        double value;
        const char* text;
    } rows[] = {
        {0, "0"},
        {1, "1"},
        {254, "254"},
        {6.1e-05, "6.1e-05"},
        {0.030974283, "0.030974283"},
        {1798274727, "1798274727"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const Row& row : rows) EXPECT_EQ(SampleValue(row.value), row.text);
}

TEST(MetricsExposition, FamiliesSamplesAndAHistogram) {
    const std::vector<Label> labels = {{"address", "10.0.0.\"1\""}};
    const std::string text = Exposition({
        {"a_total", "Things\ncounted", MetricType::Counter, {{"", {}, 3}}},
        {"empty", "None yet", MetricType::Gauge, {}},
        {"rtt_seconds", "Round trips", MetricType::Histogram,
         HistogramSamples(labels, {0.001, 0.01}, {2, 0, 1}, 0.5, 3)},
    });
    EXPECT_EQ(text, "# HELP a_total Things\\ncounted\n"
                    "# TYPE a_total counter\n"
                    "a_total 3\n"
                    "# HELP empty None yet\n"
                    "# TYPE empty gauge\n"
                    "# HELP rtt_seconds Round trips\n"
                    "# TYPE rtt_seconds histogram\n"
                    "rtt_seconds_bucket{address=\"10.0.0.\\\"1\\\"\",le=\"0.001\"} 2\n"
                    "rtt_seconds_bucket{address=\"10.0.0.\\\"1\\\"\",le=\"0.01\"} 2\n"
                    "rtt_seconds_bucket{address=\"10.0.0.\\\"1\\\"\",le=\"+Inf\"} 3\n"
                    "rtt_seconds_sum{address=\"10.0.0.\\\"1\\\"\"} 0.5\n"
                    "rtt_seconds_count{address=\"10.0.0.\\\"1\\\"\"} 3\n");
}
