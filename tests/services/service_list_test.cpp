// The service list's file format, its defaults and the --services=PORTS list.
#include "services/service_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vorlan;

namespace {

bool Lists(const std::vector<ServicePort>& ports, uint16_t port, ProbeKind kind) {
    return std::any_of(ports.begin(), ports.end(),
                       [&](const ServicePort& p) { return p.port == port && p.probe == kind; });
}

} // namespace

// The defaults read back from their own file without a problem and hold the
// ports LAN devices use, each probed as its protocol needs.
TEST(ServiceList, DefaultsReadBackWithoutProblems) {
    const ServiceList list = ParseServiceList(DefaultServiceListText());
    EXPECT_TRUE(list.problems.empty());
    EXPECT_EQ(list.ports, DefaultServicePorts());
    const struct {
        uint16_t port;
        ProbeKind kind;
    } expected[] = {
        {22, ProbeKind::Ssh},     {80, ProbeKind::Http},    {8080, ProbeKind::Http}, {443, ProbeKind::Https},
        {8443, ProbeKind::Https}, {445, ProbeKind::None},   {548, ProbeKind::None},  {2049, ProbeKind::None},
        {3389, ProbeKind::None},  {5900, ProbeKind::None},  {631, ProbeKind::Http},  {515, ProbeKind::None},
        {9100, ProbeKind::None},  {1883, ProbeKind::None},  {554, ProbeKind::None},  {53, ProbeKind::None},
        {5000, ProbeKind::Http},  {8006, ProbeKind::Https},
    };
    for (const auto& e : expected) EXPECT_TRUE(Lists(list.ports, e.port, e.kind)) << e.port;
}

// A bad line is told with its number and left out; the lines around it stay.
TEST(ServiceList, BadLinesAreToldAndSkipped) {
    const struct {
        const char* line;
        const char* problem; // "" for a good line
    } cases[] = {
        {"22 ssh ssh", ""},
        {"  80\thttp   http  ", ""},
        {"7 echo", ""},
        {"# 23 telnet", ""},
        {"", ""},
        {"0 zero", "line 6: '0' is not a port (1 to 65535)"},
        {"65536 big", "line 7: '65536' is not a port (1 to 65535)"},
        {"http 80", "line 8: 'http' is not a port (1 to 65535)"},
        {"81", "line 9: give PORT NAME [PROBE]"},
        {"82 web http extra", "line 10: give PORT NAME [PROBE]"},
        {"83 web gopher", "line 11: 'gopher' is not a probe (ssh, http, https or none)"},
        {"22 again", "line 12: port 22 is listed already"},
        {"84 caf\xC3\xA9", "line 13: 'caf?\?' is not a name (up to 32 printable characters, no blank)"},
        {"443 https https\r", ""},
    };
    std::string text;
    std::vector<std::string> problems;
    for (const auto& c : cases) {
        text += std::string(c.line) + "\n";
        if (*c.problem) problems.emplace_back(c.problem);
    }
    const ServiceList list = ParseServiceList(text);
    EXPECT_EQ(list.problems, problems);
    const std::vector<ServicePort> expected = {{22, "ssh", ProbeKind::Ssh},
                                               {80, "http", ProbeKind::Http},
                                               {7, "echo", ProbeKind::None},
                                               {443, "https", ProbeKind::Https}};
    EXPECT_EQ(list.ports, expected);
}

TEST(ServiceList, PortsOption) {
    const std::vector<ServicePort> known = {{22, "ssh", ProbeKind::Ssh}, {8080, "web", ProbeKind::Http}};
    const struct {
        const char* text;
        std::vector<uint16_t> ports;
        const char* error;
    } cases[] = {
        {"22", {22}, ""},
        {"22,8080,22", {22, 8080}, ""},
        {"8079-8081", {8079, 8080, 8081}, ""},
        {"65535", {65535}, ""},
        {"", {}, "bad port list '': '' is no port (1 to 65535) nor range A-B"},
        {"22,", {}, "bad port list '22,': '' is no port (1 to 65535) nor range A-B"},
        {"9-8", {}, "bad port list '9-8': '9-8' is no port (1 to 65535) nor range A-B"},
        {"0", {}, "bad port list '0': '0' is no port (1 to 65535) nor range A-B"},
        {"ssh", {}, "bad port list 'ssh': 'ssh' is no port (1 to 65535) nor range A-B"},
        {"1-65535", {}, "bad port list '1-65535': more than 1024 ports"},
    };
    for (const auto& c : cases) {
        const PortsOption option = ParsePortsOption(c.text, known);
        EXPECT_EQ(option.error, c.error) << c.text;
        std::vector<uint16_t> ports;
        for (const ServicePort& p : option.ports) ports.push_back(p.port);
        EXPECT_EQ(ports, c.ports) << c.text;
    }
    // Named and probed as the user's list says, else by number alone.
    const PortsOption option = ParsePortsOption("8080,9", known);
    ASSERT_EQ(option.ports.size(), 2u);
    EXPECT_EQ(option.ports[0], known[1]);
    EXPECT_EQ(option.ports[1], (ServicePort{9, "unknown", ProbeKind::None}));
}
