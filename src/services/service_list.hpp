// The ports that a services probe tries: the user's plain file of lines
// "PORT NAME [PROBE]", its defaults, and the --services=PORTS list of the command
// line. Pure text work; the file itself is read in service_list_file_linux.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// What is asked of an open port beyond the connection itself.
enum class ProbeKind {
    None,  // the port's name alone
    Ssh,   // the server's first line (its banner)
    Http,  // GET /: the page's title and the Server header
    Https, // the same over TLS, with the certificate's names (trust not checked)
};

struct ServicePort {
    uint16_t port = 0;
    std::string name;
    ProbeKind probe = ProbeKind::None;
    bool operator==(const ServicePort&) const = default;
};

// "none", "ssh", "http", "https".
std::string_view ProbeKindWord(ProbeKind kind);

// The default list's file, with its comments: what is written where the user has
// no file.
std::string DefaultServiceListText();
// The default list, as DefaultServiceListText() reads.
std::vector<ServicePort> DefaultServicePorts();

// A list read from a file's text. Blank lines and "#" comments are skipped; a bad
// line is told in `problems` ("line 7: ...") and left out, the rest kept. A port
// given twice keeps its first line.
struct ServiceList {
    std::vector<ServicePort> ports;
    std::vector<std::string> problems;
};
ServiceList ParseServiceList(std::string_view text);

// --services=PORTS: ports and ranges "A-B" joined by commas ("22,80,8000-8010"),
// at most MaxListedPorts in all. Each takes its name and probe from `known` (the
// user's list), else the name "unknown" (as nmap names a port it does not
// know) with no probe. The ports, or an error for the user
// in `error`.
inline constexpr size_t MaxListedPorts = 1024;
struct PortsOption {
    std::vector<ServicePort> ports;
    std::string error;
};
PortsOption ParsePortsOption(std::string_view text, const std::vector<ServicePort>& known);

} // namespace vorlan
