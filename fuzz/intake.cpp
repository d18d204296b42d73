// Fuzz target: the result-message intake (ReceiveCopyData, scanner/scan_run.hpp),
// in both message modes, filing a run of messages into a fresh scan of a few
// addresses, each entry typed from its texts and its names report, and the text
// export of what was filed.
// Input: mode byte (0 Scan, 1 Ping, 2 neither), entry count byte (0 to 15),
// then messages until the input ends, each: kind (LE32), byte count (LE32, the
// sender's cbData), payload length (LE16), payload bytes. Kinds 4, 5 and 6 are the
// names, timing and link reports, filed beside the entries; kind 8 the entry end of
// the many-address mode, which may carry a timing report's text.
#include "fuzz_input.hpp"

#include "scanner/scan_export.hpp"
#include "scanner/scan_run.hpp"
#include "text/utf8.hpp"

#include <algorithm>

using namespace vorlan;

namespace {

bool Trimmed(const std::string& text) { return text.empty() || (text.front() != ' ' && text.back() != ' '); }

// A filed field: one trimmed field of one received text, made valid UTF-8 (each
// replaced byte takes the three of U+FFFD).
void CheckField(const std::string& field) {
    FUZZ_CHECK(field.size() <= 3 * 254);
    FUZZ_CHECK(ValidUtf8(field) == field);
    FUZZ_CHECK(field.find(',') == std::string::npos);
    FUZZ_CHECK(field.find('\0') == std::string::npos);
    FUZZ_CHECK(Trimmed(field));
}

void CheckReceivedText(std::string_view payload, uint32_t byteCount) {
    const std::string text = ReceivedText(payload, byteCount);
    const size_t arrived = std::min({payload.size(), size_t(byteCount), size_t(255)});
    FUZZ_CHECK(text.size() <= arrived);
    FUZZ_CHECK(payload.substr(0, text.size()) == text);
    // It ends at the first NUL or where the bytes that count end.
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(text.size() == arrived || payload[text.size()] == '\0');
}

struct Counters {
    int32_t received, active, dead, outstanding;
    bool operator==(const Counters&) const = default;
};

Counters CountersOf(const ScanIntakeState& scan) {
    return {scan.receivedCount, scan.activeCount, scan.deadCount, scan.outstandingCount};
}

// Every entry is the one reading of its texts and of its IP text's names and timing
// reports; a round trip in µs only where it agrees with the whole milliseconds.
void CheckTyped(const ScanIntakeState& scan) {
    for (const HostRecord& r : scan.results) {
        FUZZ_CHECK(r == TypedRecord(r.texts, scan));
        if (r.roundTripUs) FUZZ_CHECK(r.roundTripMs && *r.roundTripUs / 1000 == *r.roundTripMs);
    }
}

bool SameTexts(const ScanResults& a, const ScanResults& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const HostRecord& x, const HostRecord& y) { return x.texts == y.texts; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    static const MessageMode Modes[] = {MessageMode::Scan, MessageMode::Ping, MessageMode::None};
    ResultRoute route;
    route.messageMode = Modes[in.byte() % 3];
    const size_t entries = in.byte() % 16;

    std::vector<std::string> addresses;
    for (size_t i = 0; i < entries; ++i) addresses.push_back("10.0.0." + std::to_string(i));
    ScanRun run;
    run.reset(std::move(addresses));
    const ScanIntakeState& scan = run.intake();

    while (in.left() > 0) {
        const uint32_t kind = in.le32();
        const uint32_t byteCount = in.le32();
        const size_t length = in.le16();
        const fuzz::ExactBytes payload(in.run(length));
        CheckReceivedText(payload.text(), byteCount);

        const ScanResults resultsBefore = scan.results;
        const Counters before = CountersOf(scan);
        const std::string hostBefore = route.monitorHostText;
        const auto namesBefore = scan.nameDetails;
        const auto timesBefore = scan.roundTripsUs;
        const auto linksBefore = scan.linkHardware;
        const std::optional<int32_t> shown = ReceiveCopyData(kind, payload.text(), byteCount, route, run);

        FUZZ_CHECK(scan.results.size() == entries);
        for (size_t i = 0; i < entries; ++i) FUZZ_CHECK(scan.results[i].texts.ip == resultsBefore[i].texts.ip);
        CheckTyped(scan);
        const bool scanMessage = kind == 3 && route.messageMode == MessageMode::Scan;
        if (kind == 6 && route.messageMode == MessageMode::Scan) {
            // Beside an entry of the scan: at most one hardware address more or
            // changed, kept by a record only while it is not dead; no text and no
            // count moves.
            FUZZ_CHECK(SameTexts(scan.results, resultsBefore) && CountersOf(scan) == before && !shown);
            FUZZ_CHECK(scan.nameDetails == namesBefore && scan.roundTripsUs == timesBefore);
            FUZZ_CHECK(route.monitorHostText == hostBefore && scan.linkHardware.size() <= linksBefore.size() + 1);
            for (const auto& entry : scan.linkHardware)
                FUZZ_CHECK(std::any_of(scan.results.begin(), scan.results.end(),
                                       [&](const HostRecord& r) { return r.texts.ip == entry.first; }));
            for (const HostRecord& r : scan.results)
                if (r.verdict == HostVerdict::Dead || r.verdict == HostVerdict::Unreported) FUZZ_CHECK(!r.linkHardware);
            continue;
        }
        FUZZ_CHECK(scan.linkHardware == linksBefore);
        if ((kind == 5 || kind == 8) && route.messageMode == MessageMode::Scan) {
            // Beside an entry of the scan: at most one round trip more or changed,
            // of at most twelve digits (an entry end carries a timing report's
            // text); no text and no count moves.
            FUZZ_CHECK(SameTexts(scan.results, resultsBefore) && CountersOf(scan) == before && !shown);
            FUZZ_CHECK(scan.nameDetails == namesBefore && route.monitorHostText == hostBefore);
            FUZZ_CHECK(scan.roundTripsUs.size() <= timesBefore.size() + 1);
            for (const auto& entry : scan.roundTripsUs) {
                FUZZ_CHECK(std::any_of(scan.results.begin(), scan.results.end(),
                                       [&](const HostRecord& r) { return r.texts.ip == entry.first; }));
                FUZZ_CHECK(entry.second >= 0 && entry.second < 1'000'000'000'000);
            }
            continue;
        }
        FUZZ_CHECK(scan.roundTripsUs == timesBefore);
        if (kind == 4 && route.messageMode == MessageMode::Scan) {
            // Beside an entry of the scan, at most one of them changed; the fields
            // as the record's are, the model alone keeping its commas.
            FUZZ_CHECK(SameTexts(scan.results, resultsBefore) && CountersOf(scan) == before && !shown);
            FUZZ_CHECK(scan.nameDetails.size() <= namesBefore.size() + 1);
            for (const auto& entry : scan.nameDetails) {
                FUZZ_CHECK(std::any_of(scan.results.begin(), scan.results.end(),
                                       [&](const HostRecord& r) { return r.texts.ip == entry.first; }));
                const NameDetails& details = entry.second;
                CheckField(details.source);
                CheckField(details.name);
                for (const std::string& service : details.services) {
                    CheckField(service);
                    FUZZ_CHECK(!service.empty() && service.find(' ') == std::string::npos);
                }
                FUZZ_CHECK(ValidUtf8(details.model) == details.model && Trimmed(details.model));
                FUZZ_CHECK(details.model.find('\0') == std::string::npos);
            }
            continue;
        }
        FUZZ_CHECK(scan.nameDetails == namesBefore);
        if (kind == 3 && route.messageMode == MessageMode::Ping) {
            FUZZ_CHECK(Trimmed(route.monitorHostText) && route.monitorHostText.size() <= 255);
            FUZZ_CHECK(route.monitorHostText.find('\0') == std::string::npos);
            FUZZ_CHECK(ReceivedText(payload.text(), byteCount).find(route.monitorHostText) != std::string::npos);
        } else {
            FUZZ_CHECK(route.monitorHostText == hostBefore);
        }
        if (!scanMessage) {
            FUZZ_CHECK(scan.results == resultsBefore);
            FUZZ_CHECK(CountersOf(scan) == before);
            FUZZ_CHECK(!shown);
            continue;
        }
        // One message: one received, one less outstanding, at most one more
        // answering or dead address, at most one record written.
        const Counters after = CountersOf(scan);
        FUZZ_CHECK(after.received == before.received + 1);
        FUZZ_CHECK(after.outstanding == before.outstanding - 1);
        FUZZ_CHECK(after.active - before.active + after.dead - before.dead <= 1);
        FUZZ_CHECK(after.active >= before.active && after.dead >= before.dead);
        FUZZ_CHECK(shown && *shown == after.outstanding);
        size_t changed = 0;
        for (size_t i = 0; i < entries; ++i) {
            const ScanRecord& r = scan.results[i].texts;
            if (r == resultsBefore[i].texts) continue;
            ++changed;
            for (const std::string* field : {&r.ping, &r.hostName, &r.macAddress, &r.ttl}) CheckField(*field);
            static const char* const SysTypes[] = {"", "Win9x/Me", "LINUX", "Win2K/XP", "Unix", "---"};
            FUZZ_CHECK(std::find(std::begin(SysTypes), std::end(SysTypes), r.sysType) != std::end(SysTypes));
        }
        FUZZ_CHECK(changed <= 1);
    }
    // The text export: valid UTF-8, the title line and one line per entry,
    // whatever the names hold.
    const std::string text = ExportText(scan.results);
    FUZZ_CHECK(ValidUtf8(text) == text);
    size_t lineEnds = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\r' && text[at] != '\n') continue;
        FUZZ_CHECK(text.compare(at, 2, "\r\n") == 0);
        ++lineEnds;
        ++at;
    }
    FUZZ_CHECK(lineEnds == entries + 1 && text.ends_with("\r\n"));
    return 0;
}
