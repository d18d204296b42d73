// The console's five listed commands are the names users know from other systems;
// here each runs the Linux tool that does its job when no program of that name is
// on PATH. Pure: the program search is handed in.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// The console's command list, in its order.
inline constexpr std::array<std::string_view, 5> ListedCommands = {"Tracert", "Ping", "Netstat", "Nbtstat", "Ipconfig"};

// The argument that asks a listed command for its own help.
inline constexpr std::string_view HelpArgument = "/?";

// The echoes a listed Ping sends unless told otherwise.
inline constexpr std::string_view PingDefaultCount = "4";

// How a stand-in's lines reach the console as the tool writes them. Into a pipe,
// stdio holds a program's output back in a block buffer until the block is full or
// the program ends; a terminal it line-buffers.
enum class LineOutput {
    Own,    // the tool writes each line at once (netstat -c flushes every round), or
            // writes all and ends (ip address, ss)
    Stdbuf, // it runs under "stdbuf -oL", where coreutils' stdbuf is found: a
            // traceroute's hops, nmblookup's "Looking up status of ..." as they come
    // Its file has a capability (Debian's ping: cap_net_raw), and the loader ignores
    // stdbuf's LD_PRELOAD for such a program (secure execution), so its output goes
    // into a pseudo-terminal (CreateTerminalOutput): "PING ... bytes of data." shows
    // at once, also for an address that never answers.
    Terminal,
};

// A listed command's Linux stand-in, and where it comes from on Debian.
struct StandIn {
    std::string_view listed;          // the name as the list shows it
    std::string_view program;         // the tool that does its job
    std::string_view package;         // the Debian package that provides the tool
    std::string_view fallback;        // the modern equivalent when the tool is missing; empty: none
    std::string_view fallbackPackage; // the package of the fallback
    LineOutput lineOutput;            // of the tool; a fallback's is Own
};

inline constexpr std::array<StandIn, 5> StandIns = {{
    {"Tracert", "traceroute", "traceroute", "", "", LineOutput::Stdbuf},
    {"Ping", "ping", "iputils-ping", "", "", LineOutput::Terminal},
    {"Netstat", "netstat", "net-tools", "ss", "iproute2", LineOutput::Own},
    {"Nbtstat", "nmblookup", "samba-common-bin", "", "", LineOutput::Stdbuf},
    {"Ipconfig", "ip", "iproute2", "", "", LineOutput::Own},
}};

// Finds the program file for a name: its path, or empty when there is none.
// `systemFolders`: also look in /usr/sbin and /sbin, which a user's PATH may lack.
using ProgramFinder = std::function<std::string(const std::string& name, bool systemFolders)>;

// What a command line starts.
struct CommandPlan {
    std::string path;              // the program file to start; empty: nothing can start
    std::vector<std::string> argv; // the child's arguments, argv[0] first
    std::string missing;           // a listed command whose tool is not installed: which and where from
    bool terminal = false;         // its output goes into a pseudo-terminal (LineOutput::Terminal)
};

// The plan for a command line's words. The first word names a program on PATH,
// which then runs with the words as they are. When there is none and the first
// word is a listed command (in any case), its stand-in runs with the arguments
// translated by StandInArguments; when the stand-in is missing too, its fallback.
// A stand-in of LineOutput::Stdbuf runs as stdbuf -oL <its path> <its arguments>,
// one of LineOutput::Terminal with `terminal` set. Anything else, and no words at
// all, plans nothing.
CommandPlan PlanCommand(const std::vector<std::string>& words, const ProgramFinder& find);

// The argument vector of the tool `tool` (a stand-in's program or fallback) for
// the arguments that followed the listed command's name:
//   - "/?" anywhere asks the tool for its help: traceroute --help, ping -h,
//     netstat --help, ss --help, nmblookup --help, ip address help;
//   - ping sends four echoes: ping -c 4, then the arguments (a -c of the user's own
//     comes later and wins);
//   - nmblookup: an IPv4 address becomes a node-status query (-A address), and -a
//     (a name's node status) becomes -S;
//   - ip: "address", then the arguments without "/all" (ip address shows it all);
//   - otherwise the arguments pass unchanged: options are the tool's own.
std::vector<std::string> StandInArguments(std::string_view tool, const std::vector<std::string>& arguments);

} // namespace vorlan
