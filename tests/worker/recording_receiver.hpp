// A window endpoint for the worker's black-box tests, served by a thread of its
// own: every message it takes is recorded (kind, byte count, the payload as it
// came, its text as the receiver reads it, the sending process) and answered.
#pragma once

#include "platform/result_endpoint.hpp"
#include "protocol/result_protocol.hpp"
#include "scanner/scan_results.hpp"
#include "text/fields.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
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
    // The result messages and names reports, each timing and link report checked
    // and left out: it follows an answer of its own process (the names and timing
    // reports between; the answer may be cut at 254 bytes), for the same index; a
    // timing report's microseconds truncated are that answer's round trip, a link
    // report holds one hardware address.
    std::vector<Recorded> reports() {
        std::vector<Recorded> kept;
        std::vector<Recorded> all = messages();
        for (size_t i = 0; i < all.size(); ++i) {
            const Recorded& m = all[i];
            if (m.kind == protocol::LinkKind) {
                checkLink(all, i);
                continue;
            }
            if (m.kind != protocol::TimingKind) {
                kept.push_back(m);
                continue;
            }
            EXPECT_EQ(m.byteCount, m.text.size() + 1) << m.text;
            const std::vector<std::string> timing = SplitText(m.text, protocol::FieldSeparator);
            if (timing.size() != protocol::TimingFieldCount) {
                ADD_FAILURE() << "timing report " << m.text;
                continue;
            }
            EXPECT_EQ(timing[protocol::TimingVersionField], protocol::TimingVersion);
            const Recorded* answer = nullptr;
            for (size_t j = i; j-- > 0 && !answer;)
                if (all[j].sender == m.sender && all[j].kind != protocol::NamesKind) answer = &all[j];
            const std::vector<std::string> fields =
                answer ? SplitText(answer->text, protocol::FieldSeparator) : std::vector<std::string>();
            if (!answer || answer->kind != protocol::ResultKind || fields.size() < protocol::MinAnswerFieldCount) {
                ADD_FAILURE() << "timing report " << m.text << " after no answer";
                continue;
            }
            EXPECT_EQ(timing[protocol::TimingIndex], fields[protocol::ResultIndex]);
            EXPECT_EQ(std::to_string(std::stoll(timing[protocol::TimingMicroseconds]) / 1000),
                      fields[protocol::ResultPing])
                << m.text << " after " << answer->text;
        }
        return kept;
    }

    // The link reports' hardware addresses by index, each checked as reports() does.
    std::map<std::string, std::string> linkHardware() {
        std::map<std::string, std::string> found;
        const std::vector<Recorded> all = messages();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].kind == protocol::LinkKind) {
                const std::vector<std::string> fields = checkLink(all, i);
                if (fields.size() == protocol::LinkFieldCount)
                    found[fields[protocol::LinkIndex]] = fields[protocol::LinkHardware];
            }
        return found;
    }

private:
    // The link report's fields, after the checks.
    static std::vector<std::string> checkLink(const std::vector<Recorded>& all, size_t i) {
        const Recorded& m = all[i];
        EXPECT_EQ(m.byteCount, m.text.size() + 1) << m.text;
        const std::vector<std::string> link = SplitText(m.text, protocol::FieldSeparator);
        if (link.size() != protocol::LinkFieldCount) {
            ADD_FAILURE() << "link report " << m.text;
            return {};
        }
        EXPECT_EQ(link[protocol::LinkVersionField], protocol::LinkVersion);
        EXPECT_TRUE(HardwareAddress::FromText(link[protocol::LinkHardware])) << m.text;
        const Recorded* answer = nullptr;
        for (size_t j = i; j-- > 0 && !answer;)
            if (all[j].sender == m.sender && all[j].kind == protocol::ResultKind) answer = &all[j];
        const std::vector<std::string> fields =
            answer ? SplitText(answer->text, protocol::FieldSeparator) : std::vector<std::string>();
        if (!answer || fields.size() < protocol::MinAnswerFieldCount) {
            ADD_FAILURE() << "link report " << m.text << " after no answer";
            return {};
        }
        EXPECT_EQ(link[protocol::LinkIndex], fields[protocol::ResultIndex]);
        return link;
    }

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
