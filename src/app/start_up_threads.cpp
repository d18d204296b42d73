// The pool thread and the room for Qt's own threads, checked at start-up.
#include "app/start_up_threads.hpp"

#include <QSemaphore>
#include <QThreadPool>

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlan {
namespace {

// The threads a desktop platform starts at start-up: on X11 the connection's event
// reader and the D-Bus connection's thread (as counted here), and one to spare for
// other platforms and Qt versions.
constexpr int PlatformThreads = 3;

// The threads of this process, from /proc/self/status; -1 when unreadable.
int ThreadCount() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return -1;
    int count = -1;
    char line[256];
    while (count < 0 && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Threads: %d", &count) != 1) count = -1;
    std::fclose(status);
    return count;
}

// Waits until the process is back at `count` threads: a joined thread is counted
// off the user's processes (RLIMIT_NPROC) only when the kernel releases it, a
// little after the join returns, and Qt's next thread start must find that room.
void WaitForThreadCount(int count) {
    for (int i = 0; i < 2000 && count > 0 && ThreadCount() > count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

void* WaitAtGate(void* argument) {
    auto* gate = static_cast<Gate*>(argument);
    std::unique_lock lock(gate->mutex);
    gate->opened.wait(lock, [gate] { return gate->open; });
    return nullptr;
}

// Whether `count` more threads can run at once: starts them, each waiting at a
// gate, then lets them end. 0 or the errno of the start that failed.
int RoomForThreads(int count) {
    const int before = ThreadCount();
    Gate gate;
    std::vector<pthread_t> threads;
    int error = 0;
    for (int i = 0; i < count && error == 0; ++i) {
        pthread_t thread{};
        error = ::pthread_create(&thread, nullptr, WaitAtGate, &gate);
        if (error == 0) threads.push_back(thread);
    }
    {
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.opened.notify_all();
    for (pthread_t thread : threads) ::pthread_join(thread, nullptr);
    WaitForThreadCount(before);
    return error;
}

} // namespace

int StartUpThreads() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    // Still the only thread: a start that failed (Qt only warns) leaves the count
    // as it was, and its task would never check in.
    const int before = ThreadCount();
    QSemaphore started;
    pool->start([&started] { started.release(); });
    if (before > 0 && ThreadCount() == before) return EAGAIN;
    constexpr int CheckInMs = 10000; // for a machine under heavy load
    if (!started.tryAcquire(1, CheckInMs)) return EAGAIN;
    return RoomForThreads(PlatformThreads);
}

} // namespace vorlan
