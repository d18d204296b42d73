// The scan workers a test left behind: processes of the worker program in this
// test's own network namespace (other tests' namespaces are not counted), and
// ended children of this process that nobody reaped.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vorlan::testing {

inline std::string NetworkOf(const std::string& pid) {
    char link[128] = {};
    const std::string path = "/proc/" + pid + "/ns/net";
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, size_t(n)) : std::string();
}

// Calls `each(pid, comm, state, ppid)` for every process.
template <typename F>
void ForEachProcess(F each) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return;
    while (dirent* e = ::readdir(proc)) {
        const std::string pid = e->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        const char state = line[close + 2];
        const long ppid = std::atol(line.c_str() + close + 4);
        each(pid, comm, state, ppid);
    }
    ::closedir(proc);
}

// Worker processes still running in this network namespace.
inline int RunningWorkersHere() {
    const std::string here = NetworkOf("self");
    int count = 0;
    ForEachProcess([&](const std::string& pid, const std::string& comm, char state, long) {
        if (comm == "Quellix306" && state != 'Z' && NetworkOf(pid) == here) ++count;
    });
    return count;
}

// Ended children of this process, left as zombies.
inline int ZombieChildren() {
    int count = 0;
    ForEachProcess([&](const std::string&, const std::string&, char state, long ppid) {
        if (state == 'Z' && ppid == long(::getpid())) ++count;
    });
    return count;
}

} // namespace vorlan::testing
