#include "cli/arguments.hpp"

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

} // namespace

ParsedArguments ParseArguments(const std::vector<std::string_view>& arguments) {
    ParsedArguments parsed;
    Options& o = parsed.options;
    bool ping = false;
    bool counted = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view word = arguments[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            o.ranges.emplace_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            o.mode = Mode::Help;
            return parsed;
        }
        if (word == "--version" || word == "-V") {
            o.mode = Mode::Version;
            return parsed;
        }
        if (word == "--alive") {
            o.aliveOnly = true;
            continue;
        }
        if (word == "--no-history") {
            o.noHistory = true;
            continue;
        }
        if (word == "--change-field" || word == "--changes") {
            o.changeField = true;
            o.changesOnly = o.changesOnly || word == "--changes";
            continue;
        }
        // An option with its value: "--name value", "--name=value", "-c N", "-cN".
        std::string name(word);
        std::optional<std::string_view> inlineValue;
        if (word.starts_with("--")) {
            if (const size_t eq = word.find('='); eq != std::string_view::npos) {
                name = std::string(word.substr(0, eq));
                inlineValue = word.substr(eq + 1);
            }
        } else if (word.size() > 2 && word[0] == '-' && word[1] == 'c') {
            name = "-c";
            inlineValue = word.substr(2);
        }
        static const char* const valued[] = {"--format", "--timeout", "--retries", "--parallel",
                                             "--worker", "--ping",    "--count",   "-c"};
        bool known = false;
        for (const char* v : valued) known = known || name == v;
        if (!known) {
            parsed.error = "unknown option " + Quoted(word);
            return parsed;
        }
        std::string_view value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            parsed.error = "option " + name + " needs a value";
            return parsed;
        }
        if (name == "--format") {
            if (value == "text")
                o.format = OutputFormat::Text;
            else if (value == "csv")
                o.format = OutputFormat::Csv;
            else if (value == "jsonl")
                o.format = OutputFormat::JsonLines;
            else {
                parsed.error = "bad format " + Quoted(value) + " (text, csv or jsonl)";
                return parsed;
            }
        } else if (name == "--timeout") {
            const auto ms = Number(value, 1, MaxTimeoutMs);
            if (!ms) {
                parsed.error = "bad timeout " + Quoted(value) + " (1 to " + std::to_string(MaxTimeoutMs) + " ms)";
                return parsed;
            }
            o.timeoutMs = int(*ms);
        } else if (name == "--retries") {
            const auto n = Number(value, 0, MaxRetries);
            if (!n) {
                parsed.error = "bad retry count " + Quoted(value) + " (0 to " + std::to_string(MaxRetries) + ")";
                return parsed;
            }
            o.retries = int(*n);
        } else if (name == "--parallel") {
            const auto n = Number(value, 1, MaxParallel);
            if (!n) {
                parsed.error = "bad worker count " + Quoted(value) + " (1 to " + std::to_string(MaxParallel) + ")";
                return parsed;
            }
            o.parallel = int(*n);
        } else if (name == "--worker") {
            if (value.empty()) {
                parsed.error = "option --worker needs a file";
                return parsed;
            }
            o.workerPath = std::string(value);
        } else if (name == "--ping") {
            if (value.empty()) {
                parsed.error = "option --ping needs a host";
                return parsed;
            }
            ping = true;
            o.pingHost = std::string(value);
        } else {
            const auto n = Number(value, 1, INT32_MAX);
            if (!n) {
                parsed.error = "bad count " + Quoted(value) + " (1 to " + std::to_string(INT32_MAX) + ")";
                return parsed;
            }
            counted = true;
            o.count = *n;
        }
    }
    if (ping) {
        o.mode = Mode::Ping;
        if (!o.ranges.empty())
            parsed.error = "--ping takes one host and no range (" + Quoted(o.ranges.front()) + ")";
        else if (o.aliveOnly)
            parsed.error = "--alive applies to scans, not to --ping";
        else if (o.parallel != DefaultParallel)
            parsed.error = "--parallel applies to scans, not to --ping";
        else if (o.changeField || o.noHistory)
            parsed.error = "the scan history applies to scans, not to --ping";
        return parsed;
    }
    o.mode = Mode::Scan;
    if (counted)
        parsed.error = "-c applies to --ping only";
    else if (o.timeoutMs)
        parsed.error = "--timeout applies to --ping only: the scan worker waits a fixed 1000 ms for each echo";
    else if (o.retries)
        parsed.error = "--retries applies to --ping only: the scan worker sends a fixed two echoes to each address";
    else if (o.ranges.empty())
        parsed.error = "no range given";
    else if (o.changeField && o.noHistory)
        parsed.error = "--changes and --change-field compare with the scan history, which --no-history leaves out";
    return parsed;
}

std::string HelpText() {
    return "Usage: vorlan-scan [OPTION]... RANGE...\n"
           "       vorlan-scan --ping HOST [-c COUNT] [OPTION]...\n"
           "       vorlan-scan --help | --version\n"
           "\n"
           "Scans IPv4 addresses with Vorlan's scan worker, or pings one host as Vorlan's\n"
           "monitor does, without a window. Records go to standard output, everything else\n"
           "to standard error.\n"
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
           "  --parallel N     at most N workers in flight, each probing one address\n"
           "                   (default 256, at most 1024)\n"
           "  --worker FILE    the scan worker to start (default: $VORLAN_WORKER, else the\n"
           "                   installed one, else the build's)\n"
           "  --ping HOST      ping HOST instead of scanning, with the monitor's lines\n"
           "  -c, --count N    with --ping: stop after N echoes (default: until interrupted)\n"
           "  --timeout MS     with --ping: wait MS milliseconds for each reply (default 500);\n"
           "                   a scan's worker always waits 1000 ms, so scans refuse it\n"
           "  --retries N      with --ping: send an echo that got no reply again, up to N\n"
           "                   times, before its line (default 0); a scan's worker always\n"
           "                   sends one retry, so scans refuse it\n"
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
