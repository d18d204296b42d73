// A window endpoint for the worker's black-box tests, served by a thread of its
// own: every message it takes is recorded (kind, byte count, the payload as it
// came, its text as the receiver reads it, the sending process) and answered.
#pragma once

#include "platform/result_endpoint.hpp"
#include "scanner/scan_results.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlan::testing {

struct Recorded {
    uint32_t kind;
    uint32_t byteCount;
    std::string payload;
    std::string text;
    pid_t sender;
};

class RecordingReceiver {
public:
    explicit RecordingReceiver(uint32_t handle) : receiver_(*ResultReceiver::open(handle)) {
        thread_ = std::thread([this] { serve(); });
    }
    // Taking messages from the processes of another user only.
    RecordingReceiver(uint32_t handle, uid_t sendersUid)
        : receiver_(*ResultReceiver::open(handle, sendersUid, nullptr)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~RecordingReceiver() {
        stop_ = true;
        thread_.join();
    }
    std::vector<Recorded> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    void serve() {
        while (!stop_) {
            std::vector<pollfd> fds{{receiver_.listenFd(), POLLIN, 0}};
            for (int fd : receiver_.connections()) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            receiver_.acceptWaiting();
            for (int fd : std::vector<int>(receiver_.connections())) {
                ReceivedMessage m;
                if (receiver_.read(fd, &m) != ResultReceiver::ReadOutcome::Message) continue;
                ucred cred{};
                socklen_t len = sizeof cred;
                ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len);
                {
                    std::lock_guard lock(mutex_);
                    messages_.push_back(
                        {m.kind, m.byteCount, std::string(m.payload), ReceivedText(m.payload, m.byteCount), cred.pid});
                }
                receiver_.answer(fd);
            }
        }
    }

    ResultReceiver receiver_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Recorded> messages_;
};

} // namespace vorlan::testing
