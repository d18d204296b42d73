#include "services/service_probe.hpp"

#include "platform/unique_fd.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

namespace vorlan {
namespace {

using Clock = std::chrono::steady_clock;

struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// The TLS client of the HTTPS ports: it names, never vouches, so the
// certificate is not checked and old devices' protocols and ciphers are taken.
std::unique_ptr<SSL_CTX, SslFree> ClientContext() {
    std::unique_ptr<SSL_CTX, SslFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context) return context;
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_security_level(context.get(), 0);
    SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION);
    return context;
}

// The certificate's subject common name and DNS names, each once, shown safely.
std::string CertificateNames(SSL* ssl) {
    std::unique_ptr<X509, SslFree> certificate(SSL_get1_peer_certificate(ssl));
    if (!certificate) return {};
    std::vector<std::string> names;
    const auto add = [&names](const unsigned char* data, int length) {
        std::string name =
            ShownText(std::string_view(reinterpret_cast<const char*>(data), size_t(std::max(length, 0))), 80);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end() && names.size() < 8)
            names.push_back(std::move(name));
    };
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    for (int at = -1; subject && (at = X509_NAME_get_index_by_NID(subject, NID_commonName, at)) >= 0;)
        if (ASN1_STRING* text = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)))
            add(ASN1_STRING_get0_data(text), ASN1_STRING_length(text));
    auto* altNames =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate.get(), NID_subject_alt_name, nullptr, nullptr));
    for (int k = 0; altNames && k < sk_GENERAL_NAME_num(altNames); ++k) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(altNames, k);
        if (name->type == GEN_DNS) add(ASN1_STRING_get0_data(name->d.dNSName), ASN1_STRING_length(name->d.dNSName));
    }
    GENERAL_NAMES_free(altNames);
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return ShownText(joined);
}

// A write into a connection the peer has closed raises SIGPIPE in the writing
// thread (OpenSSL writes with write(2), without MSG_NOSIGNAL): blocked here for
// the probe's length, and one left pending by it taken away, so that neither
// vorlan-scan nor the desktop program ends by it.
class PipeSignalBlock {
public:
    PipeSignalBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~PipeSignalBlock() {
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    PipeSignalBlock(const PipeSignalBlock&) = delete;
    PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

private:
    sigset_t pipe_{}, old_{};
    bool wasPending_ = false;
};

enum class Stage { Connecting, Handshake, Writing, Reading };

struct Connection {
    size_t host = 0;
    size_t port = 0; // index into the list
    UniqueFd fd;
    Stage stage = Stage::Connecting;
    Clock::time_point started;
    std::unique_ptr<SSL, SslFree> ssl;
    short waitFor = POLLOUT; // what the stage waits for
    std::string request;
    size_t written = 0;
    std::string reply;
    std::string certificate;
};

struct HostState {
    size_t nextPort = 0;
    int inFlight = 0;
    std::optional<Clock::time_point> deadline;    // from its first connection
    std::optional<Clock::duration> slowestAnswer; // of the connections it accepted or refused
    std::vector<std::optional<FoundService>> found;
    std::vector<bool> settled;
};

} // namespace

// The probe's state; ServiceProbe's interface is its header's.
class ServiceProbe::Prober {
public:
    Prober(std::vector<ServicePort> ports, const ProbeLimits& limits) : ports_(std::move(ports)), limits_(limits) {}

    size_t add(std::string host) {
        hosts_.push_back(std::move(host));
        HostState& state = states_.emplace_back();
        state.found.resize(ports_.size());
        state.settled.resize(ports_.size());
        start();
        return hosts_.size() - 1;
    }

    void pollSet(std::vector<pollfd>& fds) {
        polled_.clear();
        for (const auto& c : connections_) {
            fds.push_back({c->fd.get(), c->waitFor, 0});
            polled_.push_back(c.get());
        }
    }

    int waitMs() const {
        if (connections_.empty()) return -1;
        const Clock::time_point now = Clock::now();
        Clock::time_point nearest = now + std::chrono::seconds(1);
        for (const auto& c : connections_) nearest = std::min(nearest, deadlineOf(*c));
        return int(std::chrono::ceil<std::chrono::milliseconds>(std::max(nearest - now, Clock::duration(0))).count());
    }

    // Stepped in order of the poll set: a finished connection leaves the set,
    // the others stay where they are.
    void step(const pollfd* fds) {
        std::vector<Connection*> ready;
        for (size_t k = 0; k < polled_.size(); ++k)
            if (fds[k].revents) ready.push_back(polled_[k]);
        polled_.clear();
        for (Connection* c : ready) step(*c);
        expire(Clock::now());
        start();
    }

    bool busy() const { return !connections_.empty(); }

    bool done(size_t h) const {
        const HostState& state = states_[h];
        if (state.inFlight > 0) return false;
        return stopped_ || state.nextPort >= ports_.size() || (state.deadline && Clock::now() >= *state.deadline);
    }

    HostServices result(size_t h) const {
        HostServices host{hosts_[h], {}, 0};
        for (size_t p = 0; p < ports_.size(); ++p) {
            if (states_[h].found[p])
                host.open.push_back(*states_[h].found[p]);
            else if (!states_[h].settled[p])
                ++host.unfinished;
        }
        return host;
    }

    // What is open stays found; what is in flight or waiting is unfinished.
    void stop() {
        stopped_ = true;
        polled_.clear();
        while (!connections_.empty())
            finish(*connections_.back(), connections_.back()->stage != Stage::Connecting, false);
    }

private:
    // Starts connections up to the bounds, host by host in turn, so that one
    // slow host does not hold the others back.
    void start() {
        if (stopped_ || outOfDescriptors_) return;
        bool started = true;
        while (started && int(connections_.size()) < limits_.inFlight) {
            started = false;
            for (size_t h = 0; h < hosts_.size() && int(connections_.size()) < limits_.inFlight; ++h) {
                HostState& state = states_[h];
                if (state.nextPort >= ports_.size() || state.inFlight >= limits_.perHost) continue;
                if (state.deadline && Clock::now() >= *state.deadline) continue;
                if (!connect(h, state.nextPort)) return;
                ++state.nextPort;
                started = true;
            }
        }
    }

    // A connection to port `p` of host `h`: false when no socket can be had now
    // (the port is tried again once a connection ends).
    bool connect(size_t h, size_t p) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(ports_[p].port);
        if (::inet_pton(AF_INET, hosts_[h].c_str(), &address.sin_addr) != 1) {
            states_[h].settled[p] = true;
            return true;
        }
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd) {
            outOfDescriptors_ = !connections_.empty();
            if (!outOfDescriptors_) states_[h].settled[p] = true; // nothing to wait for: given up
            return !outOfDescriptors_;
        }
        HostState& state = states_[h];
        const Clock::time_point now = Clock::now();
        if (!state.deadline) state.deadline = now + limits_.hostBudget;
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
            errno != EINPROGRESS) {
            state.settled[p] = true; // refused, or no route: closed
            return true;
        }
        auto c = std::make_unique<Connection>();
        c->host = h;
        c->port = p;
        c->fd = std::move(fd);
        c->started = now;
        ++state.inFlight;
        connections_.push_back(std::move(c));
        return true;
    }

    Clock::time_point deadlineOf(const Connection& c) const {
        const HostState& state = states_[c.host];
        Clock::duration wait = limits_.replyTimeout;
        if (c.stage == Stage::Connecting) {
            wait = limits_.connectTimeout;
            if (state.slowestAnswer)
                wait = std::clamp<Clock::duration>(*state.slowestAnswer * limits_.answerFactor,
                                                   limits_.minConnectTimeout, limits_.connectTimeout);
        }
        return std::min(c.started + wait, *state.deadline);
    }

    // A connection was accepted or refused after `took`: the host's round trip.
    void answered(size_t h, Clock::duration took) {
        std::optional<Clock::duration>& slowest = states_[h].slowestAnswer;
        slowest = std::max(slowest.value_or(took), took);
    }

    // Ends the connections whose time is over: one still connecting is closed
    // (a dropped SYN) or, past the host's budget, unfinished; an open one keeps
    // what its server said by then.
    void expire(Clock::time_point now) {
        std::vector<Connection*> due;
        for (const auto& c : connections_)
            if (now >= deadlineOf(*c)) due.push_back(c.get());
        for (Connection* c : due) {
            const bool budgetSpent = now >= *states_[c->host].deadline;
            if (c->stage == Stage::Connecting)
                finish(*c, false, !budgetSpent);
            else
                finish(*c, true, true);
        }
    }

    void step(Connection& c) {
        switch (c.stage) {
        case Stage::Connecting: return connected(c);
        case Stage::Handshake: return handshake(c);
        case Stage::Writing: return write(c);
        case Stage::Reading: return read(c);
        }
    }

    void connected(Connection& c) {
        int error = 0;
        socklen_t length = sizeof error;
        const bool failed = ::getsockopt(c.fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0;
        if (!failed || error == ECONNREFUSED) answered(c.host, Clock::now() - c.started);
        if (failed) return finish(c, false, true); // refused: closed
        switch (ports_[c.port].probe) {
        case ProbeKind::None: return finish(c, true, true);
        case ProbeKind::Ssh: c.stage = Stage::Reading, c.waitFor = POLLIN; return;
        case ProbeKind::Http:
            c.request = HttpRequest(hosts_[c.host]);
            c.stage = Stage::Writing;
            return write(c);
        case ProbeKind::Https:
            if (!context_) context_ = ClientContext();
            c.ssl.reset(context_ ? SSL_new(context_.get()) : nullptr);
            if (!c.ssl || SSL_set_fd(c.ssl.get(), c.fd.get()) != 1) return finish(c, true, true);
            SSL_set_connect_state(c.ssl.get());
            c.request = HttpRequest(hosts_[c.host]);
            c.stage = Stage::Handshake;
            return handshake(c);
        }
    }

    // What a TLS call that did not finish waits for; false when it failed.
    bool tlsWait(Connection& c, int result) {
        switch (SSL_get_error(c.ssl.get(), result)) {
        case SSL_ERROR_WANT_READ: c.waitFor = POLLIN; return true;
        case SSL_ERROR_WANT_WRITE: c.waitFor = POLLOUT; return true;
        default: ERR_clear_error(); return false;
        }
    }

    void handshake(Connection& c) {
        const int result = SSL_do_handshake(c.ssl.get());
        if (result == 1) {
            c.certificate = CertificateNames(c.ssl.get());
            c.stage = Stage::Writing;
            return write(c);
        }
        if (!tlsWait(c, result)) finish(c, true, true);
    }

    void write(Connection& c) {
        while (c.written < c.request.size()) {
            const char* from = c.request.data() + c.written;
            const size_t left = c.request.size() - c.written;
            ssize_t sent = 0;
            if (c.ssl) {
                const int result = SSL_write(c.ssl.get(), from, int(left));
                if (result <= 0) {
                    if (!tlsWait(c, result)) finish(c, true, true);
                    return;
                }
                sent = result;
            } else {
                sent = ::send(c.fd.get(), from, left, MSG_NOSIGNAL);
                if (sent < 0) {
                    if (errno == EAGAIN || errno == EINTR) {
                        c.waitFor = POLLOUT;
                        return;
                    }
                    return finish(c, true, true);
                }
            }
            c.written += size_t(sent);
        }
        c.stage = Stage::Reading;
        c.waitFor = POLLIN;
    }

    void read(Connection& c) {
        const ProbeKind kind = ports_[c.port].probe;
        const size_t limit = kind == ProbeKind::Ssh ? MaxBannerBytes : MaxReplyBytes;
        char buffer[4096];
        while (c.reply.size() < limit) {
            const size_t room = std::min(sizeof buffer, limit - c.reply.size());
            ssize_t got = 0;
            if (c.ssl) {
                const int result = SSL_read(c.ssl.get(), buffer, int(room));
                if (result <= 0) {
                    if (!tlsWait(c, result)) return finish(c, true, true); // the end, or a failure
                    break;
                }
                got = result;
            } else {
                got = ::recv(c.fd.get(), buffer, room, 0);
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) break;
                if (got <= 0) return finish(c, true, true);
            }
            c.reply.append(buffer, size_t(got));
            if (kind == ProbeKind::Ssh ? SshBannerComplete(c.reply) : HttpReplyComplete(c.reply))
                return finish(c, true, true);
        }
        if (c.reply.size() >= limit) finish(c, true, true);
    }

    // The connection's end: the port found open (with what its server said) or
    // not, and settled or left unfinished. `c` is gone after this.
    void finish(Connection& c, bool open, bool settled) {
        HostState& state = states_[c.host];
        const ServicePort& port = ports_[c.port];
        if (open) {
            FoundService found{port.port, port.name, {}, {}, {}, {}};
            if (port.probe == ProbeKind::Ssh) found.banner = SshBanner(c.reply);
            if (port.probe == ProbeKind::Http || port.probe == ProbeKind::Https) {
                HttpReply reply = ParseHttpReply(c.reply);
                found.title = std::move(reply.title);
                found.server = std::move(reply.server);
                found.certificate = std::move(c.certificate);
            }
            state.found[c.port] = std::move(found);
        }
        state.settled[c.port] = settled || open;
        --state.inFlight;
        outOfDescriptors_ = false;
        if (c.ssl) SSL_set_quiet_shutdown(c.ssl.get(), 1);
        const auto at = std::find_if(connections_.begin(), connections_.end(),
                                     [&c](const std::unique_ptr<Connection>& k) { return k.get() == &c; });
        connections_.erase(at);
    }

    const std::vector<ServicePort> ports_;
    const ProbeLimits limits_;
    std::vector<std::string> hosts_;
    std::vector<HostState> states_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<Connection*> polled_; // the connections of the last poll set, in its order
    PipeSignalBlock pipeSignal_;
    std::unique_ptr<SSL_CTX, SslFree> context_; // made at the first HTTPS port
    bool stopped_ = false;
    bool outOfDescriptors_ = false;
};

ServiceProbe::ServiceProbe(std::vector<ServicePort> ports, const ProbeLimits& limits)
    : prober_(std::make_unique<Prober>(std::move(ports), limits)) {}
ServiceProbe::~ServiceProbe() = default;
size_t ServiceProbe::add(std::string host) { return prober_->add(std::move(host)); }
void ServiceProbe::pollSet(std::vector<pollfd>& fds) { prober_->pollSet(fds); }
int ServiceProbe::waitMs() const { return prober_->waitMs(); }
void ServiceProbe::step(const pollfd* fds) { prober_->step(fds); }
bool ServiceProbe::busy() const { return prober_->busy(); }
bool ServiceProbe::done(size_t host) const { return prober_->done(host); }
HostServices ServiceProbe::result(size_t host) const { return prober_->result(host); }
void ServiceProbe::stop() { prober_->stop(); }

std::vector<HostServices> ProbeServices(const std::vector<std::string>& hosts, const std::vector<ServicePort>& ports,
                                        int stopFd, const ProbeLimits& limits) {
    ServiceProbe probe(ports, limits);
    for (const std::string& host : hosts) probe.add(host);
    std::vector<pollfd> fds;
    while (probe.busy()) {
        fds.clear();
        probe.pollSet(fds);
        if (stopFd >= 0) fds.push_back({stopFd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), probe.waitMs()) < 0 && errno != EINTR) break;
        if (stopFd >= 0 && fds.back().revents) break;
        probe.step(fds.data());
    }
    probe.stop();
    std::vector<HostServices> results;
    for (size_t h = 0; h < hosts.size(); ++h) results.push_back(probe.result(h));
    return results;
}

} // namespace vorlan
