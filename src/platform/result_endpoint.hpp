// The local endpoint through which scan workers hand result messages to a window:
// a Unix-domain SOCK_SEQPACKET socket named after the window's handle in the
// user's private runtime folder. One message per connection; the sender waits for
// the receiver's answer (a synchronous send). The frame is in protocol/result_protocol.hpp.
#pragma once

#include <sys/types.h>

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
    Delivered, // the receiver filed the message and answered
    NoWindow,  // no endpoint, refused, or the receiver went away before answering
};

// Sends one message and returns once the receiver has answered; returns at once
// when the handle has no endpoint. Never raises SIGPIPE. The payload is sent as
// given (the receiver keeps at most 255 bytes of it); cbData is payload.size().
SendOutcome SendResultMessage(uint32_t handle, uint32_t kind, std::string_view payload);

// One received message: the envelope's kind and byte count, and the payload bytes
// as received, at most protocol::MaxPayloadBytes of them.
struct CopyDataMessage {
    uint32_t kind = 0;
    uint32_t byteCount = 0;
    std::string payload;
};

// The receiving side of one window's endpoint. Not thread-safe: use it from the
// window's thread. Never blocks: every socket is non-blocking, and the caller
// waits for readiness (poll, or a socket notifier in an event loop).
class ResultReceiver {
public:
    // Opens the endpoint of the handle; a socket left by a program that died is
    // replaced. Fails (nullopt, errno kept in *error) when the folder is unusable
    // or a live endpoint already has the handle. allowedUid is the only user whose
    // connections are read (the tests inject another).
    static std::optional<ResultReceiver> Open(uint32_t handle, int* error = nullptr);
    static std::optional<ResultReceiver> Open(uint32_t handle, uid_t allowedUid, int* error);

    ResultReceiver(ResultReceiver&& other) noexcept;
    ResultReceiver& operator=(ResultReceiver&& other) noexcept;
    ResultReceiver(const ResultReceiver&) = delete;
    ResultReceiver& operator=(const ResultReceiver&) = delete;
    // Closes every connection (their senders go on at once) and removes the socket.
    ~ResultReceiver();

    uint32_t handle() const { return handle_; }
    int listenFd() const { return listenFd_; }
    const std::string& path() const { return path_; }

    // Accepts every waiting connection. Connections from another user are closed
    // unread; the others are returned and stay open until Answer or Drop. *error
    // is 0 when none is left waiting, else the errno that stopped it (EMFILE and
    // the like): the rest stay queued, and the listening socket stays readable.
    std::vector<int> AcceptWaiting(int* error = nullptr);

    enum class ReadOutcome { Message, NotYet, Closed };
    // Reads the one message of a connection that AcceptWaiting returned. Message:
    // *out is filled; answer it with Answer. NotYet: nothing has arrived yet.
    // Closed: the peer went away or sent no valid frame; the connection is dropped.
    ReadOutcome Read(int fd, CopyDataMessage* out);

    // Sends the answer (int32 0) and closes the connection; the sender returns.
    void Answer(int fd);
    void Drop(int fd);

    const std::vector<int>& connections() const { return connections_; }

private:
    ResultReceiver() = default;
    void CloseAll();

    uint32_t handle_ = 0;
    uid_t allowedUid_ = 0;
    int listenFd_ = -1;
    std::string path_;
    std::vector<int> connections_;
};

} // namespace vorlan
