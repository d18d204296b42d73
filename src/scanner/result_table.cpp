#include "scanner/result_table.hpp"

#include "host/device_kind.hpp"
#include "protocol/result_protocol.hpp"

#include <algorithm>
#include <utility>

namespace vorlan {

Rgb RowColour(RowKind kind) {
    switch (kind) {
    case RowKind::Unused: return {192, 255, 255};
    case RowKind::Pending: return {255, 192, 255};
    case RowKind::Dead: return {255, 255, 192};
    case RowKind::Answered: return {128, 255, 128};
    case RowKind::Present: return {150, 200, 255};
    }
    return {192, 255, 255};
}

RowKind EntryKind(const HostRecord& record) {
    switch (record.verdict) {
    case HostVerdict::Unreported: return RowKind::Pending;
    case HostVerdict::Dead: return RowKind::Dead;
    case HostVerdict::Present: return RowKind::Present;
    case HostVerdict::Echo: break;
    }
    return RowKind::Answered;
}

RowView EntryRow(const HostRecord& record, int32_t entry, ShownDetails details) {
    const ScanRecord texts = ShownTexts(record, details);
    RowView row{std::to_string(int64_t(entry) + 1) + ".",
                texts.ip,
                {},
                texts.hostName,
                texts.macAddress,
                texts.ttl,
                EntryKind(record)};
    switch (row.kind) {
    case RowKind::Pending: row.ping = "Ping ..."; break;
    case RowKind::Dead: row.ping = "Dead"; break;
    case RowKind::Present: row.ping = std::string(protocol::NoEchoWord); break;
    case RowKind::Answered: row.ping = texts.ping + " ms"; break;
    case RowKind::Unused: break;
    }
    return row;
}

std::string HostNameTip(const HostRecord& record, ShownDetails shown) {
    const std::optional<NameDetails>& details = record.ownNames;
    std::vector<std::string> lines;
    // The Host Name cell shows the report's own text, reverse DNS's name.
    if (!record.texts.hostName.empty())
        lines.push_back("Name from " + std::string(protocol::DnsWord));
    else if (details && !details->source.empty() && !details->name.empty())
        lines.push_back("Name from " + details->source + ": " + details->name);
    if (details && !details->services.empty()) {
        std::string line = "Services: ";
        for (size_t i = 0; i < details->services.size(); ++i) line += (i ? ", " : "") + details->services[i];
        lines.push_back(std::move(line));
    }
    if (details && !details->model.empty()) lines.push_back("Model: " + details->model);
    if (shown == ShownDetails::WithLink) {
        if (const DeviceKind kind = DeviceKindOf(record); !kind.word.empty())
            lines.push_back("Kind: " + kind.word + ", from " + kind.basis);
        for (const IpAddress& address : record.ipv6) lines.push_back("IPv6: " + address.text());
    }
    std::string tip;
    for (const std::string& line : lines) tip += (tip.empty() ? "" : "\n") + line;
    return tip;
}

RowChoice ChooseRows(int32_t scrollValue, int32_t scrollMaximum, const ScanProgress& progress, size_t available) {
    if (progress.dispatchedCount <= 0) return {};
    int64_t first = 0;
    int64_t last = 0;
    if (scrollValue < TableRows - 1 && progress.dispatchTotal > TableRows - 1) {
        last = TableRows - 1;
    } else if (scrollValue > TableRows - 2 || progress.dispatchTotal > TableRows - 2) {
        first = std::max<int64_t>(0, int64_t(scrollValue) - (TableRows - 1));
        last = scrollValue;
    } else {
        last = scrollMaximum;
    }
    last = std::min({last, first + TableRows - 1, int64_t(available) - 1});
    if (last < first) return {};
    return {int32_t(first), int32_t(last - first + 1)};
}

CounterTexts CounterTextsFor(int32_t activeCount, int32_t deadCount) {
    return {std::to_string(activeCount), "/", std::to_string(deadCount)};
}

TableView DrawTable(const ScanIntakeState& intake, const ScanProgress& progress, int32_t scrollValue,
                    int32_t scrollMaximum, ShownDetails details) {
    TableView view;
    if (progress.dispatchedCount <= 0) return view;
    const RowChoice choice = ChooseRows(scrollValue, scrollMaximum, progress, intake.results.size());
    for (int32_t entry = choice.first; entry < choice.first + choice.count; ++entry) {
        const HostRecord& record = intake.results[size_t(entry)];
        view.rows.push_back(EntryRow(record, entry, details));
        view.hostTips.push_back(HostNameTip(record, details));
    }
    view.counters = CounterTextsFor(intake.activeCount, intake.deadCount);
    view.showOk =
        !progress.scanFinished && progress.dispatchTotal > 0 && intake.receivedCount >= progress.dispatchTotal;
    return view;
}

ScrollRange ScrollRangeFor(int32_t entries) {
    if (entries <= 0) return {};
    const int32_t maximum = entries - 1;
    return {maximum < TableRows ? maximum : TableRows - 1, maximum};
}

FilterMode FilterModeFromName(std::string_view name) {
    if (name == "Active") return FilterMode::Active;
    if (name == "Inactive") return FilterMode::Inactive;
    return FilterMode::All;
}

ScanResults FilteredEntries(const ScanResults& snapshot, FilterMode mode) {
    if (mode == FilterMode::All) return snapshot;
    // Active holds every present address, with an echo reply or without.
    auto keptKind = [mode](RowKind kind) {
        return mode == FilterMode::Active ? kind == RowKind::Answered || kind == RowKind::Present
                                          : kind == RowKind::Dead;
    };
    ScanResults kept;
    std::copy_if(snapshot.begin(), snapshot.end(), std::back_inserter(kept),
                 [&](const HostRecord& record) { return keptKind(EntryKind(record)); });
    return kept;
}

bool ApplyFilter(FilterMode mode, const ScanResults& snapshot, ScanIntakeState& intake, ScanProgress& progress) {
    if (snapshot.empty()) return false;
    return ShowEntries(FilteredEntries(snapshot, mode), snapshot, intake, progress);
}

bool ShowEntries(ScanResults kept, const ScanResults& snapshot, ScanIntakeState& intake, ScanProgress& progress) {
    if (snapshot.empty()) return false;
    intake.results = std::move(kept);
    for (HostRecord& record : intake.results) TakeSideReports(record, intake);
    const auto count = int32_t(intake.results.size());
    progress.dispatchedCount = count;
    progress.dispatchTotal = count;
    intake.receivedCount = 0;
    progress.okTicks = 0;
    progress.scanFinished = true;
    return true;
}

} // namespace vorlan
