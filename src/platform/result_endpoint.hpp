// The local endpoint through which scan workers hand result messages to a window:
// a Unix-domain SOCK_SEQPACKET socket named after the window's handle in the
// user's private runtime folder. One message per connection; the sender waits for
// the receiver's answer (a synchronous send). The frame is in protocol/result_protocol.hpp.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// The folder of the endpoints: $XDG_RUNTIME_DIR/vorlan (created with mode 0700),
// or /tmp/vorlan-<uid> where XDG_RUNTIME_DIR is unset or not absolute. Empty when
// the folder cannot be made, or is not a real folder owned by this user with
// mode 0700: then no endpoint is made and nothing is sent.
std::string EndpointFolder();

// The socket path of a window handle inside EndpointFolder(), or empty.
std::string EndpointPath(uint32_t handle);

enum class SendOutcome {
    Delivered,    // the receiver filed the message and answered
    NotDelivered, // no endpoint, refused, or the receiver went away before answering
};

// Sends one message and returns once the receiver has answered; returns at once
// when the handle has no endpoint. Never raises SIGPIPE. A connection that the
// receiver closes before it answers (it closes the longest silent one to make
// room, which may be this one between its connect and its frame) was not filed,
// and the message goes again on a new one, four times in all at most. The payload is sent as
// given (the receiver keeps at most 255 bytes of it); the byte count is payload.size().
SendOutcome SendResultMessage(uint32_t handle, uint32_t kind, std::string_view payload);
// The same to an endpoint path made once by EndpointPath (empty: none), for a sender
// that sends many messages to one receiver and checks its folder once.
SendOutcome SendResultMessageAt(const std::string& endpointPath, uint32_t kind, std::string_view payload);

// One received message: the envelope's kind and byte count, and the payload bytes
// as received, at most protocol::MaxPayloadBytes of them.
struct ReceivedMessage {
    uint32_t kind = 0;
    uint32_t byteCount = 0;
    std::string payload;
};

// The receiving side of one window's endpoint. Not thread-safe: use it from the
// window's thread. Never blocks: every socket is non-blocking, and the caller
// waits for readiness (poll, or a socket notifier in an event loop).
//
// A process that opens connections and never sends must not take the window's
// process down (a process out of descriptors can no longer paint its windows), so
// the receiver holds a bounded number of connections, closes those that stay
// silent, and never takes the last descriptors of its process:
//   - at most MaxConnections connections are held open at once; when a further
//     one waits, the connection that has been silent longest is closed to make
//     room (one that has a frame waiting is never chosen);
//   - CloseIdle closes a connection that has sent nothing for IdleLimit: real
//     senders send their frame at once after connecting;
//   - a connection is taken only while more descriptors than the reserve stay
//     free under the process's soft RLIMIT_NOFILE, for the window itself: the
//     reserve is DescriptorReserve, or a quarter of the limit where that is fewer.
// Connections left waiting stay queued in the listening socket (their senders
// wait) and are taken at a later AcceptWaiting.
class ResultReceiver {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t MaxConnections = 64;
    static constexpr std::chrono::milliseconds IdleLimit{1000};
    static constexpr long DescriptorReserve = 64;
    // Connections taken by one AcceptWaiting, so that a flood never keeps the
    // window's thread from its other events.
    static constexpr size_t AcceptBatch = 64;

    // Opens the endpoint of the handle; a socket left by a program that died is
    // replaced. Fails (nullopt, errno kept in *error) when the folder is unusable
    // or a live endpoint already has the handle. allowedUid is the only user whose
    // connections are read (the tests inject another).
    static std::optional<ResultReceiver> open(uint32_t handle, int* error = nullptr);
    static std::optional<ResultReceiver> open(uint32_t handle, uid_t allowedUid, int* error);

    ResultReceiver(ResultReceiver&& other) noexcept;
    ResultReceiver& operator=(ResultReceiver&& other) noexcept;
    ResultReceiver(const ResultReceiver&) = delete;
    ResultReceiver& operator=(const ResultReceiver&) = delete;
    // Closes every connection (their senders go on at once) and removes the socket.
    ~ResultReceiver();

    uint32_t handle() const { return handle_; }
    int listenFd() const { return listenFd_; }
    const std::string& path() const { return path_; }

    struct Accepted {
        std::vector<int> opened; // new connections: watch each and Read it
        std::vector<int> closed; // silent connections closed to make room: forget them
        // 0: nothing is left waiting, or only the batch was full (the listening
        // socket stays readable). Otherwise connections are left waiting that cannot
        // be taken now, and the caller should wait a little before trying again:
        // the errno of accept (EMFILE, ENFILE, ENOBUFS, ENOMEM), EMFILE when only
        // the reserve is free, or EBUSY when every held connection has a frame
        // waiting or an answer due.
        int error = 0;
    };
    // Takes up to AcceptBatch waiting connections within the limits above.
    // Connections from another user are closed unread. `now` stamps the new ones.
    Accepted acceptWaiting(Clock::time_point now = Clock::now());

    enum class ReadOutcome { Message, NotYet, Closed };
    // Reads the one message of a connection that AcceptWaiting returned. Message:
    // *out is filled; answer it with Answer. NotYet: nothing has arrived yet.
    // Closed: the peer went away or sent no valid frame; the connection is dropped.
    ReadOutcome read(int fd, ReceivedMessage* out);

    // Sends the answer (int32 0) and closes the connection; the sender returns.
    void answer(int fd);
    void drop(int fd);

    // Closes the connections that have sent nothing since IdleLimit before `now`
    // (their senders go on as with no window) and returns them. A connection
    // whose frame is waiting, or whose message was read, is kept.
    std::vector<int> closeIdle(Clock::time_point now = Clock::now());
    // When the next silent connection reaches IdleLimit; nullopt when none is held.
    std::optional<Clock::time_point> nextIdleDeadline() const;

    // The held connections, oldest first.
    std::vector<int> connections() const;

private:
    struct Connection {
        int fd;
        Clock::time_point since; // accepted
        bool read;               // its message was read, the answer is due
    };

    ResultReceiver() = default;
    void closeAll();
    // Closes the silent connection held longest and notes it in *round; false
    // when there is none.
    bool closeLongestSilent(Accepted* round);
    // How many more connections the descriptor reserve lets this receiver take;
    // LONG_MAX when that cannot be told (no /proc): then only the bound and
    // accept's own EMFILE limit it.
    long takeableDescriptors(Clock::time_point now);

    static constexpr std::chrono::milliseconds RecountEvery{100};

    uint32_t handle_ = 0;
    uid_t allowedUid_ = 0;
    int listenFd_ = -1;
    std::string path_;
    std::vector<Connection> connections_;
    // Descriptors of the rest of the process at the last count; -1: count afresh.
    long othersOpen_ = -1;
    Clock::time_point countedAt_{};
};

} // namespace vorlan
