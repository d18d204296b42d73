#include "services/service_list.hpp"

#include "text/fields.hpp"

#include <algorithm>
#include <optional>

namespace vorlan {
namespace {

// The default file. The ports LAN devices answer on: remote shells and desktops,
// web pages (with the usual alternates, NAS and hypervisor consoles), file
// sharing, printers, and the small servers of homes and offices.
constexpr std::string_view DefaultText = R"(# The ports that Vorlan's "Find Services" and vorlan-scan --services try,
# one a line: PORT NAME [PROBE]. PROBE is what is asked of an open port:
#   ssh    the server's first line (its banner)
#   http   GET /: the page's title and its Server header
#   https  the same over TLS, with the certificate's names (not checked)
#   none   nothing: the port's name alone (the default)
# A closed port costs one round trip; every port here is tried on every host.
# Lines starting with # are comments. Delete this file to get the defaults back.
22    ssh           ssh
2222  ssh-alt       ssh
23    telnet
53    dns
80    http          http
8080  http-alt      http
8000  http-alt      http
8008  http-alt      http
8081  http-alt      http
443   https         https
8443  https-alt     https
139   netbios-ssn
445   smb
548   afp
111   rpcbind
2049  nfs
3389  rdp
5900  vnc
5901  vnc-1
631   ipp           http
515   lpd
9100  jetdirect
1883  mqtt
8883  mqtt-tls
554   rtsp
5000  nas-http      http
5001  nas-https     https
8006  proxmox       https
9090  cockpit       https
10000 webmin        https
902   vmware-auth
)";

std::optional<uint16_t> Port(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + unsigned(c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return uint16_t(value);
}

std::optional<ProbeKind> KindOf(std::string_view word) {
    for (ProbeKind kind : {ProbeKind::None, ProbeKind::Ssh, ProbeKind::Http, ProbeKind::Https})
        if (word == ProbeKindWord(kind)) return kind;
    return std::nullopt;
}

// The words of a line split at blanks and tabs.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) words.push_back(line.substr(start, at - start));
    }
    return words;
}

// A name is printable ASCII without blanks, short.
bool GoodName(std::string_view name) {
    return name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// A word of a bad line as the problem quotes it: printable and short.
std::string Quoted(std::string_view word) {
    std::string shown;
    for (char c : word.substr(0, 40)) shown += (c >= ' ' && c < 0x7F) ? c : '?';
    return "'" + shown + (word.size() > 40 ? "...'" : "'");
}

} // namespace

std::string_view ProbeKindWord(ProbeKind kind) {
    switch (kind) {
    case ProbeKind::Ssh: return "ssh";
    case ProbeKind::Http: return "http";
    case ProbeKind::Https: return "https";
    case ProbeKind::None: break;
    }
    return "none";
}

std::string DefaultServiceListText() { return std::string(DefaultText); }

std::vector<ServicePort> DefaultServicePorts() { return ParseServiceList(DefaultText).ports; }

ServiceList ParseServiceList(std::string_view text) {
    ServiceList list;
    size_t number = 0;
    for (std::string_view line : SplitText(text, '\n')) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> words = Words(line);
        if (words.empty() || words.front().starts_with('#')) continue;
        const auto problem = [&](const std::string& what) {
            list.problems.push_back("line " + std::to_string(number) + ": " + what);
        };
        const std::optional<uint16_t> port = Port(words[0]);
        if (!port) {
            problem(Quoted(words[0]) + " is not a port (1 to 65535)");
            continue;
        }
        if (words.size() < 2 || words.size() > 3) {
            problem("give PORT NAME [PROBE]");
            continue;
        }
        if (!GoodName(words[1])) {
            problem(Quoted(words[1]) + " is not a name (up to 32 printable characters, no blank)");
            continue;
        }
        const std::optional<ProbeKind> kind = words.size() == 3 ? KindOf(words[2]) : ProbeKind::None;
        if (!kind) {
            problem(Quoted(words[2]) + " is not a probe (ssh, http, https or none)");
            continue;
        }
        if (std::any_of(list.ports.begin(), list.ports.end(), [&](const ServicePort& p) { return p.port == *port; })) {
            problem("port " + std::to_string(*port) + " is listed already");
            continue;
        }
        list.ports.push_back({*port, std::string(words[1]), *kind});
    }
    return list;
}

PortsOption ParsePortsOption(std::string_view text, const std::vector<ServicePort>& known) {
    PortsOption option;
    const auto add = [&](uint16_t port) {
        for (const ServicePort& p : option.ports)
            if (p.port == port) return;
        const auto k =
            std::find_if(known.begin(), known.end(), [port](const ServicePort& p) { return p.port == port; });
        option.ports.push_back(k != known.end() ? *k : ServicePort{port, "unknown"});
    };
    for (std::string_view part : SplitText(text, ',')) {
        const size_t dash = part.find('-');
        const auto first = Port(part.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : Port(part.substr(dash + 1));
        if (!first || !last || *last < *first) {
            option.ports.clear();
            option.error =
                "bad port list " + Quoted(text) + ": " + Quoted(part) + " is no port (1 to 65535) nor range A-B";
            return option;
        }
        if (*last - *first + option.ports.size() >= MaxListedPorts) {
            option.ports.clear();
            option.error = "bad port list " + Quoted(text) + ": more than " + std::to_string(MaxListedPorts) + " ports";
            return option;
        }
        for (unsigned port = *first; port <= *last; ++port) add(uint16_t(port));
    }
    return option;
}

} // namespace vorlan
