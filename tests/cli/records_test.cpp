// vorlan-scan's records in each format and its exit status, without any network.
#include "cli/exit_status.hpp"
#include "cli/records.hpp"
#include "output/host_fields.hpp"
#include "output/writers.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace vorlan;
using namespace vorlan::cli;

namespace {

ScanRecord Report(std::string ip, std::string ping, std::string ttl = "", std::string host = "", std::string mac = "") {
    ScanRecord r;
    r.ip = std::move(ip);
    r.ping = std::move(ping);
    r.ttl = std::move(ttl);
    r.hostName = std::move(host);
    r.macAddress = std::move(mac);
    return r;
}

// The fields of a record, as AddressFields should give them.
Fields Expected(std::string address, std::string verdict, std::optional<int64_t> rtt, std::optional<int64_t> ttl,
                std::string name = "", std::string source = "", std::string hardware = "") {
    return {TextField("address", std::move(address)),
            TextField("verdict", std::move(verdict)),
            NumberField("rtt_ms", rtt),
            NumberField("ttl", ttl),
            TextField("host_name", std::move(name)),
            TextField("name_source", std::move(source)),
            TextField("hardware_address", std::move(hardware)),
            TextField("vendor", ""),
            TextField("kind", ""),
            ListField("ipv6", {})};
}

HostRecord Host(std::string address, HostVerdict verdict, std::optional<int32_t> rtt, std::optional<int32_t> ttl,
                std::string name, NameSource source, std::optional<uint64_t> hardware = std::nullopt) {
    HostRecord r;
    r.texts.ip = address;
    r.address = IpAddress::FromV4Text(address);
    r.verdict = verdict;
    r.roundTripMs = rtt;
    r.ttl = ttl;
    r.name = std::move(name);
    r.nameSource = source;
    if (hardware) r.hardware = HardwareAddress::FromBits(*hardware);
    return r;
}

// The line from the first `from` on.
std::string Tail(const std::string& line, const std::string& from) { return line.substr(line.find(from)); }

} // namespace

// The fields of a filed report, read as HostRecordOf reads it: round trip and TTL
// for an echo reply only; a Ping text that is neither "Dead", "No echo" nor empty
// is an echo reply (the window shows it green), and empty is never reported.
TEST(CliRecords, VerdictOfEachReport) {
    const struct {
        ScanRecord report;
        Fields fields;
    } rows[] = {
        {Report("10.0.0.1", "12", "64", "pc1", "00-0C-29-3A-4B-5C"),
         Expected("10.0.0.1", "alive", 12, 64, "pc1", "DNS", "00-0C-29-3A-4B-5C")},
        {Report("10.0.0.2", "No echo", "0", "", "00-0C-29-3A-4B-5D"),
         Expected("10.0.0.2", "present", {}, {}, "", "", "00-0C-29-3A-4B-5D")},
        {Report("10.0.0.3", "Dead"), Expected("10.0.0.3", "dead", {}, {})},
        {Report("10.0.0.4", ""), Expected("10.0.0.4", "dead", {}, {})},
        {Report("10.0.0.5", "fast", "64"), Expected("10.0.0.5", "alive", {}, 64)},
    };
    for (const auto& row : rows) EXPECT_EQ(AddressFields(HostRecordOf(row.report), ""), row.fields) << row.report.ip;
}

// The name is reverse DNS's; without one, the name the host told of itself.
TEST(CliRecords, NameAndItsSource) {
    const NameDetails mdns{"mDNS", "box7.local", {"_workstation._tcp"}, "Model 7"};
    const NameDetails servicesOnly{"", "", {"_ssh._tcp"}, ""};
    const ScanRecord unnamed = Report("198.18.0.3", "No echo", "", "", "02-00-00-00-00-02");
    const ScanRecord named = Report("198.18.0.4", "3", "64", "peer.vorlan.test", "02-00-00-00-00-03");
    const auto fields = [](const ScanRecord& report, const NameDetails* names) {
        return AddressFields(HostRecordOf(report, names), "");
    };
    EXPECT_EQ(fields(unnamed, &mdns)[4].value, "box7.local");
    EXPECT_EQ(fields(unnamed, &mdns)[5].value, "mDNS");
    EXPECT_EQ(fields(unnamed, &servicesOnly)[4].value, "");
    EXPECT_EQ(fields(unnamed, &servicesOnly)[5].value, "");
    EXPECT_EQ(fields(named, &mdns)[4].value, "peer.vorlan.test");
    EXPECT_EQ(fields(named, &mdns)[5].value, "DNS");
}

// The hardware address is the best known one: the result message's, else the one
// the link report gave for a host the worker's look-up left without one.
TEST(CliRecords, HardwareAddressFromTheLink) {
    const ScanRecord unnamed = Report("198.18.0.3", "1", "64");
    const ScanRecord named = Report("198.18.0.4", "3", "64", "peer.vorlan.test", "02-00-00-00-00-03");
    const auto link = HardwareAddress::FromBits(0x020000000009);
    const auto hardware = [&](const ScanRecord& report, std::optional<HardwareAddress> fromLink) {
        return AddressFields(HostRecordOf(report, nullptr, std::nullopt, fromLink), "")[6].value;
    };
    EXPECT_EQ(hardware(unnamed, std::nullopt), "");
    EXPECT_EQ(hardware(unnamed, link), "02-00-00-00-00-09");
    EXPECT_EQ(hardware(named, link), "02-00-00-00-00-03");
    EXPECT_EQ(hardware(Report("198.18.0.5", "Dead"), link), "");
}

TEST(CliRecords, EachFormat) {
    // With a timing report's microseconds rtt_ms has three decimals, without them
    // (odd) whole milliseconds.
    HostRecord alive = Host("127.0.0.2", HostVerdict::Echo, 0, 64, "alpha.vorlan.test", NameSource::Dns);
    alive.roundTripUs = 59;
    // A TTL beside no echo reply is not shown.
    // Its IPv6 addresses on the link, link-local first.
    HostRecord present = Host("198.18.0.2", HostVerdict::Present, {}, 64, "", NameSource::None, 0x020000000001);
    present.ipv6 = {*IpAddress::FromV6Text("fe80::1"), *IpAddress::FromV6Text("2001:db8::1")};
    const std::string presentVendor = "Locally administered (randomised) address";
    const HostRecord dead = Host("127.0.0.200", HostVerdict::Dead, {}, {}, "", NameSource::None);
    const HostRecord odd = Host("10.0.0.1", HostVerdict::Echo, 3, 128, "a,\"b\"\n\x01\xff", NameSource::Mdns);
    struct Row {
        OutputFormat format;
        std::string header, alive, present, dead, odd;
    } rows[] = {
        {OutputFormat::Text,
         "ADDRESS          VERDICT  RTT MS  TTL  HOST NAME                         FROM   HARDWARE ADDRESS   VENDOR"
         "                                KIND              IPV6\n",
         "127.0.0.2        alive     0.059   64  alpha.vorlan.test                 DNS    -                  -"
         "                                     -\n",
         "198.18.0.2       present       -    -  -                                 -      02-00-00-00-00-01  Locally "
         "administered (randomised) address  -                 fe80::1 2001:db8::1\n",
         "127.0.0.200      dead          -    -  -                                 -      -                  -"
         "                                     -\n",
         "10.0.0.1         alive         3  128  a,\"b\"??\xEF\xBF\xBD                          mDNS   -               "
         "   -                                     -\n"},
        {OutputFormat::Csv, "address,verdict,rtt_ms,ttl,host_name,name_source,hardware_address,vendor,kind,ipv6\r\n",
         "127.0.0.2,alive,0.059,64,alpha.vorlan.test,DNS,,,,\r\n",
         "198.18.0.2,present,,,,,02-00-00-00-00-01,Locally administered (randomised) address,,fe80::1 2001:db8::1\r\n",
         "127.0.0.200,dead,,,,,,,,\r\n", "10.0.0.1,alive,3,128,\"a,\"\"b\"\"\n\x01\xEF\xBF\xBD\",mDNS,,,,\r\n"},
        {OutputFormat::JsonLines, "",
         R"({"address":"127.0.0.2","verdict":"alive","rtt_ms":0.059,"ttl":64,"host_name":"alpha.vorlan.test","name_source":"DNS","hardware_address":"","vendor":"","kind":"","ipv6":[]})"
         "\n",
         R"({"address":"198.18.0.2","verdict":"present","rtt_ms":null,"ttl":null,"host_name":"","name_source":"","hardware_address":"02-00-00-00-00-01","vendor":"Locally administered (randomised) address","kind":"","ipv6":["fe80::1","2001:db8::1"]})"
         "\n",
         R"({"address":"127.0.0.200","verdict":"dead","rtt_ms":null,"ttl":null,"host_name":"","name_source":"","hardware_address":"","vendor":"","kind":"","ipv6":[]})"
         "\n",
         R"({"address":"10.0.0.1","verdict":"alive","rtt_ms":3,"ttl":128,"host_name":"a,\"b\"\u000a\u0001\ufffd","name_source":"mDNS","hardware_address":"","vendor":"","kind":"","ipv6":[]})"
         "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.format));
        EXPECT_EQ(AddressHeader(row.format), row.header);
        EXPECT_EQ(AddressLine(alive, "", row.format), row.alive);
        EXPECT_EQ(AddressLine(present, presentVendor, row.format), row.present);
        EXPECT_EQ(AddressLine(dead, "", row.format), row.dead);
        EXPECT_EQ(AddressLine(odd, "", row.format), row.odd);
    }
}

// The change field comes last; in text the vendor and ipv6 columns then have their widths.
TEST(CliRecords, WithTheChangeField) {
    const HostRecord present = Host("198.18.0.2", HostVerdict::Present, {}, {}, "", NameSource::None, 0x020000000001);
    EXPECT_EQ(
        AddressHeader(OutputFormat::Text, true),
        "ADDRESS          VERDICT  RTT MS  TTL  HOST NAME                         FROM   HARDWARE ADDRESS   VENDOR"
        "                                KIND              IPV6                       CHANGE\n");
    EXPECT_EQ(
        AddressLineWithChange(present, "Private", "new", OutputFormat::Text),
        "198.18.0.2       present       -    -  -                                 -      02-00-00-00-00-01  Private"
        "                               -                                            new\n");
    EXPECT_EQ(AddressLineWithChange(present, "", "", OutputFormat::Text).substr(99),
              "-                                     -                                            -\n");
    EXPECT_EQ(AddressHeader(OutputFormat::Csv, true),
              "address,verdict,rtt_ms,ttl,host_name,name_source,hardware_address,vendor,kind,ipv6,change\r\n");
    EXPECT_EQ(AddressLineWithChange(present, "", "back", OutputFormat::Csv),
              "198.18.0.2,present,,,,,02-00-00-00-00-01,,,,back\r\n");
    EXPECT_EQ(
        AddressLineWithChange(present, "", "", OutputFormat::JsonLines),
        R"({"address":"198.18.0.2","verdict":"present","rtt_ms":null,"ttl":null,"host_name":"","name_source":"","hardware_address":"02-00-00-00-00-01","vendor":"","kind":"","ipv6":[],"change":""})"
        "\n");
}

// The label field stands after the vendor and its kind, before the change: empty for a
// device without a name, absent for a record without a hardware address.
TEST(CliRecords, WithTheLabelField) {
    const HostRecord present = Host("198.18.0.2", HostVerdict::Present, {}, {}, "", NameSource::None, 0x020000000001);
    const HostRecord far = Host("10.0.0.1", HostVerdict::Echo, 2, 60, "", NameSource::None);
    EXPECT_EQ(AddressHeader(OutputFormat::Csv, true, true),
              "address,verdict,rtt_ms,ttl,host_name,name_source,hardware_address,vendor,kind,ipv6,label,change\r\n");
    EXPECT_EQ(AddressLineWithChange(present, "", "new", OutputFormat::Csv, "Ana's phone"),
              "198.18.0.2,present,,,,,02-00-00-00-00-01,,,,Ana's phone,new\r\n");
    EXPECT_EQ(AddressLine(far, "", OutputFormat::Csv, "Kitchen"), "10.0.0.1,alive,2,60,,,,,,,\r\n");
    EXPECT_EQ(Tail(AddressLine(present, "", OutputFormat::JsonLines, ""), "\"vendor\""),
              R"("vendor":"","kind":"","ipv6":[],"label":""})"
              "\n");
    EXPECT_EQ(Tail(AddressLine(far, "", OutputFormat::JsonLines, "Kitchen"), "\"vendor\""),
              R"("vendor":"","kind":"","ipv6":[],"label":null})"
              "\n");
    EXPECT_EQ(AddressHeader(OutputFormat::Text, false, true).substr(99),
              "VENDOR                                KIND              IPV6                       LABEL\n");
    EXPECT_EQ(AddressLine(present, "", OutputFormat::Text, "Ana's phone").substr(99),
              "-                                     -                                            Ana's phone\n");
    EXPECT_EQ(AddressHeader(OutputFormat::Text, true, true).substr(182), "LABEL                 CHANGE\n");
}

// The services field, last: the open ports as one text in the text columns and
// CSV, an array of objects in JSON; absent (null) for a host that was not probed,
// an empty list for one with nothing open.
TEST(CliRecords, WithTheServicesField) {
    const HostRecord alive = Host("198.18.0.2", HostVerdict::Echo, 1, 64, "", NameSource::None);
    const std::vector<FoundService> open = {{22, "ssh", "SSH-2.0-x\x1b[2J", "", "", ""},
                                            {443, "https", "", "NAS, \"home\"", "nginx", "nas.local"}};
    const std::vector<FoundService> none;
    const Field services = ServicesField(&open);
    const Field nothing = ServicesField(&none);
    const Field unprobed = ServicesField(nullptr);
    EXPECT_EQ(
        AddressHeader(OutputFormat::Text, false, false, true),
        "ADDRESS          VERDICT  RTT MS  TTL  HOST NAME                         FROM   HARDWARE ADDRESS   VENDOR"
        "                                KIND              IPV6                       SERVICES\n");
    EXPECT_EQ(AddressLine(alive, "", OutputFormat::Text, std::nullopt, &services).substr(99),
              "-                                     -                                            22/ssh "
              "SSH-2.0-x?[2J; 443/https \"NAS, "
              "\"home\"\" nginx [cert: "
              "nas.local]\n");
    EXPECT_EQ(AddressLine(alive, "", OutputFormat::Text, std::nullopt, &unprobed).substr(182), "-\n");
    // After the change column, which then has a width of its own.
    EXPECT_EQ(AddressHeader(OutputFormat::Text, true, false, true).substr(99),
              "VENDOR                                KIND              IPV6                       CHANGE          "
              "SERVICES\n");
    EXPECT_EQ(AddressLineWithChange(alive, "", "new", OutputFormat::Text, std::nullopt, &nothing).substr(182),
              "new\n"); // nothing open: an empty list, which text shows as nothing
    EXPECT_EQ(AddressHeader(OutputFormat::Csv, true, false, true),
              "address,verdict,rtt_ms,ttl,host_name,name_source,hardware_address,vendor,kind,ipv6,change,services\r\n");
    EXPECT_EQ(AddressLine(alive, "", OutputFormat::Csv, std::nullopt, &services),
              "198.18.0.2,alive,1,64,,,,,,,\"22/ssh SSH-2.0-x\x1b[2J; 443/https \"\"NAS, \"\"home\"\"\"\" nginx [cert: "
              "nas.local]\"\r\n");
    EXPECT_EQ(AddressLine(alive, "", OutputFormat::Csv, std::nullopt, &unprobed), "198.18.0.2,alive,1,64,,,,,,,\r\n");
    const std::string head =
        R"({"address":"198.18.0.2","verdict":"alive","rtt_ms":1,"ttl":64,"host_name":"","name_source":"","hardware_address":"","vendor":"","kind":"","ipv6":[],)";
    EXPECT_EQ(
        AddressLine(alive, "", OutputFormat::JsonLines, std::nullopt, &services),
        head +
            R"("services":[{"port":22,"name":"ssh","banner":"SSH-2.0-x\u001b[2J","title":null,"server":null,"certificate":null},)"
            R"({"port":443,"name":"https","banner":null,"title":"NAS, \"home\"","server":"nginx","certificate":"nas.local"}]})"
            "\n");
    EXPECT_EQ(AddressLine(alive, "", OutputFormat::JsonLines, std::nullopt, &nothing), head + R"("services":[]})"
                                                                                              "\n");
    EXPECT_EQ(AddressLine(alive, "", OutputFormat::JsonLines, std::nullopt, &unprobed), head + R"("services":null})"
                                                                                               "\n");
}

// Outside text (names, vendors) cannot drive a terminal: in text each C0 or C1
// control and each bidirectional format control shows as "?", in JSON it is a
// \u escape, and CSV, data for programs, keeps it as it came.
TEST(CliRecords, ControlAndBidiCharactersInOutsideText) {
    struct Row {
        const char* name;
        std::string hostName, text, json, csv;
    } rows[] = {
        {"C1 CSI",
         "a\xC2\x9B"
         "31mb",
         "a?31mb", "a\\u009b31mb",
         "a\xC2\x9B"
         "31mb"},
        {"C1 NEL and APC", "x\xC2\x85y\xC2\x9F", "x?y?", "x\\u0085y\\u009f", "x\xC2\x85y\xC2\x9F"},
        {"right-to-left override",
         "gpj\xE2\x80\xAE"
         "exe",
         "gpj?exe", "gpj\\u202eexe",
         "gpj\xE2\x80\xAE"
         "exe"},
        {"embeddings and isolates",
         "\xE2\x80\xAA"
         "a\xE2\x80\xAC"
         "b\xE2\x81\xA6"
         "c\xE2\x81\xA9",
         "?a?b?c?", "\\u202aa\\u202cb\\u2066c\\u2069",
         "\xE2\x80\xAA"
         "a\xE2\x80\xAC"
         "b\xE2\x81\xA6"
         "c\xE2\x81\xA9"},
        {"marks",
         "\xE2\x80\x8E"
         "a\xE2\x80\x8F"
         "b\xD8\x9C",
         "?a?b?", "\\u200ea\\u200fb\\u061c",
         "\xE2\x80\x8E"
         "a\xE2\x80\x8F"
         "b\xD8\x9C"},
        {"ESC and DEL", "a\x1B[2Jb\x7F", "a?[2Jb?", "a\\u001b[2Jb\\u007f", "a\x1B[2Jb\x7F"},
        // Letters next to them stay: U+00A0, U+00E9, U+2028 and U+05D0 are no controls here.
        {"neighbours kept", "\xC2\xA0\xC3\xA9\xE2\x80\xA8\xD7\x90", "\xC2\xA0\xC3\xA9\xE2\x80\xA8\xD7\x90",
         "\xC2\xA0\xC3\xA9\xE2\x80\xA8\xD7\x90", "\xC2\xA0\xC3\xA9\xE2\x80\xA8\xD7\x90"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HostRecord record = Host("10.0.0.1", HostVerdict::Echo, 3, 64, row.hostName, NameSource::Mdns);
        const std::string text = AddressLine(record, row.hostName, OutputFormat::Text);
        EXPECT_EQ(text.substr(39, row.text.size()), row.text);
        // The vendor, before the empty kind's column.
        std::string beforeKind = text.substr(0, text.rfind("  -\n"));
        beforeKind.erase(beforeKind.find_last_not_of(' ') + 1);
        EXPECT_EQ(beforeKind.substr(beforeKind.size() - row.text.size()), row.text);
        EXPECT_EQ(JsonString(row.hostName), "\"" + row.json + "\"");
        EXPECT_EQ(CsvField(row.hostName), row.csv);
    }
}

TEST(CliRecords, EchoRecords) {
    EchoRecord reply{7,
                     "12/25 10:00:01",
                     "127.0.0.1",
                     true,
                     "ip success",
                     59,
                     64,
                     "    7.   12/25 10:00:01  127.0.0.1  time<1ms  TTL=64      "};
    EchoRecord lost{8,
                    "12/25 10:00:02",
                    "127.0.0.1",
                    false,
                    "Request  timed  out.",
                    0,
                    0,
                    "    8.   12/25 10:00:02  Request  timed  out.    "};
    EXPECT_EQ(EchoHeader(OutputFormat::Text), "");
    EXPECT_EQ(EchoLine(reply, OutputFormat::Text), "    7.   12/25 10:00:01  127.0.0.1  time<1ms  TTL=64\n");
    EXPECT_EQ(EchoHeader(OutputFormat::Csv), "sequence,time,address,status,rtt_ms,ttl\r\n");
    EXPECT_EQ(EchoLine(reply, OutputFormat::Csv), "7,12/25 10:00:01,127.0.0.1,ip success,0.059,64\r\n");
    EXPECT_EQ(
        EchoLine(reply, OutputFormat::JsonLines),
        R"({"sequence":7,"time":"12/25 10:00:01","address":"127.0.0.1","status":"ip success","rtt_ms":0.059,"ttl":64})"
        "\n");
    EXPECT_EQ(EchoLine(lost, OutputFormat::Csv), "8,12/25 10:00:02,127.0.0.1,Request  timed  out.,,\r\n");
    EXPECT_EQ(
        EchoLine(lost, OutputFormat::JsonLines),
        R"({"sequence":8,"time":"12/25 10:00:02","address":"127.0.0.1","status":"Request  timed  out.","rtt_ms":null,"ttl":null})"
        "\n");
}

TEST(CliExitStatus, AsFping) {
    struct Row {
        ScanOutcome outcome;
        int status;
    } rows[] = {
        {{3, 0, false, false}, 0}, {{2, 1, false, false}, 1}, {{0, 0, false, false}, 0},
        {{3, 0, true, false}, 2},  {{0, 0, true, false}, 2},  {{3, 1, true, true}, 4},
    };
    for (const Row& row : rows) EXPECT_EQ(ScanExitStatus(row.outcome), row.status);
    EXPECT_EQ(PingExitStatus(1, false, false), 0);
    EXPECT_EQ(PingExitStatus(0, false, false), 1);
    EXPECT_EQ(PingExitStatus(0, true, false), 2);
    EXPECT_EQ(PingExitStatus(5, false, true), 4);
}
