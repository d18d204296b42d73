#include "scanner/row_actions.hpp"

namespace vorlan {

std::optional<IpAddress> RowAddress(const HostRecord& record) {
    if (record.address) return record.address;
    return IpAddress::FromV4Text(record.texts.ip);
}

std::vector<std::string> WebAddresses(const IpAddress& address, const std::vector<WebPort>& known) {
    const std::vector<WebPort> ports = known.empty() ? std::vector<WebPort>{{80, false}, {443, true}} : known;
    std::vector<std::string> addresses;
    for (const WebPort& p : ports) {
        const bool standard = p.port == (p.tls ? 443 : 80);
        addresses.push_back(std::string(p.tls ? "https://" : "http://") + address.text() +
                            (standard ? "" : ":" + std::to_string(p.port)) + "/");
    }
    return addresses;
}

std::string ShareAddress(const IpAddress& address) { return "smb://" + address.text(); }

std::vector<std::string> TerminalCandidates(const char* terminalVariable) {
    std::vector<std::string> candidates;
    if (terminalVariable && *terminalVariable) candidates.emplace_back(terminalVariable);
    candidates.emplace_back("x-terminal-emulator");
    return candidates;
}

std::vector<std::string> TerminalArguments(const std::string& terminal, const std::vector<std::string>& command) {
    std::vector<std::string> arguments{terminal, "-e"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

} // namespace vorlan
