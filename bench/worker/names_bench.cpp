// One scan of a range by workers alone, as the scanner at full speed starts them:
// one worker for every three addresses, all at once, against an endpoint of its
// own. Times the run from the first start to the last result message with every
// worker ended, and counts the names reports (kind 4) by their source. Run it
// inside the test network (bench/worker/run-names-bench).
//
// usage: names_bench WORKER FIRST-ADDRESS COUNT
#include "platform/result_endpoint.hpp"
#include "protocol/result_protocol.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern char** environ;

using namespace vorlan;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: names_bench WORKER FIRST-ADDRESS COUNT\n");
        return 2;
    }
    const uint32_t first = ntohl(::inet_addr(argv[2]));
    const int count = std::atoi(argv[3]);
    const uint32_t handle = 31338;
    auto receiver = ResultReceiver::open(handle);
    if (!receiver) {
        std::fprintf(stderr, "names_bench: cannot open the endpoint\n");
        return 1;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    auto address = [&](int i) {
        in_addr a{htonl(first + uint32_t(i))};
        return std::string(::inet_ntoa(a));
    };
    const auto start = Clock::now();
    for (int i = 0; i < count; i += 3) {
        std::string line = std::to_string(handle);
        for (int j = i; j < i + 3; ++j)
            line += j < count ? "," + address(j) + "," + std::to_string(j) : std::string(",,");
        line += ",0";
        std::string arg0(protocol::WorkerProgramName);
        char* args[] = {arg0.data(), line.data(), nullptr};
        pid_t pid;
        if (::posix_spawn(&pid, argv[1], nullptr, nullptr, args, environ) != 0) {
            std::perror("posix_spawn");
            return 1;
        }
    }
    int results = 0, answered = 0;
    std::map<std::string, int> sources;
    Clock::time_point lastResult = start, lastAnswer = start, lastNames = start;
    bool treeEnded = false;
    while (results < count || !treeEnded) {
        std::vector<pollfd> fds{{receiver->listenFd(), POLLIN, 0}};
        for (int fd : receiver->connections()) fds.push_back({fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 2);
        receiver->acceptWaiting();
        for (int fd : std::vector<int>(receiver->connections())) {
            ReceivedMessage m;
            if (receiver->read(fd, &m) != ResultReceiver::ReadOutcome::Message) continue;
            receiver->answer(fd);
            const std::string text(m.payload.c_str());
            if (m.kind == protocol::ResultKind) {
                ++results;
                lastResult = Clock::now();
                if (text.find(protocol::DeadWord) == std::string::npos) {
                    ++answered;
                    lastAnswer = lastResult;
                }
            } else if (m.kind == protocol::NamesKind) {
                const size_t comma = text.find(protocol::FieldSeparator);
                const size_t next = text.find(protocol::FieldSeparator, comma + 1);
                const std::string source = comma == std::string::npos ? "" : text.substr(comma + 1, next - comma - 1);
                ++sources[source.empty() ? "services only" : source];
                lastNames = Clock::now();
            }
        }
        pid_t reaped;
        while ((reaped = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        treeEnded = reaped < 0 && errno == ECHILD;
    }
    const auto ms = [&](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
    std::string names;
    for (const auto& [source, n] : sources) names += " " + source + " " + std::to_string(n);
    std::printf("%d results by %.2f s (%d answered, by %.2f s), every worker ended by %.2f s; names reports:%s",
                results, ms(lastResult), answered, ms(lastAnswer), ms(Clock::now()),
                names.empty() ? " none" : names.c_str());
    if (!sources.empty()) std::printf(", by %.2f s", ms(lastNames));
    std::printf("\n");
    return 0;
}
