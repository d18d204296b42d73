#include "console/console_commands.hpp"

#include "probe/address.hpp"

#include <algorithm>

namespace vorlan {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string MissingText(const StandIn& s) {
    std::string text = std::string(s.listed) + " runs " + std::string(s.program) + " here";
    if (s.fallback.empty())
        return text + ", which is not installed: it comes with the Debian package " + std::string(s.package) + ".";
    return text + ", or " + std::string(s.fallback) + " in its place; neither is installed: they come with the " +
           "Debian packages " + std::string(s.package) + " and " + std::string(s.fallbackPackage) + ".";
}

} // namespace

std::vector<std::string> StandInArguments(std::string_view tool, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{std::string(tool)};
    const bool help = std::find(arguments.begin(), arguments.end(), HelpArgument) != arguments.end();
    if (tool == "ip") argv.emplace_back("address");
    if (help) {
        argv.emplace_back(tool == "ip" ? "help" : tool == "ping" ? "-h" : "--help");
        return argv;
    }
    if (tool == "ping") {
        argv.emplace_back("-c");
        argv.emplace_back(PingDefaultCount);
    }
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (tool == "ip" && SameIgnoringCase(a, "/all")) continue;
        if (tool == "nmblookup") {
            if (a == "-a") {
                argv.emplace_back("-S");
                continue;
            }
            if (!CheckStrictAddress(a).empty() && (i == 0 || arguments[i - 1] != "-A")) argv.emplace_back("-A");
        }
        argv.push_back(a);
    }
    return argv;
}

CommandPlan PlanCommand(const std::vector<std::string>& words, const ProgramFinder& find) {
    CommandPlan plan;
    if (words.empty() || words[0].empty()) return plan;
    plan.path = find(words[0], false);
    if (!plan.path.empty()) {
        plan.argv = words;
        return plan;
    }
    for (const StandIn& s : StandIns) {
        if (!SameIgnoringCase(words[0], s.listed)) continue;
        const std::vector<std::string> arguments(words.begin() + 1, words.end());
        for (std::string_view tool : {s.program, s.fallback}) {
            if (tool.empty()) continue;
            plan.path = find(std::string(tool), true);
            if (plan.path.empty()) continue;
            plan.argv = StandInArguments(tool, arguments);
            if (tool != s.program) return plan;
            if (s.lineOutput == LineOutput::Terminal) plan.terminal = true;
            if (s.lineOutput == LineOutput::Stdbuf) {
                if (std::string stdbuf = find("stdbuf", false); !stdbuf.empty()) {
                    plan.argv[0] = plan.path;
                    plan.argv.insert(plan.argv.begin(), {"stdbuf", "-oL"});
                    plan.path = std::move(stdbuf);
                }
            }
            return plan;
        }
        plan.missing = MissingText(s);
        return plan;
    }
    return plan;
}

} // namespace vorlan
