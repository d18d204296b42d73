#include "metrics/metrics_server.hpp"

#include "metrics/exposition.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <microhttpd.h>
#include <netinet/in.h>
#include <pthread.h>

namespace vorlan::metrics {
namespace {

// The one path served.
constexpr const char* MetricsPath = "/metrics";

MHD_Result Answer(MHD_Connection* connection, unsigned status, const std::string& body, const char* type) {
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET");
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

// Each request is answered at its first call, before any body is read: a GET has
// none, and what another method sends is never wanted.
MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char*, size_t*, void**) {
    const auto* server = static_cast<const MetricsServer*>(cls);
    constexpr const char* Plain = "text/plain; charset=utf-8";
    if (std::strcmp(url, MetricsPath) != 0) return Answer(connection, MHD_HTTP_NOT_FOUND, "Not found\n", Plain);
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0)
        return Answer(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Only GET\n", Plain);
    return Answer(connection, MHD_HTTP_OK, server->current(), ExpositionContentType);
}

} // namespace

std::unique_ptr<MetricsServer> MetricsServer::start(const MetricsEndpoint& endpoint, std::string& error,
                                                    const MetricsLimits& limits) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(endpoint.port));
    if (::inet_pton(AF_INET, endpoint.address.c_str(), &address.sin_addr) != 1) {
        error = "no IPv4 address: " + endpoint.address;
        return nullptr;
    }
    std::unique_ptr<MetricsServer> server(new MetricsServer());
    // The server's thread takes every signal blocked from this one: the quit
    // signals and each worker's SIGCHLD stay the program's own thread's.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    server->daemon_ =
        MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, uint16_t(endpoint.port), nullptr, nullptr,
                         OnRequest, server.get(), MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&address),
                         MHD_OPTION_CONNECTION_LIMIT, limits.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                         limits.connectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT, limits.idleSeconds,
                         MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.requestBytes, MHD_OPTION_END);
    const int startErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!server->daemon_) {
        error = "cannot listen on " + endpoint.address + ":" + std::to_string(endpoint.port) +
                (startErrno ? std::string(": ") + std::strerror(startErrno) : std::string());
        return nullptr;
    }
    return server;
}

MetricsServer::~MetricsServer() {
    if (daemon_) MHD_stop_daemon(daemon_);
}

void MetricsServer::publish(std::string exposition) {
    std::lock_guard lock(mutex_);
    exposition_.swap(exposition);
}

std::string MetricsServer::current() const {
    std::lock_guard lock(mutex_);
    return exposition_;
}

} // namespace vorlan::metrics
