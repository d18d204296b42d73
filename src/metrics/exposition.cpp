#include "metrics/exposition.hpp"

#include "text/utf8.hpp"

#include <charconv>
#include <cmath>

namespace vorlan::metrics {
namespace {

std::string_view TypeWord(MetricType type) {
    switch (type) {
    case MetricType::Counter: return "counter";
    case MetricType::Histogram: return "histogram";
    case MetricType::Gauge: break;
    }
    return "gauge";
}

// Backslash and line feed escaped, and the double quote where `quote` says so.
std::string Escaped(std::string_view text, bool quote) {
    const std::string valid = ValidUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (char c : valid) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && quote)
            out += "\\\"";
        else
            out += c;
    }
    return out;
}

void AppendSample(std::string& out, const std::string& name, const Sample& sample) {
    out += name;
    out += sample.suffix;
    if (!sample.labels.empty()) {
        out += '{';
        for (size_t i = 0; i < sample.labels.size(); ++i) {
            if (i > 0) out += ',';
            out += sample.labels[i].name;
            out += "=\"";
            out += EscapeLabelValue(sample.labels[i].value);
            out += '"';
        }
        out += '}';
    }
    out += ' ';
    out += SampleValue(sample.value);
    out += '\n';
}

} // namespace

std::string EscapeLabelValue(std::string_view value) { return Escaped(value, true); }

std::string EscapeHelp(std::string_view help) { return Escaped(help, false); }

std::string SampleValue(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

std::vector<Sample> HistogramSamples(const std::vector<Label>& labels, const std::vector<double>& bounds,
                                     const std::vector<uint64_t>& counts, double sum, uint64_t count) {
    std::vector<Sample> samples;
    uint64_t below = 0;
    const auto bucket = [&](const std::string& bound, uint64_t cumulative) {
        Sample sample{"_bucket", labels, double(cumulative)};
        sample.labels.push_back({"le", bound});
        samples.push_back(std::move(sample));
    };
    for (size_t i = 0; i < bounds.size(); ++i) {
        below += i < counts.size() ? counts[i] : 0;
        bucket(SampleValue(bounds[i]), below);
    }
    bucket("+Inf", count);
    samples.push_back({"_sum", labels, sum});
    samples.push_back({"_count", labels, double(count)});
    return samples;
}

std::string Exposition(const std::vector<Family>& families) {
    std::string out;
    for (const Family& family : families) {
        out += "# HELP " + family.name + " " + EscapeHelp(family.help) + "\n";
        out += "# TYPE " + family.name + " " + std::string(TypeWord(family.type)) + "\n";
        for (const Sample& sample : family.samples) AppendSample(out, family.name, sample);
    }
    return out;
}

} // namespace vorlan::metrics
