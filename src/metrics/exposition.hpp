// The Prometheus text exposition format (version 0.0.4), built from plain values:
// metric families with their help text and type, samples with their labels.
// Pure text work; the server that hands it out is metrics_server.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::metrics {

// The Content-Type a scrape is answered with.
inline constexpr const char* ExpositionContentType = "text/plain; version=0.0.4; charset=utf-8";

enum class MetricType { Gauge, Counter, Histogram };

struct Label {
    std::string name;  // [a-zA-Z_][a-zA-Z0-9_]*, given by the program
    std::string value; // any text; escaped when written
};

struct Sample {
    std::string suffix; // after the family's name: "", or a histogram's "_bucket", "_sum", "_count"
    std::vector<Label> labels;
    double value = 0;
};

struct Family {
    std::string name; // [a-zA-Z_:][a-zA-Z0-9_:]*, given by the program
    std::string help;
    MetricType type = MetricType::Gauge;
    std::vector<Sample> samples;
};

// A label value as the format writes it between its quotes: backslash, double
// quote and line feed escaped, and ill-formed UTF-8 replaced by U+FFFD.
std::string EscapeLabelValue(std::string_view value);
// A help text: backslash and line feed escaped, ill-formed UTF-8 replaced.
std::string EscapeHelp(std::string_view help);
// A sample's value: the shortest text that reads back as the same double,
// "+Inf", "-Inf" or "NaN".
std::string SampleValue(double value);

// The samples of one histogram: a cumulative "_bucket" per upper bound (in
// increasing order) and "+Inf", then "_sum" and "_count", each with `labels`
// and its "le". `counts[i]` is the number of observations in bucket i alone
// (at most bounds[i], above the bound before it); `count` all of them.
std::vector<Sample> HistogramSamples(const std::vector<Label>& labels, const std::vector<double>& bounds,
                                     const std::vector<uint64_t>& counts, double sum, uint64_t count);

// The exposition of the families in order: "# HELP", "# TYPE", then one line per
// sample; a family without samples still names its type.
std::string Exposition(const std::vector<Family>& families);

} // namespace vorlan::metrics
