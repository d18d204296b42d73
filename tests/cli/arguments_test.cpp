// vorlan-scan's command line and scan operands, read without any network.
#include "cli/arguments.hpp"
#include "cli/targets.hpp"

#include <gtest/gtest.h>

using namespace vorlan::cli;

namespace {

ParsedArguments Parse(std::vector<std::string_view> words) { return ParseArguments(words); }

} // namespace

TEST(CliArguments, ReadsScansAndPings) {
    ParsedArguments p = Parse({"--format=csv", "10.0.0.1-10.0.0.3", "--alive", "host", "--parallel", "8", "--worker",
                               "/opt/w", "--", "--odd"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.mode, Mode::Scan);
    EXPECT_EQ(p.options.format, OutputFormat::Csv);
    EXPECT_TRUE(p.options.aliveOnly);
    EXPECT_EQ(p.options.parallel, 8);
    EXPECT_EQ(p.options.workerPath, "/opt/w");
    EXPECT_EQ(p.options.ranges, (std::vector<std::string>{"10.0.0.1-10.0.0.3", "host", "--odd"}));

    p = Parse({"--ping", "alpha", "-c5", "--timeout", "250", "--retries=2", "--format", "jsonl"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.mode, Mode::Ping);
    EXPECT_EQ(p.options.pingHost, "alpha");
    EXPECT_EQ(p.options.count, 5);
    EXPECT_EQ(p.options.timeoutMs, 250);
    EXPECT_EQ(p.options.retries, 2);
    EXPECT_EQ(p.options.format, OutputFormat::JsonLines);

    p = Parse({"--ping", "alpha"});
    EXPECT_EQ(p.options.count, std::nullopt);  // until interrupted
    EXPECT_EQ(p.options.family, std::nullopt); // IPv4, else IPv6
    EXPECT_EQ(Parse({"-6", "--ping", "six"}).options.family, vorlan::IpAddress::Family::V6);
    EXPECT_EQ(Parse({"--ping", "::1", "-6", "-6"}).options.family, vorlan::IpAddress::Family::V6);
    EXPECT_EQ(p.options.format, OutputFormat::Text);
    EXPECT_EQ(Parse({"10.0.0.1", "--help", "--bogus"}).options.mode, Mode::Help);
    EXPECT_EQ(Parse({"--version"}).options.mode, Mode::Version);
    EXPECT_EQ(Parse({"10.0.0.1"}).options.parallel, DefaultParallel);
    EXPECT_FALSE(Parse({"10.0.0.1"}).options.services);

    // --services alone takes the user's list and never the next word.
    p = Parse({"--services", "10.0.0.1"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.services);
    EXPECT_EQ(p.options.servicesPorts, "");
    EXPECT_EQ(p.options.ranges, (std::vector<std::string>{"10.0.0.1"}));
    p = Parse({"10.0.0.1", "--services=22,80-81"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.services);
    EXPECT_EQ(p.options.servicesPorts, "22,80-81");
}

TEST(CliArguments, NoticesAndNames) {
    ParsedArguments p = Parse({"--notify", "10.0.0.1"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.notify, (vorlan::NoticeKinds{true, false, false}));
    EXPECT_EQ(p.options.ranges, std::vector<std::string>{"10.0.0.1"}); // --notify alone takes no value
    p = Parse({"--notify=gone,back,new", "10.0.0.1"});
    EXPECT_EQ(p.options.notify, (vorlan::NoticeKinds{true, true, true}));
    EXPECT_EQ(Parse({"10.0.0.1"}).options.notify, vorlan::NoticeKinds{});

    p = Parse({"--label", "aa:bb:cc:00:00:01", "  Kitchen printer "});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.mode, Mode::Label);
    EXPECT_EQ(p.options.labelHardware, "AA-BB-CC-00-00-01");
    EXPECT_EQ(p.options.label, "Kitchen printer");
    EXPECT_TRUE(p.options.ranges.empty());
    p = Parse({"--label=AA-BB-CC-00-00-01", ""}); // "" removes the name
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.label, "");
}

TEST(CliArguments, ReadsAWatchAndWhereItsMetricsGo) {
    ParsedArguments p = Parse({"--watch", "60", "--metrics", "9100", "--format=jsonl", "10.0.0.0/24"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.mode, Mode::Scan);
    EXPECT_EQ(p.options.watchSeconds, 60);
    EXPECT_EQ(p.options.metrics, (vorlan::metrics::MetricsEndpoint{"127.0.0.1", 9100}));
    // A watch prints the changes alone, with their field.
    EXPECT_TRUE(p.options.changeField && p.options.changesOnly);

    p = Parse({"--metrics=0.0.0.0:9200", "--ping", "alpha"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.mode, Mode::Ping);
    EXPECT_EQ(p.options.metrics, (vorlan::metrics::MetricsEndpoint{"0.0.0.0", 9200}));
    EXPECT_EQ(Parse({"10.0.0.1"}).options.metrics, std::nullopt);
    EXPECT_FALSE(Parse({"10.0.0.1"}).options.changesOnly);
}

TEST(CliArguments, RefusesEachBadArgumentInOneLine) {
    struct Row {
        std::vector<std::string_view> words;
        const char* error;
    } rows[] = {
        {{}, "no range given"},
        {{"--notify=new,lost", "10.0.0.1"}, "bad notice kind 'lost' (new, gone or back, joined by commas)"},
        {{"--notify", "--no-history", "10.0.0.1"},
         "--notify compares with the scan history, which --no-history leaves out"},
        {{"--ping", "alpha", "--notify"}, "the scan history applies to scans, not to --ping"},
        {{"--label", "AA-BB-CC-00-00", "x"},
         "bad hardware address 'AA-BB-CC-00-00' (six pairs of hexadecimal digits, as AA-BB-CC-DD-EE-FF)"},
        {{"--label", "FF-FF-FF-FF-FF-FF", "x"},
         "the hardware address FF-FF-FF-FF-FF-FF is no device's (a group or an all-zero address)"},
        {{"--label", "AA-BB-CC-00-00-01"},
         "--label takes a hardware address and a name (\"\" removes the name), as --label AA-BB-CC-DD-EE-FF "
         "'Kitchen printer'"},
        {{"--label", "AA-BB-CC-00-00-01", "a\tb"}, "the name holds a control character"},
        {{"--label", "AA-BB-CC-00-00-01", "x", "--alive"},
         "--label names a device and takes no option of a scan or a ping"},
        {{"--bogus", "10.0.0.1"}, "unknown option '--bogus'"},
        {{"10.0.0.1", "--format"}, "option --format needs a value"},
        {{"--format", "xml", "10.0.0.1"}, "bad format 'xml' (text, csv or jsonl)"},
        {{"--parallel", "0", "10.0.0.1"}, "bad worker count '0' (1 to 1024)"},
        {{"--parallel", "4x", "10.0.0.1"}, "bad worker count '4x' (1 to 1024)"},
        {{"--ping", "alpha", "-c", "0"}, "bad count '0' (1 to 2147483647)"},
        {{"--ping", "alpha", "-c", "-3"}, "bad count '-3' (1 to 2147483647)"},
        {{"--ping", "alpha", "--timeout", "0"}, "bad timeout '0' (1 to 60000 ms)"},
        {{"--ping", "alpha", "--retries", "11"}, "bad retry count '11' (0 to 10)"},
        {{"--ping", "alpha", "10.0.0.1"}, "--ping takes one host and no range ('10.0.0.1')"},
        {{"--ping", "alpha", "--alive"}, "--alive applies to scans, not to --ping"},
        {{"-c", "3", "10.0.0.1"}, "-c applies to --ping only"},
        {{"--services=22,x", "10.0.0.1"}, "bad port list '22,x': 'x' is no port (1 to 65535) nor range A-B"},
        {{"--services=", "10.0.0.1"}, "bad port list '': '' is no port (1 to 65535) nor range A-B"},
        {{"--ping", "alpha", "--services"}, "--services applies to scans, not to --ping"},
        {{"--ping", "alpha", "-4", "-6"}, "-4 and -6 exclude each other"},
        {{"-6", "10.0.0.1"}, "-4 and -6 apply to --ping only: a scan is IPv4"},
        {{"--timeout", "200", "10.0.0.1"},
         "--timeout applies to --ping only: the scan worker waits a fixed 1000 ms for each echo"},
        {{"--retries", "1", "10.0.0.1"},
         "--retries applies to --ping only: the scan worker sends a fixed two echoes to each address"},
        {{"--watch", "0", "10.0.0.1"}, "bad watch interval '0' (1 to 86400 s)"},
        {{"--watch", "1m", "10.0.0.1"}, "bad watch interval '1m' (1 to 86400 s)"},
        {{"--watch", "60", "--no-history", "10.0.0.1"},
         "--watch finds the changes in the scan history, which --no-history leaves out"},
        {{"--ping", "alpha", "--watch", "60"}, "--watch applies to scans, not to --ping"},
        {{"--metrics", "9100", "10.0.0.1"}, "--metrics goes with --watch or --ping"},
        {{"--watch", "60", "--metrics", "0", "10.0.0.1"}, "bad metrics port '0' (1 to 65535)"},
        {{"--watch", "60", "--metrics", "127.0.0.1:65536", "10.0.0.1"}, "bad metrics port '65536' (1 to 65535)"},
        {{"--watch", "60", "--metrics", "localhost:9100", "10.0.0.1"},
         "bad metrics address 'localhost:9100' (an IPv4 address, then :PORT)"},
        {{"--watch", "60", "--metrics", "[::1]:9100", "10.0.0.1"},
         "bad metrics address '[::1]:9100' (an IPv4 address, then :PORT)"},
        {{"--watch", "60", "--metrics", "127.0.0.1:", "10.0.0.1"}, "bad metrics port '' (1 to 65535)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        EXPECT_EQ(Parse(row.words).error, row.error);
    }
}

TEST(CliTargets, RangesBlocksAddressesAndNames) {
    struct Row {
        const char* operand;
        size_t count;
        const char* first;
        const char* last;
    } rows[] = {
        {"127.0.0.1-127.0.0.3", 3, "127.0.0.1", "127.0.0.3"},
        {"10.0.0.250-10.0.1.5", 12, "10.0.0.250", "10.0.1.5"}, // one 32-bit count, across octets
        {"10.0.0.7-10.0.0.7", 1, "10.0.0.7", "10.0.0.7"},
        {"192.168.1.77/24", 254, "192.168.1.1", "192.168.1.254"}, // without network and broadcast
        {"10.0.0.0/31", 2, "10.0.0.0", "10.0.0.1"},
        {"10.0.0.9/32", 1, "10.0.0.9", "10.0.0.9"},
        {"10.0.0.0/17", 32766, "10.0.0.1", "10.0.127.254"},
        {"198.18.0.2", 1, "198.18.0.2", "198.18.0.2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operand);
        const Target t = ParseTarget(row.operand, 32768);
        ASSERT_EQ(t.error, "");
        EXPECT_EQ(t.hostName, "");
        ASSERT_EQ(t.addresses.size(), row.count);
        EXPECT_EQ(t.addresses.front().text(), row.first);
        EXPECT_EQ(t.addresses.back().text(), row.last);
    }
    for (const char* name : {"alpha", "peer.vorlan.test", "my-host", "10.0.0.1-host"}) {
        const Target t = ParseTarget(name, 32768);
        EXPECT_EQ(t.hostName, name);
        EXPECT_TRUE(t.addresses.empty() && t.error.empty());
    }
}

TEST(CliTargets, RefusesBadOperands) {
    struct Row {
        const char* operand;
        const char* error;
    } rows[] = {
        {"10.0.0.9-10.0.0.1", "reversed range 10.0.0.9-10.0.0.1: the first address is above the last"},
        {"10.0.0.0-10.255.255.255",
         "the range 10.0.0.0-10.255.255.255 holds 16,777,216 addresses; a scan takes at most 32,768"},
        {"10.0.0.0/16", "the range 10.0.0.0/16 holds 65,534 addresses; a scan takes at most 32,768"},
        {"10.0.0.0/33", "bad prefix length /33 in 10.0.0.0/33 (0 to 32)"},
        {"10.0.0.0/", "bad prefix length / in 10.0.0.0/ (0 to 32)"},
        {"10.0.0/24", "bad address 10.0.0 in 10.0.0/24"},
        {"10.0.0.256", "bad address 10.0.0.256"},
        {"10.0.0.01", "bad address 10.0.0.01"},
        {"1.2.3.4.5", "bad address 1.2.3.4.5"},
        {"10.0.0.1-10.0.0", "bad address 10.0.0 in 10.0.0.1-10.0.0"},
        {"", "empty range"},
        // IPv6 in any form, refused as such rather than looked up as a name.
        {"::1", "IPv6 is not supported: ::1 (IPv4 only)"},
        {"2001:db8::/64", "IPv6 is not supported: 2001:db8::/64 (IPv4 only)"},
        {"fe80::1%eth0", "IPv6 is not supported: fe80::1%eth0 (IPv4 only)"},
        {"[2001:db8::7]", "IPv6 is not supported: [2001:db8::7] (IPv4 only)"},
        {"::ffff:10.0.0.1", "IPv6 is not supported: ::ffff:10.0.0.1 (IPv4 only)"},
        {"2001:db8::1-2001:db8::9", "IPv6 is not supported: 2001:db8::1-2001:db8::9 (IPv4 only)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operand);
        EXPECT_EQ(ParseTarget(row.operand, 32768).error, row.error);
    }
}

// The sum over the operands is refused before any of them is expanded: twenty
// thousand blocks of 32,766 addresses would need gigabytes as address texts.
TEST(CliTargets, CountsAllOperandsBeforeExpanding) {
    const Targets many = ParseTargets(std::vector<std::string>(20000, "10.0.0.0/17"), 32768);
    EXPECT_EQ(many.error, "the ranges hold 655,320,000 addresses in all; a scan takes at most 32,768");
    EXPECT_TRUE(many.targets.empty());

    const Targets fits = ParseTargets({"10.0.0.0/17", "alpha", "10.0.0.1"}, 32768);
    ASSERT_EQ(fits.error, "");
    ASSERT_EQ(fits.targets.size(), 3u);
    EXPECT_EQ(fits.targets[0].addresses.size(), 32766u);
    EXPECT_EQ(fits.targets[1].hostName, "alpha");
    EXPECT_EQ(fits.targets[2].addresses, std::vector<vorlan::IpAddress>{vorlan::IpAddress::V4(0x0A000001)});
    EXPECT_EQ(ParseTargets({"10.0.0.0/17", "alpha", "10.0.0.1", "10.0.0.2"}, 32768).error,
              "the ranges hold 32,769 addresses in all; a scan takes at most 32,768");
    // The first bad operand is told, whatever follows it.
    EXPECT_EQ(ParseTargets({"10.0.0.1", "::1", "10.0.0.0/8"}, 32768).error, "IPv6 is not supported: ::1 (IPv4 only)");
}
