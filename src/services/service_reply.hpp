// What an open port's server said, read from its bytes: the SSH banner's first
// line, an HTTP reply's title and Server header, and each service as one line of
// text. Pure: the bytes come from any server, hostile ones too, so every value is
// bounded and made safe to show (ShownText).
#pragma once

#include "services/service_list.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// The longest value a service keeps, in characters.
inline constexpr size_t MaxShownChars = 160;
// The most bytes read from one server; what comes after is never looked at.
inline constexpr size_t MaxReplyBytes = 32 * 1024;
// The longest first line an SSH server may send (RFC 4253 allows 255 bytes).
inline constexpr size_t MaxBannerBytes = 1024;

// A peer's text as it may be shown anywhere: valid UTF-8, every control
// character, DEL, C1 control and bidirectional control as one blank, runs of
// blanks as one, no blank at either end, at most `maxChars` characters (one more,
// "…", where it was cut).
std::string ShownText(std::string_view raw, size_t maxChars = MaxShownChars);

// The first line of an SSH server's greeting (up to CR or LF, shown safely),
// empty when none has come. Lines before "SSH-" are skipped (RFC 4253 lets a
// server send them).
std::string SshBanner(std::string_view bytes);
// The banner's line is complete (or can never be): reading may stop.
bool SshBannerComplete(std::string_view bytes);

struct HttpReply {
    int status = 0;     // 0: no status line
    std::string server; // the Server header, shown safely
    std::string title;  // the page's <title>, entities decoded, shown safely
    bool operator==(const HttpReply&) const = default;
};
HttpReply ParseHttpReply(std::string_view bytes);
// Enough has come to know the title (the head and the title's end, or no title
// before the body's first kilobytes' end): reading may stop.
bool HttpReplyComplete(std::string_view bytes);

// The request sent to a web port: GET / with the address as Host, closed after.
std::string HttpRequest(std::string_view host);

// One open port and what its server said.
struct FoundService {
    uint16_t port = 0;
    std::string name;
    std::string banner;      // ssh
    std::string title;       // http, https
    std::string server;      // http, https: the Server header
    std::string certificate; // https: the certificate's names, ", " between them
    bool operator==(const FoundService&) const = default;
};

// A host's services: the open ports in list order; `unfinished` ports were not
// settled within the host's budget.
struct HostServices {
    std::string address;
    std::vector<FoundService> open;
    int unfinished = 0;
};

// "22/ssh SSH-2.0-OpenSSH_9.2", "80/http \"Title\" nginx", "443/https \"Title\"
// nginx [cert: a.example]": the values that are there, in that order.
std::string ServiceText(const FoundService& service);
// What the server said, as ServiceText gives it after the port and name; empty
// when it said nothing.
std::string ServiceSaid(const FoundService& service);
// The services of a host as one text, "; " between them; empty when none is open.
std::string ServicesText(const std::vector<FoundService>& services);

} // namespace vorlan
