#include "cli/arguments.hpp"

#include "history/device_label.hpp"
#include "host/ip_address.hpp"
#include "services/service_list.hpp"
#include "text/fields.hpp"

namespace vorlan::cli {
namespace {

// A decimal number from `least` to `most`, digits only.
std::optional<int64_t> Number(std::string_view text, int64_t least, int64_t most) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < least || value > most) return std::nullopt;
    return value;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// --notify's list: new, gone and back, joined by commas.
std::string TakeNoticeKinds(std::string_view value, NoticeKinds& kinds) {
    kinds = {};
    for (const std::string& word : SplitText(value, ',')) {
        if (word == "new")
            kinds.newDevices = true;
        else if (word == "gone")
            kinds.gone = true;
        else if (word == "back")
            kinds.back = true;
        else
            return "bad notice kind " + Quoted(word) + " (new, gone or back, joined by commas)";
    }
    return {};
}

// What a parse has seen besides the options themselves.
struct Seen {
    bool ping = false;
    bool counted = false;
    bool label = false;
};

// A whole number of the option's range into `field`, else the option's error.
template <typename Field>
std::string TakeNumber(std::string_view value, int64_t least, int64_t most, const char* what, const char* unit,
                       Field* field) {
    const auto n = Number(value, least, most);
    if (!n)
        return "bad " + std::string(what) + " " + Quoted(value) + " (" + std::to_string(least) + " to " +
               std::to_string(most) + unit + ")";
    *field = *n; // within the range of the field's type
    return {};
}

// One option that takes a value: its error, or "" once it is taken.
struct ValuedOption {
    const char* name;
    std::string (*take)(std::string_view value, Options& o, Seen& seen);
};

constexpr ValuedOption ValuedOptions[] = {
    {"--format",
     [](std::string_view value, Options& o, Seen&) -> std::string {
         if (value == "text")
             o.format = OutputFormat::Text;
         else if (value == "csv")
             o.format = OutputFormat::Csv;
         else if (value == "jsonl")
             o.format = OutputFormat::JsonLines;
         else
             return "bad format " + Quoted(value) + " (text, csv or jsonl)";
         return {};
     }},
    {"--timeout", [](std::string_view value, Options& o,
                     Seen&) { return TakeNumber(value, 1, MaxTimeoutMs, "timeout", " ms", &o.timeoutMs); }},
    {"--retries", [](std::string_view value, Options& o,
                     Seen&) { return TakeNumber(value, 0, MaxRetries, "retry count", "", &o.retries); }},
    {"--parallel", [](std::string_view value, Options& o,
                      Seen&) { return TakeNumber(value, 1, MaxParallel, "worker count", "", &o.parallel); }},
    {"--worker",
     [](std::string_view value, Options& o, Seen&) -> std::string {
         if (value.empty()) return "option --worker needs a file";
         o.workerPath = std::string(value);
         return {};
     }},
    {"--ping",
     [](std::string_view value, Options& o, Seen& seen) -> std::string {
         if (value.empty()) return "option --ping needs a host";
         seen.ping = true;
         o.pingHost = std::string(value);
         return {};
     }},
    {"--watch", [](std::string_view value, Options& o,
                   Seen&) { return TakeNumber(value, 1, MaxWatchSeconds, "watch interval", " s", &o.watchSeconds); }},
    {"--metrics",
     [](std::string_view value, Options& o, Seen&) -> std::string {
         // [ADDRESS:]PORT, the address an IPv4 one.
         metrics::MetricsEndpoint endpoint;
         std::string_view port = value;
         if (const size_t colon = value.rfind(':'); colon != std::string_view::npos) {
             endpoint.address = std::string(value.substr(0, colon));
             port = value.substr(colon + 1);
             if (!IpAddress::FromV4Text(endpoint.address))
                 return "bad metrics address " + Quoted(value) + " (an IPv4 address, then :PORT)";
         }
         const std::string error = TakeNumber(port, 1, 65535, "metrics port", "", &endpoint.port);
         if (!error.empty()) return error;
         o.metrics = endpoint;
         return {};
     }},
    {"--services",
     [](std::string_view value, Options& o, Seen&) -> std::string {
         const PortsOption ports = ParsePortsOption(value, {});
         if (!ports.error.empty()) return ports.error;
         o.services = true;
         o.servicesPorts = std::string(value);
         return {};
     }},
    {"--count",
     [](std::string_view value, Options& o, Seen& seen) {
         seen.counted = true;
         return TakeNumber(value, 1, INT32_MAX, "count", "", &o.count);
     }},
    {"--notify", [](std::string_view value, Options& o, Seen&) { return TakeNoticeKinds(value, o.notify); }},
    {"--label",
     [](std::string_view value, Options& o, Seen& seen) -> std::string {
         std::string error;
         const auto hardware = DeviceAddressOf(value, error);
         if (!hardware) return error;
         seen.label = true;
         o.labelHardware = hardware->text();
         return {};
     }},
};

// A switch without a value: true when `word` is one (and, for --help and
// --version, the mode is set and parsing ends).
bool TakeSwitch(std::string_view word, Options& o) {
    if (word == "--help" || word == "-h")
        o.mode = Mode::Help;
    else if (word == "--version" || word == "-V")
        o.mode = Mode::Version;
    else if (word == "--alive")
        o.aliveOnly = true;
    else if (word == "--wake")
        o.mode = Mode::Wake;
    else if (word == "--no-history")
        o.noHistory = true;
    else if (word == "--notify")
        o.notify.newDevices = true;
    else if (word == "--services")
        o.services = true;
    else if (word == "--change-field" || word == "--changes") {
        o.changeField = true;
        o.changesOnly = o.changesOnly || word == "--changes";
    } else
        return false;
    return true;
}

// The option a word names and its value when the word holds it: "--name=value",
// "-cN" (-c is --count).
std::pair<std::string, std::optional<std::string_view>> SplitOption(std::string_view word) {
    if (word.starts_with("--")) {
        if (const size_t eq = word.find('='); eq != std::string_view::npos)
            return {std::string(word.substr(0, eq)), word.substr(eq + 1)};
        return {std::string(word), std::nullopt};
    }
    if (word.size() > 2 && word[1] == 'c') return {"--count", word.substr(2)};
    return {word == "-c" ? "--count" : std::string(word), std::nullopt};
}

// What a ping run cannot take.
std::string PingRunError(const Options& o) {
    if (!o.ranges.empty()) return "--ping takes one host and no range (" + Quoted(o.ranges.front()) + ")";
    if (o.aliveOnly) return "--alive applies to scans, not to --ping";
    if (o.parallel != DefaultParallel) return "--parallel applies to scans, not to --ping";
    if (o.changeField || o.noHistory || o.notify.any()) return "the scan history applies to scans, not to --ping";
    if (o.services) return "--services applies to scans, not to --ping";
    if (o.watchSeconds) return "--watch applies to scans, not to --ping";
    return {};
}

// --label takes its name as its one operand and nothing of a scan.
std::string LabelError(Options& o) {
    if (o.ranges.size() != 1)
        return "--label takes a hardware address and a name (\"\" removes the name), as --label "
               "AA-BB-CC-DD-EE-FF 'Kitchen printer'";
    o.label = TrimmedDeviceLabel(o.ranges.front());
    o.ranges.clear();
    if (std::string error = DeviceLabelError(o.label); !error.empty()) return error;
    if (o.changeField || o.noHistory || o.aliveOnly || o.notify.any() || o.parallel != DefaultParallel || o.timeoutMs ||
        o.retries || o.count || !o.pingHost.empty() || o.watchSeconds || o.metrics || o.services)
        return "--label names a device and takes no option of a scan or a ping";
    return {};
}

// What a wake-up cannot take: it sends one packet per operand and nothing else.
std::string WakeError(const Options& o, const Seen& seen) {
    if (seen.ping) return "--wake and --ping do not go together";
    if (o.ranges.empty()) return "--wake needs a hardware address or an IPv4 address";
    if (o.aliveOnly || o.changeField || o.noHistory || o.parallel != DefaultParallel || seen.counted || o.timeoutMs ||
        o.retries || !o.workerPath.empty() || o.format != OutputFormat::Text || o.notify.any() || o.watchSeconds ||
        o.metrics || o.services)
        return "--wake takes hardware addresses and IPv4 addresses, and no other option";
    return {};
}

// -4 or -6 (as ping takes them): the family; a second, other one is refused.
bool TakeFamily(std::string_view word, Options& o, std::string& error) {
    if (word != "-4" && word != "-6") return false;
    const auto family = word == "-4" ? IpAddress::Family::V4 : IpAddress::Family::V6;
    if (o.family && *o.family != family) error = "-4 and -6 exclude each other";
    o.family = family;
    return true;
}

// What a scan cannot take.
std::string ScanError(const Options& o, const Seen& seen) {
    if (seen.counted) return "-c applies to --ping only";
    if (o.family) return "-4 and -6 apply to --ping only: a scan is IPv4";
    if (o.timeoutMs) return "--timeout applies to --ping only: the scan worker waits a fixed 1000 ms for each echo";
    if (o.retries) return "--retries applies to --ping only: the scan worker sends a fixed two echoes to each address";
    if (o.ranges.empty()) return "no range given";
    if (o.watchSeconds && o.noHistory)
        return "--watch finds the changes in the scan history, which --no-history leaves out";
    if (o.changeField && o.noHistory)
        return "--changes and --change-field compare with the scan history, which --no-history leaves out";
    if (o.notify.any() && o.noHistory) return "--notify compares with the scan history, which --no-history leaves out";
    if (o.metrics && !o.watchSeconds) return "--metrics goes with --watch or --ping";
    return {};
}

} // namespace

ParsedArguments ParseArguments(const std::vector<std::string_view>& arguments) {
    ParsedArguments parsed;
    Options& o = parsed.options;
    Seen seen;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view word = arguments[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            o.ranges.emplace_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (TakeFamily(word, o, parsed.error)) {
            if (!parsed.error.empty()) return parsed;
        } else if (TakeSwitch(word, o)) {
            if (o.mode == Mode::Help || o.mode == Mode::Version) return parsed;
        } else {
            const auto [name, inlineValue] = SplitOption(word);
            const ValuedOption* option = nullptr;
            for (const ValuedOption& v : ValuedOptions)
                if (name == v.name) option = &v;
            if (!option) {
                parsed.error = "unknown option " + Quoted(word);
                return parsed;
            }
            if (!inlineValue && i + 1 == arguments.size()) {
                parsed.error = "option " + std::string(word.starts_with("--") ? name : "-c") + " needs a value";
                return parsed;
            }
            parsed.error = option->take(inlineValue ? *inlineValue : arguments[++i], o, seen);
            if (!parsed.error.empty()) return parsed;
        }
    }
    if (o.mode == Mode::Wake) {
        parsed.error = seen.label ? "--wake and --label do not go together" : WakeError(o, seen);
        return parsed;
    }
    if (seen.label) {
        o.mode = Mode::Label;
        parsed.error = seen.ping ? "--label names a device and takes no option of a scan or a ping" : LabelError(o);
        return parsed;
    }
    o.mode = seen.ping ? Mode::Ping : Mode::Scan;
    // A watch prints the changes alone, each with its field.
    if (o.watchSeconds && !seen.ping) o.changeField = o.changesOnly = true;
    parsed.error = seen.ping ? PingRunError(o) : ScanError(o, seen);
    return parsed;
}

std::string HelpText() {
    return "Usage: vorlan-scan [OPTION]... RANGE...\n"
           "       vorlan-scan --watch SECONDS [--metrics [ADDRESS:]PORT] [OPTION]... RANGE...\n"
           "       vorlan-scan --ping HOST [-c COUNT] [--metrics [ADDRESS:]PORT] [OPTION]...\n"
           "       vorlan-scan --wake MAC|ADDRESS...\n"
           "       vorlan-scan --label HARDWARE-ADDRESS NAME\n"
           "       vorlan-scan --help | --version\n"
           "\n"
           "Scans IPv4 addresses with Vorlan's scan worker, or pings one host as Vorlan's\n"
           "monitor does, without a window. Records go to standard output, everything else\n"
           "to standard error. A scan also sends one ICMPv6 echo to all nodes (ff02::1) of\n"
           "each local link it scans: each record lists the host's IPv6 addresses, and the\n"
           "hosts known only by IPv6 follow the others.\n"
           "\n"
           "RANGE is A-B (every address from A to B), A.B.C.D/NN (the block, without its\n"
           "network and broadcast address when it holds more than two), an address or a\n"
           "host name; at most 32,768 addresses in all.\n"
           "\n"
           "  --format FORMAT  text (aligned, with a header row; the default), csv (RFC 4180,\n"
           "                   with a header row) or jsonl (one JSON object per line)\n"
           "  --alive          print only the addresses that are there: alive (they answered\n"
           "                   an echo) and present (on the local link without an echo reply)\n"
           "  --changes        print only the addresses that changed since the scans before\n"
           "                   (new, back, gone, hardware address or name changed), each\n"
           "                   with the change field\n"
           "  --change-field   add the change field to every record (empty: no change)\n"
           "  --no-history     neither store this scan in the scan history nor compare it\n"
           "  --services[=PORTS]  connect to the TCP ports of each address that is there and\n"
           "                   add what listens to its record (the services field): the\n"
           "                   ports of $XDG_CONFIG_HOME/vorlan/services.conf (written with\n"
           "                   the defaults when missing), or PORTS, such as 22,80,8000-8010\n"
           "  --notify[=KINDS] a desktop notice for each new device (a hardware address no\n"
           "                   scan saw before); KINDS: new, gone or back, joined by commas\n"
           "                   (default new)\n"
           "  --label HARDWARE-ADDRESS NAME\n"
           "                   name the device with that hardware address (\"\" removes the\n"
           "                   name); scans show the name in the label field\n"
           "  --parallel N     at most N addresses in flight, up to 64 to a worker\n"
           "                   (default 256, at most 1024)\n"
           "  --worker FILE    the scan worker to start (default: $VORLAN_WORKER, else the\n"
           "                   installed one, else the build's)\n"
           "  --watch SECONDS  scan again and again, each scan SECONDS after the one before\n"
           "                   began (once it has ended), store each in the scan history and\n"
           "                   print each change it finds, with the change field,\n"
           "                   until interrupted\n"
           "  --metrics [ADDRESS:]PORT\n"
           "                   with --watch or --ping: serve the metrics for Prometheus at\n"
           "                   http://ADDRESS:PORT/metrics (ADDRESS 127.0.0.1 by default)\n"
           "  --ping HOST      ping HOST instead of scanning, with the monitor's lines; HOST\n"
           "                   may be an IPv6 address (fe80::1%eth0 with its interface) or a\n"
           "                   name that resolves to IPv4, else to IPv6\n"
           "  -4, -6           with --ping: IPv4 or IPv6 only\n"
           "  -c, --count N    with --ping: stop after N echoes (default: until interrupted)\n"
           "  --timeout MS     with --ping: wait MS milliseconds for each reply (default 500);\n"
           "                   a scan's worker always waits 1000 ms, so scans refuse it\n"
           "  --retries N      with --ping: send an echo that got no reply again, up to N\n"
           "                   times, before its line (default 0); a scan's worker always\n"
           "                   sends one retry, so scans refuse it\n"
           "  --wake           send a wake-on-LAN packet (UDP broadcast to port 9) to each\n"
           "                   operand: a hardware address (AA-BB-CC-DD-EE-FF, AA:BB:..),\n"
           "                   or an IPv4 address whose hardware address the scan\n"
           "                   history knows (one it does not know: exit status 2)\n"
           "  --help           print this help and exit\n"
           "  --version        print the version and exit\n"
           "\n"
           "Each finished scan is stored in the scan history the desktop program keeps,\n"
           "$XDG_DATA_HOME/vorlan/history.sqlite, unless its setting turns it off.\n"
           "\n"
           "Exit status: 0 all reachable (with --ping: a reply came), 1 some not, 2 a name\n"
           "was not found, 3 bad arguments, 4 a system failure. The manual page\n"
           "vorlan-scan(1) describes the records of each format.\n";
}

} // namespace vorlan::cli
