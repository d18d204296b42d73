// The desktop program's side of the echo helper (src/echo_helper/main.cpp): the
// small program that holds the raw ICMP socket where ping sockets are closed, so
// that the desktop program, which loads plugins, never holds one. Finding the
// helper's file, starting it on a socket pair and exchanging one request and one
// answer per echo (protocol/echo_helper_protocol.hpp).
#pragma once

#include "platform/unique_fd.hpp"
#include "protocol/echo_helper_protocol.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// The helper the desktop program running from programFolder starts: the
// package's copy in <programFolder>/../libexec/vorlan/ when it is a regular file
// (not a link) owned by root, writable by no one else and executable, in folders
// that only root can change; else the build's copy beside the program, owned by
// this user or root, on the same terms, in folders that no other user can change.
// Empty when neither is there. The resolved path.
std::string FindEchoHelper(std::string_view programFolder);

// The path the user is told to give the raw-socket capability for the desktop
// program's sake: FindEchoHelper's, else where a build puts the helper, beside
// the program (EchoHelperBesideProgram).
std::string EchoHelperPathFor(std::string_view programFolder);
std::string EchoHelperBesideProgram(std::string_view programFolder);

// One helper process, started at the first echo and ended with this object (or
// after a failed exchange, when the next echo starts a new one).
class EchoHelper {
public:
    explicit EchoHelper(std::string program);
    ~EchoHelper();
    EchoHelper(const EchoHelper&) = delete;
    EchoHelper& operator=(const EchoHelper&) = delete;

    // Sends the request and waits for its answer, at most the request's timeout
    // and two seconds more. Nothing when the helper cannot be started (errno in
    // startErrno()), ends, stays silent or answers out of protocol; the helper is
    // then ended and reaped.
    std::optional<protocol::EchoAnswer> exchange(const protocol::EchoRequest& request);

    int startErrno() const { return startErrno_; }
    // The helper's process id while one runs, else -1.
    int processId() const { return pid_; }

private:
    bool start();
    void stop();

    std::string program_;
    UniqueFd channel_;
    std::vector<char> answerBuffer_; // one answer and a byte more, made at the first exchange
    int pid_ = -1;
    int startErrno_ = 0;
};

} // namespace vorlan
