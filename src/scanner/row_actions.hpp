// What the actions of a result row open, without the desktop: the web addresses
// of a host, its file shares, and the argument vector of a terminal that runs a
// command. The address always travels as one argument, never through a shell.
#pragma once

#include "host/host_record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlan {

// An open web port of a host, as a services probe found it.
struct WebPort {
    uint16_t port = 80;
    bool tls = false; // https
    bool operator==(const WebPort&) const = default;
};

// The address a row's actions act on: the record's, else its IP text read as a
// dotted IPv4 address (an entry not reported yet); none for anything else.
std::optional<IpAddress> RowAddress(const HostRecord& record);

// "Open in Browser"'s addresses: with no open web port known, http://A/ and
// https://A/ (ports 80 and 443); else one per known port, in its order, the port
// named where it is not its scheme's default ("http://A:8080/").
std::vector<std::string> WebAddresses(const IpAddress& address, const std::vector<WebPort>& known);

// "smb://A", the file shares of the host, for the desktop's file manager.
std::string ShareAddress(const IpAddress& address);

// The terminal programs to try, in turn: TERMINAL's (when set and not empty),
// then Debian's x-terminal-emulator.
std::vector<std::string> TerminalCandidates(const char* terminalVariable);

// The terminal's argument vector that runs `command` in it: the program, "-e"
// and the command's words, as x-terminal-emulator takes them.
std::vector<std::string> TerminalArguments(const std::string& terminal, const std::vector<std::string>& command);

} // namespace vorlan
