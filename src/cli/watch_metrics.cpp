#include "cli/watch_metrics.hpp"

#include "metrics/exposition.hpp"
#include "output/host_fields.hpp"

#include <algorithm>

namespace vorlan::cli {
namespace {

using metrics::Family;
using metrics::Label;
using metrics::MetricType;

// The change kinds' label values, in the order of WatchMetrics::changes_.
constexpr const char* ChangeKindNames[] = {"new",         "back", "gone", "hardware_changed", "hardware_rotated",
                                           "name_changed"};
// The verdicts' label values, in the order of WatchMetrics::verdicts_.
constexpr HostVerdict CountedVerdicts[] = {HostVerdict::Echo, HostVerdict::Present, HostVerdict::Dead};

// The upper bounds of a ping run's histogram, in seconds: from a loopback's tenth
// of a millisecond to the longest wait for a reply.
const std::vector<double> PingRoundTripBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                 0.025,  0.05,    0.1,    0.25,  0.5,    1,     2.5};

std::vector<Label> HostLabels(const WatchedHost& host) {
    const HostRecord& r = host.record;
    const std::optional<HardwareAddress> hardware = KnownHardware(r);
    return {{"address", r.address ? r.address->text() : r.texts.ip},
            {"hardware_address", hardware ? hardware->text() : std::string()},
            {"vendor", host.vendor},
            {"name", r.name},
            {"label", host.label}};
}

} // namespace

void WatchMetrics::add(const WatchedScan& scan) {
    ++scans_;
    // The latest scan's figures are those of the latest scan that ran to its end.
    if (scan.failed) {
        ++failures_;
    } else {
        lastDuration_ = scan.durationSeconds;
        lastFinished_ = scan.finished;
        verdicts_ = {};
    }
    for (const WatchedHost& host : scan.hosts) {
        const HostRecord& r = host.record;
        for (size_t i = 0; i < std::size(CountedVerdicts) && !scan.failed; ++i)
            if (r.verdict == CountedVerdicts[i]) ++verdicts_[i];
        if (!r.address || r.verdict == HostVerdict::Unreported) continue;
        const auto known = hosts_.find(*r.address);
        if (!HostAnswered(r)) {
            // Gone, or never there: only a host seen before is kept, as absent.
            if (known != hosts_.end()) known->second.up = known->second.present = false;
            continue;
        }
        KnownHost& entry = hosts_[*r.address];
        entry.host = host;
        entry.up = r.verdict == HostVerdict::Echo;
        entry.present = true;
        entry.lastSeen = scan.started;
    }
    for (const HostChange& change : scan.changes) {
        const bool kinds[] = {change.presence == Presence::New,
                              change.presence == Presence::Back,
                              change.presence == Presence::Gone,
                              change.hardwareChanged,
                              change.hardwareRotated,
                              change.nameChanged};
        for (size_t i = 0; i < std::size(kinds); ++i) changes_[i] += kinds[i] ? 1 : 0;
    }
}

std::string WatchMetrics::exposition() const {
    Family up{"vorlan_host_up", "1 when the host answered an echo in the latest scan, else 0", MetricType::Gauge, {}};
    Family present{"vorlan_host_present",
                   "1 when the host was there in the latest scan (an echo reply, or on the local link without one), "
                   "else 0",
                   MetricType::Gauge,
                   {}};
    Family roundTrip{
        "vorlan_host_round_trip_seconds", "The host's echo round trip in the latest scan", MetricType::Gauge, {}};
    Family lastSeen{"vorlan_host_last_seen_timestamp_seconds",
                    "The start of the latest scan in which the host was there",
                    MetricType::Gauge,
                    {}};
    for (const auto& [address, known] : hosts_) {
        const std::vector<Label> labels = HostLabels(known.host);
        up.samples.push_back({"", labels, known.up ? 1.0 : 0.0});
        present.samples.push_back({"", labels, known.present ? 1.0 : 0.0});
        const HostRecord& r = known.host.record;
        if (known.up && (r.roundTripUs || r.roundTripMs))
            roundTrip.samples.push_back(
                {"", labels, r.roundTripUs ? double(*r.roundTripUs) / 1e6 : double(*r.roundTripMs) / 1e3});
        lastSeen.samples.push_back({"", labels, double(known.lastSeen)});
    }
    Family scans{
        "vorlan_scans_total", "Scans finished since the watch began", MetricType::Counter, {{"", {}, double(scans_)}}};
    Family failures{"vorlan_scan_failures_total",
                    "Scans that could not run to their end",
                    MetricType::Counter,
                    {{"", {}, double(failures_)}}};
    Family duration{"vorlan_scan_duration_seconds", "How long the latest scan took", MetricType::Gauge, {}};
    Family finished{"vorlan_scan_last_finished_timestamp_seconds", "When the latest scan ended", MetricType::Gauge, {}};
    if (scans_ > 0) {
        duration.samples.push_back({"", {}, lastDuration_});
        finished.samples.push_back({"", {}, double(lastFinished_)});
    }
    Family verdicts{"vorlan_scan_hosts", "The addresses of the latest scan by verdict", MetricType::Gauge, {}};
    for (size_t i = 0; i < std::size(CountedVerdicts); ++i)
        verdicts.samples.push_back(
            {"", {{"verdict", std::string(VerdictWord(CountedVerdicts[i]))}}, double(verdicts_[i])});
    Family changes{
        "vorlan_scan_changes_total", "Changes found since the watch began, by kind", MetricType::Counter, {}};
    for (size_t i = 0; i < std::size(ChangeKindNames); ++i)
        changes.samples.push_back({"", {{"kind", ChangeKindNames[i]}}, double(changes_[i])});
    return metrics::Exposition(
        {up, present, roundTrip, lastSeen, scans, failures, duration, finished, verdicts, changes});
}

PingMetrics::PingMetrics(std::string address)
    : address_(std::move(address)), buckets_(PingRoundTripBounds.size() + 1) {}

void PingMetrics::add(bool replied, int64_t roundTripUs) {
    ++sent_;
    if (!replied) return;
    ++replies_;
    const double seconds = double(roundTripUs) / 1e6;
    sumSeconds_ += seconds;
    const auto bound = std::lower_bound(PingRoundTripBounds.begin(), PingRoundTripBounds.end(), seconds);
    ++buckets_[size_t(bound - PingRoundTripBounds.begin())];
}

std::string PingMetrics::exposition() const {
    const std::vector<Label> labels = {{"address", address_}};
    return metrics::Exposition({
        {"vorlan_ping_round_trip_seconds", "The round trips of the echoes that were answered", MetricType::Histogram,
         metrics::HistogramSamples(labels, PingRoundTripBounds, buckets_, sumSeconds_, replies_)},
        {"vorlan_ping_echoes_total", "Echo requests sent", MetricType::Counter, {{"", labels, double(sent_)}}},
        {"vorlan_ping_lost_echoes_total",
         "Echo requests that got no reply",
         MetricType::Counter,
         {{"", labels, double(sent_ - replies_)}}},
    });
}

} // namespace vorlan::cli
