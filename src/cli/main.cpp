// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of vorlan-scan, the command-line program beside the desktop one: the
// range scan and the ping run on the same engines, without a window. Before main
// runs, the start-up step of platform/icmp_privilege.hpp has kept the raw ICMP
// socket (for --ping, where the package gave the file the capability) and dropped
// every capability.
#include "cli/arguments.hpp"
#include "cli/exit_status.hpp"
#include "cli/label_command_linux.hpp"
#include "cli/ping_command_linux.hpp"
#include "cli/scan_command_linux.hpp"
#include "cli/session_linux.hpp"
#include "cli/targets.hpp"
#include "cli/wake_command_linux.hpp"
#include "cli/watch_command_linux.hpp"
#include "platform/echo.hpp"
#include "platform/file_io.hpp"
#include "platform/netinfo.hpp"
#include "scanner/scan_range.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace vorlan;
using namespace vorlan::cli;

int Refuse(const std::string& message) {
    std::fprintf(stderr, "vorlan-scan: %s\nTry 'vorlan-scan --help' for more information.\n", message.c_str());
    return ExitStatus::BadArguments;
}

// --help and --version: a text that cannot be written is a system failure, told as
// the records' is (a closed pipe still ends the program by its signal).
int Answer(const std::string& text) {
    if (WriteAll(STDOUT_FILENO, text)) return ExitStatus::AllReachable;
    std::fprintf(stderr, "vorlan-scan: %s\n", OutputFailure(errno).c_str());
    return ExitStatus::SystemFailure;
}

// The ping's host: an IPv6 address (with its zone, if any), an IPv4 address, or a
// name to resolve; the refusal of anything else, or of a family -4 or -6 rules out.
struct PingHost {
    std::string address, hostName, error;
};

PingHost PingAddress(const Options& options) {
    const std::string& host = options.pingHost;
    const std::string_view plain = std::string_view(host).substr(0, host.find('%'));
    if (IpAddress::FromV6Text(plain)) {
        if (options.family == IpAddress::Family::V4) return {{}, {}, "-4 does not go with the IPv6 address " + host};
        if (plain.size() < host.size()) {
            const std::string zone = host.substr(plain.size() + 1);
            if (Ipv6ZoneIndex(zone) == 0) return {{}, {}, "no interface '" + zone + "' for the IPv6 address " + host};
        }
        return {host, {}, {}};
    }
    if (host.find(':') != std::string::npos) return {{}, {}, "bad IPv6 address " + host};
    const Target target = ParseTarget(host, MaxScanAddresses);
    if (!target.error.empty()) return {{}, {}, target.error};
    if (target.addresses.size() > 1) return {{}, {}, "--ping takes one host, not the range " + host};
    if (!target.hostName.empty()) return {{}, target.hostName, {}};
    if (options.family == IpAddress::Family::V6) return {{}, {}, "-6 does not go with the IPv4 address " + host};
    return {target.addresses.front().text(), {}, {}};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> words(argv + 1, argv + argc);
    const ParsedArguments parsed = ParseArguments(words);
    if (!parsed.error.empty()) return Refuse(parsed.error);
    const Options& options = parsed.options;
    if (options.mode == Mode::Help) return Answer(HelpText());
    if (options.mode == Mode::Version) return Answer("vorlan-scan " VORLAN_VERSION "\n");

    if (options.mode == Mode::Wake) {
        const WakeTargets wake = ParseWakeTargets(options.ranges);
        if (!wake.error.empty()) return Refuse(wake.error);
        return RunWake(wake.targets);
    }
    if (options.mode == Mode::Label) {
        Session session;
        return RunLabel(options, session);
    }

    if (options.mode == Mode::Ping) {
        std::string address;
        std::string hostName;
        if (const auto text = PingAddress(options); !text.error.empty())
            return Refuse(text.error);
        else if (!text.hostName.empty())
            hostName = text.hostName;
        else
            address = text.address;
        Session session;
        if (!hostName.empty()) {
            // A name: IPv4 first, as ever, and IPv6 when it has no IPv4 address.
            const bool v4 = options.family != IpAddress::Family::V6, v6 = options.family != IpAddress::Family::V4;
            if (v4) address = ResolveHostName(hostName);
            if (address.empty() && v6) address = ResolveHostName6(hostName);
        }
        if (address.empty()) {
            session.tell("cannot resolve the host name " + hostName);
            return ExitStatus::NameNotFound;
        }
        return RunPing(options, address, session);
    }

    // Every operand is checked before any name is resolved or anything is sent.
    const Targets parsedTargets = ParseTargets(options.ranges, MaxScanAddresses);
    if (!parsedTargets.error.empty()) return Refuse(parsedTargets.error);
    const std::vector<Target>& targets = parsedTargets.targets;

    Session session;
    std::vector<std::string> addresses;
    bool namesNotFound = false;
    for (const Target& target : targets) {
        if (target.hostName.empty()) {
            for (const IpAddress& address : target.addresses) addresses.push_back(address.text());
            continue;
        }
        std::string address = ResolveHostName(target.hostName);
        if (address.empty()) {
            session.tell("cannot resolve the host name " + target.hostName);
            namesNotFound = true;
        } else {
            addresses.push_back(std::move(address));
        }
    }
    if (options.watchSeconds) return RunWatch(options, addresses, namesNotFound, session);
    return RunScan(options, addresses, namesNotFound, session);
}
