// The command line of vorlan-scan, read into plain options: the mode, the output
// format, the scan's ranges and the ping's host and count. Pure: nothing is
// resolved or opened here, and every refusal is one line for the user.
#pragma once

#include "history/device_notices.hpp"
#include "host/ip_address.hpp"
#include "metrics/metrics_endpoint.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::cli {

enum class Mode { Scan, Ping, Wake, Label, Help, Version };
enum class OutputFormat { Text, Csv, JsonLines };

// Workers in flight at once unless --parallel says otherwise: each probes one
// address, one echo at a time, so at most this many echoes are in flight.
inline constexpr int DefaultParallel = 256;
inline constexpr int MaxParallel = 1024;
// The ping mode's echo wait and retries unless --timeout and --retries say
// otherwise: the monitor's 500 ms, no retry.
inline constexpr int DefaultPingTimeoutMs = 500;
inline constexpr int MaxTimeoutMs = 60000;
inline constexpr int MaxRetries = 10;
// The ping mode's pause between two echoes: the monitor's first interval.
inline constexpr int PingIntervalMs = 600;
// --watch: the seconds from one scan's start to the next one's, at most a day.
inline constexpr int MaxWatchSeconds = 86400;

struct Options {
    Mode mode = Mode::Scan;
    OutputFormat format = OutputFormat::Text;
    bool aliveOnly = false;
    // The scan history: each finished scan is stored unless --no-history (or the
    // desktop's setting) says otherwise; --change-field adds what changed to every
    // record, --changes prints only the records of addresses that changed.
    bool noHistory = false;
    bool changeField = false;
    bool changesOnly = false;
    NoticeKinds notify; // --notify[=KINDS]: new devices, gone and back; none unless asked
    // --services: the services of the addresses that are there, on the ports of
    // --services=PORTS or else of the user's list.
    bool services = false;
    std::string servicesPorts;
    int parallel = DefaultParallel;
    std::optional<int> timeoutMs;
    std::optional<int> retries;
    std::optional<int64_t> count; // ping mode; none: until interrupted
    std::string pingHost;
    std::optional<IpAddress::Family> family; // -4 or -6: the ping's address family
    std::string workerPath;                  // --worker, or empty
    std::vector<std::string> ranges;         // scan mode's operands as given (--wake's too)
    // --label MAC NAME: the device's hardware address as "AA-BB-CC-DD-EE-FF", and
    // its name, trimmed ("" removes it).
    std::string labelHardware, label;
    // --watch: the ranges scanned again and again, this many seconds apart, each
    // change printed once its entry has settled.
    std::optional<int> watchSeconds;
    // --metrics: where the metrics are served (a watch's or a ping run's).
    std::optional<metrics::MetricsEndpoint> metrics;
};

// Options, or the one-line refusal (without the program's name) in `error`.
struct ParsedArguments {
    Options options;
    std::string error;
};

// Reads argv[1..]: options may stand before, between and after the operands, as
// "--name value" or "--name=value" ("-c N" and "-cN" for the count); "--" ends the
// options. --help and --version win over everything else that follows them.
ParsedArguments ParseArguments(const std::vector<std::string_view>& arguments);

// The --help text.
std::string HelpText();

} // namespace vorlan::cli
