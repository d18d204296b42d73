// Measures, in the test network: the median cost of one SendEcho to 127.0.0.1
// against iputils ping sending the same number of echoes back to back, and how
// long a SendEcho to a silent address takes against its timeout.
#include "platform/echo.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

static double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// User plus system CPU time of this process or of its waited-for children, in us.
static double CpuMicros(int who) {
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall time of `ping -q -c count -i 0 target`, in microseconds.
static double PingWall(int count, const char* target) {
    const std::string n = std::to_string(count);
    std::fflush(stdout);
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        execlp("ping", "ping", "-q", "-n", "-c", n.c_str(), "-i", "0", "-s", "32", target, nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return Micros(Clock::now() - start);
}

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    const char* silent = argc > 2 ? argv[2] : "127.0.0.200";
    auto reply = std::make_unique<vorlan::EchoReply>();
    vorlan::EchoEngine engine;
    const std::string payload(32, 'X');

    for (int round = 0; round < 3; ++round) {
        std::vector<double> each;
        each.reserve(count);
        const double cpu0 = CpuMicros(RUSAGE_SELF);
        auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            auto t0 = Clock::now();
            if (engine.SendEcho("127.0.0.1", payload, *reply) != 0) {
                std::fprintf(stderr, "echo %d failed\n", i);
                return 1;
            }
            each.push_back(Micros(Clock::now() - t0));
        }
        const double ours = Micros(Clock::now() - start) / count;
        const double oursCpu = (CpuMicros(RUSAGE_SELF) - cpu0) / count;
        const double childCpu0 = CpuMicros(RUSAGE_CHILDREN);
        const double ping = PingWall(count, "127.0.0.1") / count;
        const double pingCpu = (CpuMicros(RUSAGE_CHILDREN) - childCpu0) / count;
        std::printf("round %d: SendEcho median %.1f us, mean %.1f us; ping %.1f us per echo; "
                    "ratio (median/ping) %.2f, (mean/ping) %.2f; CPU %.1f us vs %.1f us, ratio %.2f"
                    "  [%s socket]\n",
                    round + 1, Median(each), ours, ping, Median(each) / ping, ours / ping, oursCpu,
                    pingCpu, oursCpu / pingCpu,
                    engine.lastSocketKind() == vorlan::IcmpSocketKind::Raw ? "raw" : "ping");
    }

    std::vector<double> waits;
    for (int i = 0; i < 20; ++i) {
        auto t0 = Clock::now();
        const int32_t status = engine.SendEcho(silent, payload, *reply);
        waits.push_back(Micros(Clock::now() - t0) / 1000.0);
        if (status != 11010) {
            std::fprintf(stderr, "silent echo gave %d\n", status);
            return 1;
        }
    }
    const auto [lo, hi] = std::minmax_element(waits.begin(), waits.end());
    std::printf("silent %s: median %.2f ms, min %.2f, max %.2f (timeout %d ms, worst %+.2f %%)\n",
                silent, Median(waits), *lo, *hi, engine.timeoutMs(),
                (*hi - engine.timeoutMs()) * 100.0 / engine.timeoutMs());
    return 0;
}
