#include "services/service_probe.hpp"

#include "platform/unique_fd.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

namespace vorlan {
namespace {

using Clock = std::chrono::steady_clock;

// OpenSSL's calls, from libssl.so.3 loaded at the first HTTPS port rather than
// linked: a program that never probes HTTPS (a plain scan, a watch that runs for
// days) keeps the library out of its memory. The soname is fixed, so a program
// with a file capability (secure mode: no LD_LIBRARY_PATH) loads the system's.
struct OpenSsl {
    decltype(&::SSL_free) sslFree;
    decltype(&::SSL_CTX_free) contextFree;
    decltype(&::X509_free) certificateFree;
    decltype(&::SSL_CTX_new) contextNew;
    decltype(&::TLS_client_method) clientMethod;
    decltype(&::SSL_CTX_set_verify) setVerify;
    decltype(&::SSL_CTX_set_security_level) setSecurityLevel;
    decltype(&::SSL_CTX_ctrl) contextControl;
    decltype(&::SSL_get1_peer_certificate) peerCertificate;
    decltype(&::X509_get_subject_name) subjectName;
    decltype(&::X509_NAME_get_index_by_NID) nameIndex;
    decltype(&::X509_NAME_get_entry) nameEntry;
    decltype(&::X509_NAME_ENTRY_get_data) entryData;
    decltype(&::ASN1_STRING_get0_data) stringData;
    decltype(&::ASN1_STRING_length) stringLength;
    decltype(&::X509_get_ext_d2i) extension;
    decltype(&::OPENSSL_sk_num) stackCount;
    decltype(&::OPENSSL_sk_value) stackValue;
    decltype(&::GENERAL_NAMES_free) namesFree;
    decltype(&::SSL_new) sslNew;
    decltype(&::SSL_set_fd) setFd;
    decltype(&::SSL_set_connect_state) setConnectState;
    decltype(&::SSL_get_error) getError;
    decltype(&::ERR_clear_error) clearError;
    decltype(&::SSL_do_handshake) handshake;
    decltype(&::SSL_write) write;
    decltype(&::SSL_read) read;
    decltype(&::SSL_set_quiet_shutdown) setQuietShutdown;
};

// The loaded library's calls, or null when libssl.so.3 or one of its calls is
// missing (the HTTPS ports are then probed without TLS). Loaded once, never unloaded.
const OpenSsl* Ssl() {
    static const std::optional<OpenSsl> loaded = []() -> std::optional<OpenSsl> {
        void* library = ::dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!library) return std::nullopt;
        OpenSsl calls{};
        bool all = true;
        const auto take = [&](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(library, name));
            all = all && call;
        };
        take(calls.sslFree, "SSL_free");
        take(calls.contextFree, "SSL_CTX_free");
        take(calls.certificateFree, "X509_free");
        take(calls.contextNew, "SSL_CTX_new");
        take(calls.clientMethod, "TLS_client_method");
        take(calls.setVerify, "SSL_CTX_set_verify");
        take(calls.setSecurityLevel, "SSL_CTX_set_security_level");
        take(calls.contextControl, "SSL_CTX_ctrl");
        take(calls.peerCertificate, "SSL_get1_peer_certificate");
        take(calls.subjectName, "X509_get_subject_name");
        take(calls.nameIndex, "X509_NAME_get_index_by_NID");
        take(calls.nameEntry, "X509_NAME_get_entry");
        take(calls.entryData, "X509_NAME_ENTRY_get_data");
        take(calls.stringData, "ASN1_STRING_get0_data");
        take(calls.stringLength, "ASN1_STRING_length");
        take(calls.extension, "X509_get_ext_d2i");
        take(calls.stackCount, "OPENSSL_sk_num");
        take(calls.stackValue, "OPENSSL_sk_value");
        take(calls.namesFree, "GENERAL_NAMES_free");
        take(calls.sslNew, "SSL_new");
        take(calls.setFd, "SSL_set_fd");
        take(calls.setConnectState, "SSL_set_connect_state");
        take(calls.getError, "SSL_get_error");
        take(calls.clearError, "ERR_clear_error");
        take(calls.handshake, "SSL_do_handshake");
        take(calls.write, "SSL_write");
        take(calls.read, "SSL_read");
        take(calls.setQuietShutdown, "SSL_set_quiet_shutdown");
        if (!all) return std::nullopt;
        return calls;
    }();
    return loaded ? &*loaded : nullptr;
}

// Objects exist only once the library is loaded.
struct SslFree {
    void operator()(SSL* ssl) const { Ssl()->sslFree(ssl); }
    void operator()(SSL_CTX* context) const { Ssl()->contextFree(context); }
    void operator()(X509* certificate) const { Ssl()->certificateFree(certificate); }
};

// The TLS client of the HTTPS ports: it names, never vouches, so the
// certificate is not checked and old devices' protocols and ciphers are taken.
// None without the library.
std::unique_ptr<SSL_CTX, SslFree> ClientContext() {
    const OpenSsl* ssl = Ssl();
    if (!ssl) return nullptr;
    std::unique_ptr<SSL_CTX, SslFree> context(ssl->contextNew(ssl->clientMethod()));
    if (!context) return context;
    ssl->setVerify(context.get(), SSL_VERIFY_NONE, nullptr);
    ssl->setSecurityLevel(context.get(), 0);
    ssl->contextControl(context.get(), SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_VERSION, nullptr);
    return context;
}

// The certificate's subject common name and DNS names, each once, shown safely.
std::string CertificateNames(SSL* connection) {
    const OpenSsl* ssl = Ssl();
    std::unique_ptr<X509, SslFree> certificate(ssl->peerCertificate(connection));
    if (!certificate) return {};
    std::vector<std::string> names;
    const auto add = [&names](const unsigned char* data, int length) {
        std::string name =
            ShownText(std::string_view(reinterpret_cast<const char*>(data), size_t(std::max(length, 0))), 80);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end() && names.size() < 8)
            names.push_back(std::move(name));
    };
    X509_NAME* subject = ssl->subjectName(certificate.get());
    for (int at = -1; subject && (at = ssl->nameIndex(subject, NID_commonName, at)) >= 0;)
        if (ASN1_STRING* text = ssl->entryData(ssl->nameEntry(subject, at)))
            add(ssl->stringData(text), ssl->stringLength(text));
    auto* altNames =
        static_cast<GENERAL_NAMES*>(ssl->extension(certificate.get(), NID_subject_alt_name, nullptr, nullptr));
    const auto* stack = reinterpret_cast<const OPENSSL_STACK*>(altNames);
    for (int k = 0; altNames && k < ssl->stackCount(stack); ++k) {
        const auto* name = static_cast<const GENERAL_NAME*>(ssl->stackValue(stack, k));
        if (name->type == GEN_DNS) add(ssl->stringData(name->d.dNSName), ssl->stringLength(name->d.dNSName));
    }
    if (altNames) ssl->namesFree(altNames);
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
    std::map<size_t, FoundService> found;         // by port index: the open ports alone, most being closed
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
        const HostState& state = states_[h];
        for (const auto& [p, service] : state.found) host.open.push_back(service);
        for (size_t p = 0; p < ports_.size(); ++p)
            if (!state.settled[p] && !state.found.contains(p)) ++host.unfinished;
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
            c.ssl.reset(context_ ? Ssl()->sslNew(context_.get()) : nullptr);
            if (!c.ssl || Ssl()->setFd(c.ssl.get(), c.fd.get()) != 1) return finish(c, true, true);
            Ssl()->setConnectState(c.ssl.get());
            c.request = HttpRequest(hosts_[c.host]);
            c.stage = Stage::Handshake;
            return handshake(c);
        }
    }

    // What a TLS call that did not finish waits for; false when it failed.
    bool tlsWait(Connection& c, int result) {
        switch (Ssl()->getError(c.ssl.get(), result)) {
        case SSL_ERROR_WANT_READ: c.waitFor = POLLIN; return true;
        case SSL_ERROR_WANT_WRITE: c.waitFor = POLLOUT; return true;
        default: Ssl()->clearError(); return false;
        }
    }

    void handshake(Connection& c) {
        const int result = Ssl()->handshake(c.ssl.get());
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
                const int result = Ssl()->write(c.ssl.get(), from, int(left));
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
                const int result = Ssl()->read(c.ssl.get(), buffer, int(room));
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
            state.found.insert_or_assign(c.port, std::move(found));
        }
        state.settled[c.port] = settled || open;
        --state.inFlight;
        outOfDescriptors_ = false;
        if (c.ssl) Ssl()->setQuietShutdown(c.ssl.get(), 1);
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
