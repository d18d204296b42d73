// Result-message endpoint on Linux: Unix-domain SOCK_SEQPACKET sockets, so each
// message is one packet and a connection's end is seen by both sides at once.
#include "platform/result_endpoint.hpp"

#include "platform/byte_order.hpp"
#include "platform/unique_fd.hpp"
#include "protocol/result_protocol.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vorlan {
namespace {

// A folder that only this user can enter: anything else (a link, another
// owner, wider rights) could let another user plant or watch endpoints.
bool PrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Whether a live receiver listens at the path: a socket left by a program that
// died refuses the connection.
bool LiveEndpoint(const sockaddr_un& address) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return true; // cannot tell: leave it alone
    int rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return rc == 0 || (errno != ECONNREFUSED && errno != ENOENT);
}

// The descriptors open in this process, or -1 when that cannot be told (no /proc).
// Costs one directory read, some tens of microseconds.
long OpenDescriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    long open = -1; // the directory's own descriptor is listed too
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++open;
    ::closedir(dir);
    return open;
}

// Whether a connection has nothing waiting to be read: no frame yet. A peer that
// went away counts as silent too; a frame that has come does not.
bool Silent(int fd) {
    char byte;
    ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

// Whether a connection waits in the listening socket's queue.
bool ConnectionWaiting(int listenFd) {
    pollfd p{listenFd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

} // namespace

std::string EndpointFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && runtime[0] == '/') {
        folder = std::string(runtime) + "/vorlan";
    } else {
        folder = "/tmp/vorlan-" + std::to_string(::geteuid());
    }
    return PrivateFolder(folder) ? folder : std::string();
}

std::string EndpointPath(uint32_t handle) {
    std::string folder = EndpointFolder();
    if (folder.empty()) return {};
    return folder + "/" + std::to_string(handle);
}

SendOutcome SendResultMessage(uint32_t handle, uint32_t kind, std::string_view payload) {
    return SendResultMessageAt(EndpointPath(handle), kind, payload);
}

namespace {

enum class Attempt { Delivered, Failed, Closed };

// One connection and one frame: Closed when the receiver closed the connection
// before it answered, which it does only to a connection it has not read (one it
// took for silent because this sender was held up between its connect and its
// frame), so that the frame was not filed.
Attempt SendOnce(const sockaddr_un& address, std::string_view frame) {
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!socket) return Attempt::Failed;
    const int fd = socket.get();
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return Attempt::Failed;
    ssize_t sent;
    do {
        sent = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return errno == EPIPE || errno == ECONNRESET ? Attempt::Closed : Attempt::Failed;
    if (sent != ssize_t(frame.size())) return Attempt::Failed;
    // No timeout: the receiver answers once it has filed the message, and a
    // receiver that goes away closes the connection, which ends the wait.
    unsigned char answer[protocol::AnswerBytes];
    ssize_t got;
    do {
        got = ::recv(fd, answer, sizeof answer, 0);
    } while (got < 0 && errno == EINTR);
    if (got > 0) return Attempt::Delivered;
    return got == 0 || errno == ECONNRESET ? Attempt::Closed : Attempt::Failed;
}

// Sends after a closed connection: a receiver that closes one to make room is
// busy, and one that has gone refuses the next connect.
constexpr int SendAttempts = 4;

} // namespace

SendOutcome SendResultMessageAt(const std::string& endpointPath, uint32_t kind, std::string_view payload) {
    sockaddr_un address;
    if (!FillAddress(endpointPath, address)) return SendOutcome::NotDelivered;
    std::string frame(protocol::FrameHeaderBytes, '\0');
    auto* head = reinterpret_cast<unsigned char*>(frame.data());
    WriteLe32(head, kind);
    WriteLe32(head + 4, uint32_t(payload.size()));
    frame.append(payload);
    for (int attempt = 0; attempt < SendAttempts; ++attempt) {
        switch (SendOnce(address, frame)) {
        case Attempt::Delivered: return SendOutcome::Delivered;
        case Attempt::Failed: return SendOutcome::NotDelivered;
        case Attempt::Closed: break;
        }
    }
    return SendOutcome::NotDelivered;
}

std::optional<ResultReceiver> ResultReceiver::open(uint32_t handle, int* error) {
    return open(handle, ::geteuid(), error);
}

std::optional<ResultReceiver> ResultReceiver::open(uint32_t handle, uid_t allowedUid, int* error) {
    auto fail = [error](int err) -> std::optional<ResultReceiver> {
        if (error) *error = err;
        return std::nullopt;
    };
    std::string path = EndpointPath(handle);
    sockaddr_un address;
    if (!FillAddress(path, address)) return fail(path.empty() ? EACCES : ENAMETOOLONG);

    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) return fail(errno);
    const int fd = socket.get();
    int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno == EADDRINUSE) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && !LiveEndpoint(address)) {
            ::unlink(path.c_str());
            rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        } else {
            errno = EADDRINUSE;
        }
    }
    if (rc != 0 || ::listen(fd, SOMAXCONN) != 0) return fail(errno);
    ResultReceiver receiver;
    receiver.handle_ = handle;
    receiver.allowedUid_ = allowedUid;
    receiver.listenFd_ = socket.release();
    receiver.path_ = std::move(path);
    return receiver;
}

ResultReceiver::ResultReceiver(ResultReceiver&& other) noexcept
    : handle_(other.handle_), allowedUid_(other.allowedUid_), listenFd_(std::exchange(other.listenFd_, -1)),
      path_(std::move(other.path_)), connections_(std::move(other.connections_)) {
    other.path_.clear();
    other.connections_.clear();
}

ResultReceiver& ResultReceiver::operator=(ResultReceiver&& other) noexcept {
    if (this != &other) {
        closeAll();
        handle_ = other.handle_;
        allowedUid_ = other.allowedUid_;
        listenFd_ = std::exchange(other.listenFd_, -1);
        path_ = std::exchange(other.path_, std::string());
        connections_ = std::exchange(other.connections_, {});
        othersOpen_ = -1;
    }
    return *this;
}

ResultReceiver::~ResultReceiver() { closeAll(); }

void ResultReceiver::closeAll() {
    for (const Connection& c : connections_) ::close(c.fd);
    connections_.clear();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    path_.clear();
}

bool ResultReceiver::closeLongestSilent(Accepted* round) {
    // Held oldest first, so the first silent one has been silent longest.
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (it->read || !Silent(it->fd)) continue;
        const int fd = it->fd;
        ::close(fd);
        connections_.erase(it);
        // One taken in this same round was never handed out: take it back from
        // `opened` (its number may come again, for a newer connection).
        auto opened = std::find(round->opened.begin(), round->opened.end(), fd);
        if (opened != round->opened.end())
            round->opened.erase(opened);
        else
            round->closed.push_back(fd);
        return true;
    }
    return false;
}

long ResultReceiver::takeableDescriptors(Clock::time_point now) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return LONG_MAX;
    const long max = long(limit.rlim_cur);
    const long reserve = std::min(DescriptorReserve, max / 4);
    const long held = long(connections_.size());
    auto takeable = [&] { return max - othersOpen_ - held - reserve; };
    // The rest of the process opens and closes descriptors too, but slowly: count
    // them afresh now and then, and every round once near the limit, where the
    // count could be off by more than the receivers of two windows can take.
    if (othersOpen_ < 0 || now - countedAt_ >= RecountEvery || takeable() < long(2 * MaxConnections)) {
        const long open = OpenDescriptors();
        if (open < 0) return errno == EMFILE || errno == ENFILE ? 0 : LONG_MAX;
        othersOpen_ = open - held;
        countedAt_ = now;
    }
    return takeable();
}

ResultReceiver::Accepted ResultReceiver::acceptWaiting(Clock::time_point now) {
    Accepted result;
    if (listenFd_ < 0) return result;
    long takeable = takeableDescriptors(now);
    for (size_t taken = 0; taken < AcceptBatch;) {
        bool room = connections_.size() < MaxConnections && takeable > 0;
        if (!room) {
            if (!ConnectionWaiting(listenFd_)) break;
            if (!closeLongestSilent(&result)) {
                result.error = connections_.size() < MaxConnections ? EMFILE : EBUSY;
                break;
            }
            if (takeable < LONG_MAX) ++takeable;
            continue;
        }
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                result.error = errno;
                othersOpen_ = -1; // out of descriptors: count afresh next round
            }
            break;
        }
        ++taken;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != allowedUid_) {
            ::close(fd);
            continue;
        }
        --takeable;
        connections_.push_back({fd, now, false});
        result.opened.push_back(fd);
    }
    return result;
}

ResultReceiver::ReadOutcome ResultReceiver::read(int fd, ReceivedMessage* out) {
    unsigned char buffer[protocol::FrameHeaderBytes + protocol::MaxPayloadBytes];
    ssize_t got;
    do {
        // A longer packet is cut here; the rest of it is discarded by the socket.
        got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadOutcome::NotYet;
    if (got < ssize_t(protocol::FrameHeaderBytes)) {
        drop(fd);
        return ReadOutcome::Closed;
    }
    out->kind = ReadLe32(buffer);
    out->byteCount = ReadLe32(buffer + 4);
    size_t present = size_t(got) - protocol::FrameHeaderBytes;
    size_t take = std::min<size_t>(out->byteCount, present);
    out->payload.assign(reinterpret_cast<const char*>(buffer + protocol::FrameHeaderBytes), take);
    for (Connection& c : connections_)
        if (c.fd == fd) c.read = true;
    return ReadOutcome::Message;
}

void ResultReceiver::answer(int fd) {
    unsigned char answer[protocol::AnswerBytes];
    WriteLe32(answer, 0);
    (void)::send(fd, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(fd);
}

void ResultReceiver::drop(int fd) {
    auto it = std::find_if(connections_.begin(), connections_.end(), [fd](const Connection& c) { return c.fd == fd; });
    if (it == connections_.end()) return;
    connections_.erase(it);
    ::close(fd);
}

std::vector<int> ResultReceiver::closeIdle(Clock::time_point now) {
    std::vector<int> closed;
    std::erase_if(connections_, [&](const Connection& c) {
        if (c.read || now - c.since < IdleLimit || !Silent(c.fd)) return false;
        ::close(c.fd);
        closed.push_back(c.fd);
        return true;
    });
    return closed;
}

std::optional<ResultReceiver::Clock::time_point> ResultReceiver::nextIdleDeadline() const {
    for (const Connection& c : connections_) // oldest first
        if (!c.read) return c.since + IdleLimit;
    return std::nullopt;
}

std::vector<int> ResultReceiver::connections() const {
    std::vector<int> fds;
    fds.reserve(connections_.size());
    for (const Connection& c : connections_) fds.push_back(c.fd);
    return fds;
}

} // namespace vorlan
