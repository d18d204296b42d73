// Google Benchmark of the result-message endpoint: one synchronous send as a
// worker sees it (connect, frame, answer) against a receiver served on another
// thread; one accept round with nothing waiting, whose cost is mostly counting the
// process's open descriptors, beside that many extra descriptors; and the time from
// a flood of silent connections to the answer of a frame queued behind them.
#include "platform/result_endpoint.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace vorlan;

namespace {

constexpr uint32_t Handle = 4242;

int ConnectRaw(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads and answers every connection that has its frame; returns how many.
int ServeRound(ResultReceiver& r, const std::vector<int>& fds) {
    int answered = 0;
    for (int fd : fds) {
        ReceivedMessage m;
        if (r.read(fd, &m) != ResultReceiver::ReadOutcome::Message) continue;
        r.answer(fd);
        ++answered;
    }
    return answered;
}

void BM_SendRoundTrip(benchmark::State& state) {
    auto r = ResultReceiver::open(Handle);
    if (!r) return state.SkipWithError("cannot open the endpoint");
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop) {
            std::vector<pollfd> fds{{r->listenFd(), POLLIN, 0}};
            for (int fd : r->connections()) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 5) <= 0) continue;
            ServeRound(*r, r->acceptWaiting().opened);
            ServeRound(*r, r->connections());
        }
    });
    const std::string text("7,12,128,PC1,00-0C-29-3A-4B-5C\0", 31);
    for (auto _ : state)
        if (SendResultMessage(Handle, 3, text) != SendOutcome::Delivered) {
            state.SkipWithError("not delivered");
            break;
        }
    stop = true;
    server.join();
}
BENCHMARK(BM_SendRoundTrip)->UseRealTime();

void BM_AcceptRoundNothingWaiting(benchmark::State& state) {
    auto r = ResultReceiver::open(Handle);
    if (!r) return state.SkipWithError("cannot open the endpoint");
    std::vector<int> extra;
    for (int i = 0; i < state.range(0); ++i) extra.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    for (auto _ : state) benchmark::DoNotOptimize(r->acceptWaiting());
    for (int fd : extra) ::close(fd);
    state.SetLabel(std::to_string(state.range(0)) + " extra descriptors");
}
BENCHMARK(BM_AcceptRoundNothingWaiting)->Arg(0)->Arg(1000)->Arg(10000);

void BM_FrameBehindSilentFlood(benchmark::State& state) {
    auto r = ResultReceiver::open(Handle);
    if (!r) return state.SkipWithError("cannot open the endpoint");
    const char frame[] = "\3\0\0\0\7\0\0\0"
                         "7,Dead\0";
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<int> flood;
        for (int i = 0; i < state.range(0); ++i) flood.push_back(ConnectRaw(r->path()));
        int sender = ConnectRaw(r->path());
        if (sender < 0 || ::send(sender, frame, sizeof frame - 1, 0) != ssize_t(sizeof frame - 1)) {
            state.SkipWithError("cannot connect");
            break;
        }
        state.ResumeTiming();
        // The receiver's rounds as the window's thread runs them, until the frame
        // behind the flood is answered.
        int answered = 0;
        while (answered == 0) answered = ServeRound(*r, r->acceptWaiting().opened);
        state.PauseTiming();
        char answer[4];
        if (::recv(sender, answer, sizeof answer, 0) != 4) state.SkipWithError("no answer");
        ::close(sender);
        for (int fd : flood) ::close(fd);
        for (int fd : r->connections()) r->drop(fd);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FrameBehindSilentFlood)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The flood needs more descriptors than a desktop's usual soft limit.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
