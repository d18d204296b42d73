// Whole-process figures of the scan worker: starts the real program again and
// again against its own endpoint, times each run from the start to the last
// expected report with the whole worker tree ended, and takes the peak resident
// memory of every worker process it reaps. Run it inside the test network
// (bench/worker/run-worker-bench).
//
// usage: worker_bench WORKER RUNS REPORTS ARGUMENT-WITHOUT-HANDLE
#include "platform/result_endpoint.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

using namespace vorlan;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: worker_bench WORKER RUNS REPORTS ARGUMENT-WITHOUT-HANDLE\n");
        return 2;
    }
    const int runs = std::atoi(argv[2]);
    const size_t reports = size_t(std::atoi(argv[3]));
    const uint32_t handle = 31337;
    auto receiver = ResultReceiver::open(handle);
    if (!receiver) {
        std::fprintf(stderr, "worker_bench: cannot open the endpoint\n");
        return 1;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string arg0 = "Quellix306";
    std::string arg1 = std::to_string(handle) + "," + argv[4];
    std::vector<double> times;
    long peakKb = 0;
    size_t processes = 0;
    for (int run = 0; run < runs; ++run) {
        char* args[] = {arg0.data(), arg1.data(), nullptr};
        auto start = Clock::now();
        pid_t pid;
        if (::posix_spawn(&pid, argv[1], nullptr, nullptr, args, environ) != 0) {
            std::perror("posix_spawn");
            return 1;
        }
        size_t got = 0;
        bool treeEnded = false;
        while (got < reports || !treeEnded) {
            std::vector<pollfd> fds{{receiver->listenFd(), POLLIN, 0}};
            for (int fd : receiver->connections()) fds.push_back({fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 1);
            receiver->acceptWaiting();
            for (int fd : std::vector<int>(receiver->connections())) {
                ReceivedMessage m;
                if (receiver->read(fd, &m) == ResultReceiver::ReadOutcome::Message) {
                    receiver->answer(fd);
                    ++got;
                }
            }
            rusage usage{};
            pid_t reaped;
            while ((reaped = ::wait4(-1, nullptr, WNOHANG, &usage)) > 0) {
                peakKb = std::max(peakKb, usage.ru_maxrss);
                ++processes;
            }
            treeEnded = reaped < 0 && errno == ECHILD;
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    double mean = 0;
    for (double t : times) mean += t;
    mean /= double(times.size());
    std::printf("  %d runs: median %.3f ms, mean %.3f ms, min %.3f ms, max %.3f ms; "
                "peak RSS of a worker %ld KiB (%zu processes reaped here)\n",
                runs, times[times.size() / 2], mean, times.front(), times.back(), peakKb, processes);
    return 0;
}
