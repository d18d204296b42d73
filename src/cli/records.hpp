// The records vorlan-scan prints: one per scanned address, one per echo of a ping
// run, in the three output formats. Pure text work.
//   text   columns aligned for people under a header row, "-" for no value
//   csv    RFC 4180: a header row, fields quoted when they hold a comma, a quote
//          or a line break, every line ended by CR LF
//   jsonl  one JSON object per line; a byte that is no UTF-8 becomes \ufffd, a
//          control character \u00XX
#pragma once

#include "cli/arguments.hpp"
#include "scanner/scan_results.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlan::cli {

enum class Verdict {
    Alive,   // an echo reply came
    Present, // on the local link, without an echo reply
    Dead,    // neither
};
std::string_view VerdictWord(Verdict verdict); // "alive", "present", "dead"

struct AddressRecord {
    std::string address;
    Verdict verdict = Verdict::Dead;
    std::string roundTripMs; // alive only
    std::string ttl;         // alive only
    std::string hostName;
    std::string nameSource; // where the name came from: "DNS", "mDNS", "LLMNR", or empty
    std::string hardwareAddress;
    std::string vendor; // of the hardware address (VendorLabel), given by the caller
    bool operator==(const AddressRecord&) const = default;
};

// The record of a filed report: "Dead" is dead, protocol::NoEchoWord present,
// digits alive; an unreported entry (empty Ping field) or any other text is dead.
// The name is reverse DNS's, else the one the host told of itself in its names
// report (`details`, when there is one).
AddressRecord RecordOfReport(const ScanRecord& report, const NameDetails* details = nullptr);

// The header row, with its line end; nothing for jsonl. With the change field:
// its column last.
std::string AddressHeader(OutputFormat format, bool withChange = false);
// One record as one line, with its line end.
std::string AddressLine(const AddressRecord& record, OutputFormat format);
// With --changes and --change-field: the line with what changed since the scans
// before (ChangeWord, "" for no change) as its last field.
std::string AddressLineWithChange(const AddressRecord& record, const std::string& change, OutputFormat format);

struct EchoRecord {
    int64_t sequence = 0;
    std::string time;    // "MM/DD hh:mm:ss"
    std::string address; // the run's target
    bool replied = false;
    std::string status; // the monitor's status text
    int32_t roundTripMs = 0;
    int ttl = 0;
    std::string line; // the monitor's reply line
};
std::string EchoHeader(OutputFormat format);
// text: the monitor's reply line without its trailing blanks.
std::string EchoLine(const EchoRecord& record, OutputFormat format);

// One field as RFC 4180 writes it.
std::string CsvField(std::string_view text);
// A JSON string literal, quotes included.
std::string JsonString(std::string_view text);

} // namespace vorlan::cli
