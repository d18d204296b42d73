// The echo helper's process and channel (POSIX).
#include "platform/echo_helper.hpp"

#include "platform/folder_trust.hpp"
#include "platform/spawn.hpp"
#include "probe/echo_reply.hpp"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace vorlan {
namespace p = protocol;

static_assert(p::MaxEchoAnswerData == EchoDataCapacity, "an answer carries what the reply record holds");

namespace {

// The slack beyond an echo's timeout before a silent helper counts as failed: its
// start, and a send that waits for the local resolution of the address.
constexpr int AnswerSlackMs = 2000;

std::string WithSlash(std::string_view folder) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string RealPath(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : std::string();
}

// Whether the file at path (resolved) is a helper to start: see FindEchoHelper.
// Its folder and those above follow the chain rule with the helper's owners, the
// folder itself writable by nobody else even when it is sticky.
bool HelperUsable(const std::string& path, FolderOwners owners) {
    if (path.empty() || path[0] != '/') return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_uid != 0 && !(owners == FolderOwners::RootOrSelf && st.st_uid == ::geteuid())) return false;
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
    if (::access(path.c_str(), X_OK) != 0) return false;
    return !FolderChainDistrust(path.substr(0, path.rfind('/')), owners, StickyFolders::AboveOnly);
}

} // namespace

std::string FindEchoHelper(std::string_view programFolder) {
    if (programFolder.empty()) return {};
    const std::string installed = RealPath(WithSlash(programFolder) + VORLAN_INSTALLED_HELPER_FROM_BIN + "/" +
                                           std::string(p::EchoHelperProgramName));
    if (HelperUsable(installed, FolderOwners::Root)) return installed;
    const std::string beside = RealPath(WithSlash(programFolder) + std::string(p::EchoHelperProgramName));
    if (HelperUsable(beside, FolderOwners::RootOrSelf)) return beside;
    return {};
}

std::string EchoHelperBesideProgram(std::string_view programFolder) {
    return programFolder.empty() ? std::string() : WithSlash(programFolder) + std::string(p::EchoHelperProgramName);
}

std::string EchoHelperPathFor(std::string_view programFolder) {
    std::string found = FindEchoHelper(programFolder);
    return found.empty() ? EchoHelperBesideProgram(programFolder) : found;
}

EchoHelper::EchoHelper(std::string program) : program_(std::move(program)) {}

EchoHelper::~EchoHelper() { stop(); }

bool EchoHelper::start() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        startErrno_ = errno;
        return false;
    }
    UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);
    // dup2 onto the same number would leave close-on-exec set: keep the helper's
    // end above the channel's number.
    if (theirs.get() <= p::EchoHelperChannelFd) {
        theirs.reset(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, p::EchoHelperChannelFd + 1));
        if (!theirs) {
            startErrno_ = errno;
            return false;
        }
    }
    posix_spawn_file_actions_t actions;
    if (int error = ::posix_spawn_file_actions_init(&actions)) {
        startErrno_ = error;
        return false;
    }
    posix_spawnattr_t attributes;
    if (int error = InitDefaultSignalAttributes(&attributes)) {
        ::posix_spawn_file_actions_destroy(&actions);
        startErrno_ = error;
        return false;
    }
    // The standard streams, the channel on 3 and nothing else; the window's signal
    // mask and handlers stay behind.
    int error = ::posix_spawn_file_actions_adddup2(&actions, theirs.get(), p::EchoHelperChannelFd);
    if (!error) error = ::posix_spawn_file_actions_addclosefrom_np(&actions, p::EchoHelperChannelFd + 1);
    // No environment: the helper reads none, and a variable it never sees cannot
    // steer the C library's start either.
    std::string name = program_;
    char* argv[] = {name.data(), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = -1;
    if (!error) error = ::posix_spawn(&pid, program_.c_str(), &actions, &attributes, argv, envp);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error) {
        startErrno_ = error;
        return false;
    }
    pid_ = pid;
    channel_ = std::move(ours);
    startErrno_ = 0;
    return true;
}

void EchoHelper::stop() {
    channel_.reset();
    if (pid_ < 0) return;
    // The helper may be waiting for an echo's reply: end it now rather than wait.
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

std::optional<p::EchoAnswer> EchoHelper::exchange(const p::EchoRequest& request) {
    if (!channel_ && !start()) return std::nullopt;
    const std::string message = p::EncodeEchoRequest(request);
    ssize_t sent;
    while ((sent = ::send(channel_.get(), message.data(), message.size(), MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (sent != ssize_t(message.size())) {
        stop();
        return std::nullopt;
    }
    const int waitMs = int(request.timeoutMs) + AnswerSlackMs;
    pollfd pfd{channel_.get(), POLLIN, 0};
    int ready;
    while ((ready = ::poll(&pfd, 1, waitMs)) < 0 && errno == EINTR) {
    }
    // Made once: zeroing 32 KB at every echo would cost more than the exchange.
    std::vector<char>& buf = answerBuffer_;
    if (buf.empty()) buf.resize(p::MaxEchoAnswerSize + 1);
    ssize_t n = -1;
    if (ready > 0) {
        while ((n = ::recv(channel_.get(), buf.data(), buf.size(), MSG_DONTWAIT | MSG_TRUNC)) < 0 && errno == EINTR) {
        }
    }
    std::optional<p::EchoAnswer> answer;
    if (n > 0 && size_t(n) < buf.size()) answer = p::DecodeEchoAnswer(std::string_view(buf.data(), size_t(n)));
    if (!answer) stop();
    return answer;
}

} // namespace vorlan
