// What servers say, read safely: SSH banners, HTTP replies, and the texts shown.
#include "services/service_reply.hpp"

#include <gtest/gtest.h>

using namespace vorlan;

TEST(ServiceReply, ShownText) {
    const struct {
        std::string raw;
        std::string shown;
    } cases[] = {
        {"plain", "plain"},
        {"  two   words\t\r\n", "two words"},
        {"bell\x07\x1b[31mred", "bell [31mred"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"C1 \xC2\x9B"
         "2J",
         "C1 2J"},
        {"bidi \xE2\x80\xAEgpj.exe", "bidi gpj.exe"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShownText(c.raw), c.shown) << c.raw;
    // Cut at the character count, never inside a character.
    EXPECT_EQ(ShownText(std::string(500, 'x')), std::string(MaxShownChars, 'x') + "\xE2\x80\xA6");
    std::string accents;
    for (int k = 0; k < 300; ++k) accents += "\xC3\xA9";
    const std::string cut = ShownText(accents, 10);
    EXPECT_EQ(cut.size(), 10 * 2 + 3);
    // A blank right at the bound is no room for more.
    EXPECT_EQ(ShownText("Welcome\r\nSSH-2.0-x", 7), "Welcome\xE2\x80\xA6");
    EXPECT_EQ(ShownText("Welcome", 7), "Welcome");
}

TEST(ServiceReply, SshBanner) {
    const struct {
        std::string bytes;
        std::string banner;
        bool complete;
    } cases[] = {
        {"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n", "SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3", true},
        {"SSH-2.0-dropbear", "SSH-2.0-dropbear", false},
        {"Welcome\r\nSSH-2.0-x\r\n", "SSH-2.0-x", true},
        {"SSH-2.0-\x1b]0;title\x07\r\n", "SSH-2.0- ]0;title", true},
        {"", "", false},
        {std::string(5000, 'A'), std::string(MaxShownChars, 'A') + "\xE2\x80\xA6", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SshBanner(c.bytes), c.banner) << c.bytes;
        EXPECT_EQ(SshBannerComplete(c.bytes), c.complete) << c.bytes;
    }
}

TEST(ServiceReply, HttpReply) {
    const std::string page =
        "HTTP/1.1 200 OK\r\nServer: nginx/1.22\r\nContent-Type: text/html\r\n\r\n<html><title>NAS</title>";
    const std::string lfLines =
        "HTTP/1.0 401 Unauthorized\nserver:  lighttpd \n\n<TITLE lang=en>Printer &amp; Co</TITLE>";
    const std::string acrossLines = "HTTP/1.1 200 OK\n\n<title>\n Router\n Login\n</title>";
    const std::string controls = "HTTP/1.1 200 OK\nServer: a\x1b[2Jb\n\n<title>x\xFF\x07y</title>";
    const struct {
        const char* name;
        std::string bytes;
        HttpReply reply;
        bool complete;
    } cases[] = {
        {"page", page, {200, "nginx/1.22", "NAS"}, true},
        {"no title yet", "HTTP/1.1 200 OK\r\n\r\n<html><head>", {200, "", ""}, false},
        {"lower-case header, LF lines", lfLines, {401, "lighttpd", "Printer & Co"}, true},
        {"title cut short", "HTTP/1.1 200 OK\r\n\r\n<title>Half", {200, "", "Half"}, false},
        {"no title in the page", "HTTP/1.1 200 OK\r\n\r\n<html><body>hi", {200, "", ""}, true},
        {"head cut short", "HTTP/1.1 200 OK\r\nServer: Apache", {200, "Apache", ""}, false},
        {"titlebar is no title", "HTTP/1.1 200 OK\r\n\r\n<titlebar>x</titlebar><body>", {200, "", ""}, true},
        {"title across lines", acrossLines, {200, "", "Router Login"}, true},
        {"not HTTP", "SSH-2.0-x\r\n", {0, "", ""}, false},
        {"controls and bad bytes", controls, {200, "a [2Jb", "x\xEF\xBF\xBD y"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHttpReply(c.bytes), c.reply) << c.name;
        EXPECT_EQ(HttpReplyComplete(c.bytes), c.complete) << c.name;
    }
}

// A title of megabytes and one that never ends: bounded, and reading stops.
TEST(ServiceReply, HugeTitleIsBounded) {
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n<title>";
    const std::string huge = head + std::string(2'000'000, 'T') + "</title>";
    const HttpReply reply = ParseHttpReply(huge);
    EXPECT_EQ(reply.title, std::string(MaxShownChars, 'T') + "\xE2\x80\xA6");
    EXPECT_TRUE(HttpReplyComplete(huge));
    EXPECT_TRUE(HttpReplyComplete(head + std::string(2000, 'T')));
    const std::string long_ = head + std::string(4000, 'T') + "</title>";
    EXPECT_EQ(ParseHttpReply(long_).title, std::string(MaxShownChars, 'T') + "\xE2\x80\xA6");
}

TEST(ServiceReply, ServiceText) {
    EXPECT_EQ(ServiceText({22, "ssh", "SSH-2.0-x", "", "", ""}), "22/ssh SSH-2.0-x");
    EXPECT_EQ(ServiceText({443, "https", "", "NAS", "nginx", "nas.local, nas"}),
              "443/https \"NAS\" nginx [cert: nas.local, nas]");
    EXPECT_EQ(ServicesText({{445, "smb", "", "", "", ""}, {80, "http", "", "", "", ""}}), "445/smb; 80/http");
    EXPECT_EQ(ServicesText({}), "");
    EXPECT_EQ(ServiceSaid({80, "web", "", "Home", "", ""}), "\"Home\"");
    EXPECT_EQ(ServiceSaid({445, "smb", "", "", "", ""}), "");
}
