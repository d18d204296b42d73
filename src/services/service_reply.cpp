#include "services/service_reply.hpp"

#include "text/utf8.hpp"

#include <algorithm>
#include <cctype>

namespace vorlan {
namespace {

// Shown as a blank: the acting characters, and the line and paragraph
// separators, which would break a line.
bool ShownAsBlank(char32_t c) { return ActingCharacter(c) || c == 0x2028 || c == 0x2029; }

// The most bytes of a title that are read: room for entities and four-byte
// characters of the characters shown.
constexpr size_t TitleBytes = 8 * MaxShownChars;

char Lower(char c) { return char(std::tolower((unsigned char)c)); }

// Where `needle` (lower case) starts in `text` ignoring ASCII case, or npos.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from = 0) {
    if (needle.size() > text.size()) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && Lower(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// Where the head ends (the blank line), and where the body starts, or npos.
size_t HeadEnd(std::string_view bytes, size_t* bodyStart) {
    const size_t crlf = bytes.find("\r\n\r\n");
    const size_t lf = bytes.find("\n\n");
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) {
        *bodyStart = crlf + 4;
        return crlf;
    }
    if (lf != std::string_view::npos) *bodyStart = lf + 2;
    return lf;
}

// The title element's text in `body`: false where it has none; `end` is npos
// where it does not end within the bytes.
bool TitleBounds(std::string_view body, size_t* start, size_t* end) {
    // "<title>" or "<title lang=...>", not "<titlebar>".
    size_t after = 0;
    for (size_t open = 0;; open = after) {
        open = FindNoCase(body, "<title", open);
        if (open == std::string_view::npos) return false;
        after = open + 6;
        if (after == body.size() || body[after] == '>' || body[after] == ' ' || body[after] == '\t') break;
    }
    const size_t close = body.find('>', after);
    if (close == std::string_view::npos) return false;
    *start = close + 1;
    *end = FindNoCase(body, "</title", *start);
    return true;
}

// The common character references; others stay as written.
std::string DecodeEntities(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> Named[] = {
        {"&amp;", "&"}, {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""},
        {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "},
    };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (const auto& [entity, character] : Named)
                if (text.substr(i, entity.size()) == entity) {
                    out += character;
                    i += entity.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out += text[i++];
    }
    return out;
}

} // namespace

std::string ShownText(std::string_view raw, size_t maxChars) {
    const std::string valid = ValidUtf8(raw.substr(0, MaxReplyBytes));
    std::string out;
    size_t chars = 0;
    bool blank = true; // no blank at the start
    for (size_t i = 0, length = 1; i < valid.size(); i += length) {
        const char32_t c = CodePointAt(valid, i, &length);
        if (c == ' ' || ShownAsBlank(c)) {
            if (!blank) out += ' ', ++chars;
            blank = true;
            continue;
        }
        if (chars >= maxChars) {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            return out + "\xE2\x80\xA6"; // …
        }
        out.append(valid, i, length);
        ++chars;
        blank = false;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string SshBanner(std::string_view bytes) {
    bytes = bytes.substr(0, MaxBannerBytes);
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find('\n', at);
        std::string_view line = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (line.starts_with("SSH-") || end == std::string_view::npos) return ShownText(line);
        at = end + 1;
    }
    return {};
}

bool SshBannerComplete(std::string_view bytes) {
    if (bytes.size() >= MaxBannerBytes) return true;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) return false;
        if (bytes.substr(at).starts_with("SSH-")) return true;
        at = end + 1;
    }
    return false;
}

HttpReply ParseHttpReply(std::string_view bytes) {
    bytes = bytes.substr(0, MaxReplyBytes);
    HttpReply reply;
    if (!bytes.starts_with("HTTP/")) return reply;
    size_t bodyStart = bytes.size();
    const size_t headEnd = HeadEnd(bytes, &bodyStart);
    const std::string_view head = bytes.substr(0, headEnd);
    const size_t lineEnd = head.find('\n');
    const std::string_view statusLine = head.substr(0, lineEnd);
    if (const size_t blank = statusLine.find(' '); blank != std::string_view::npos) {
        int status = 0;
        size_t k = blank + 1;
        for (; k < statusLine.size() && k < blank + 4 && std::isdigit((unsigned char)statusLine[k]); ++k)
            status = status * 10 + (statusLine[k] - '0');
        if (k == blank + 4) reply.status = status;
    }
    for (size_t at = lineEnd; at != std::string_view::npos && at < head.size();) {
        const size_t next = head.find('\n', at + 1);
        const std::string_view line = head.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        if (line.size() > 7 && FindNoCase(line.substr(0, 7), "server:") == 0 && reply.server.empty())
            reply.server = ShownText(line.substr(7));
        at = next;
    }
    if (headEnd == std::string_view::npos) return reply;
    const std::string_view body = bytes.substr(bodyStart);
    size_t start = 0, end = 0;
    if (TitleBounds(body, &start, &end)) {
        // Decoded from a bounded piece (room for entities and four-byte characters):
        // a huge title costs no more than a short one, and one cut short shows
        // what came of it.
        const size_t length = end == std::string_view::npos ? body.size() - start : end - start;
        reply.title = ShownText(DecodeEntities(body.substr(start, std::min(length, TitleBytes))));
    }
    return reply;
}

bool HttpReplyComplete(std::string_view bytes) {
    if (bytes.size() >= MaxReplyBytes) return true;
    size_t bodyStart = 0;
    if (HeadEnd(bytes, &bodyStart) == std::string_view::npos) return false;
    const std::string_view body = bytes.substr(bodyStart);
    size_t start = 0, end = 0;
    if (TitleBounds(body, &start, &end)) return end != std::string_view::npos || body.size() - start > TitleBytes;
    // No title in the head of the page, where it stands: a page may be long.
    return FindNoCase(body, "<body") != std::string_view::npos;
}

std::string HttpRequest(std::string_view host) {
    return "GET / HTTP/1.0\r\nHost: " + std::string(host) +
           "\r\nUser-Agent: vorlan\r\nAccept: text/html\r\nConnection: close\r\n\r\n";
}

std::string ServiceSaid(const FoundService& service) {
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    if (!service.banner.empty()) add(service.banner);
    if (!service.title.empty()) add("\"" + service.title + "\"");
    if (!service.server.empty()) add(service.server);
    if (!service.certificate.empty()) add("[cert: " + service.certificate + "]");
    return text;
}

std::string ServiceText(const FoundService& service) {
    const std::string said = ServiceSaid(service);
    return std::to_string(service.port) + "/" + service.name + (said.empty() ? "" : " " + said);
}

std::string ServicesText(const std::vector<FoundService>& services) {
    std::string text;
    for (const FoundService& service : services) {
        if (!text.empty()) text += "; ";
        text += ServiceText(service);
    }
    return text;
}

} // namespace vorlan
