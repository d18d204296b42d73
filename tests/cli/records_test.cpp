// vorlan-scan's records in each format and its exit status, without any network.
#include "cli/exit_status.hpp"
#include "cli/records.hpp"

#include <gtest/gtest.h>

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

} // namespace

TEST(CliRecords, VerdictOfEachReport) {
    EXPECT_EQ(RecordOfReport(Report("10.0.0.1", "12", "64", "pc1", "00-0C-29-3A-4B-5C")),
              (AddressRecord{"10.0.0.1", Verdict::Alive, "12", "64", "pc1", "DNS", "00-0C-29-3A-4B-5C", ""}));
    EXPECT_EQ(RecordOfReport(Report("10.0.0.2", "No echo", "0", "", "00-0C-29-3A-4B-5D")),
              (AddressRecord{"10.0.0.2", Verdict::Present, "", "", "", "", "00-0C-29-3A-4B-5D", ""}));
    EXPECT_EQ(RecordOfReport(Report("10.0.0.3", "Dead")),
              (AddressRecord{"10.0.0.3", Verdict::Dead, "", "", "", "", "", ""}));
    EXPECT_EQ(RecordOfReport(Report("10.0.0.4", "")).verdict, Verdict::Dead);
}

// The name is reverse DNS's; without one, the name the host told of itself.
TEST(CliRecords, NameAndItsSource) {
    const NameDetails mdns{"mDNS", "box7.local", {"_workstation._tcp"}, "Model 7"};
    const NameDetails servicesOnly{"", "", {"_ssh._tcp"}, ""};
    const ScanRecord unnamed = Report("198.18.0.3", "No echo", "", "", "02-00-00-00-00-02");
    const ScanRecord named = Report("198.18.0.4", "3", "64", "peer.vorlan.test", "02-00-00-00-00-03");
    EXPECT_EQ(RecordOfReport(unnamed, &mdns).hostName, "box7.local");
    EXPECT_EQ(RecordOfReport(unnamed, &mdns).nameSource, "mDNS");
    EXPECT_EQ(RecordOfReport(unnamed, &servicesOnly).hostName, "");
    EXPECT_EQ(RecordOfReport(unnamed, &servicesOnly).nameSource, "");
    EXPECT_EQ(RecordOfReport(named, &mdns).hostName, "peer.vorlan.test");
    EXPECT_EQ(RecordOfReport(named, &mdns).nameSource, "DNS");
}

TEST(CliRecords, EachFormat) {
    const AddressRecord alive{"127.0.0.2", Verdict::Alive, "0", "64", "alpha.vorlan.test", "DNS", "", ""};
    const AddressRecord present{"198.18.0.2",
                                Verdict::Present,
                                "",
                                "",
                                "",
                                "",
                                "02-00-00-00-00-01",
                                "Locally administered (randomised) address"};
    const AddressRecord dead{"127.0.0.200", Verdict::Dead, "", "", "", "", "", ""};
    const AddressRecord odd{"10.0.0.1", Verdict::Alive, "3", "128", "a,\"b\"\n\x01\xff", "mDNS", "", ""};
    struct Row {
        OutputFormat format;
        std::string header, alive, present, dead, odd;
    } rows[] = {
        {OutputFormat::Text,
         "ADDRESS          VERDICT  RTT MS  TTL  HOST NAME                         FROM   HARDWARE ADDRESS   VENDOR\n",
         "127.0.0.2        alive         0   64  alpha.vorlan.test                 DNS    -                  -\n",
         "198.18.0.2       present       -    -  -                                 -      02-00-00-00-00-01  Locally "
         "administered (randomised) address\n",
         "127.0.0.200      dead          -    -  -                                 -      -                  -\n",
         "10.0.0.1         alive         3  128  a,\"b\"??\xEF\xBF\xBD                          mDNS   -               "
         "   -\n"},
        {OutputFormat::Csv, "address,verdict,rtt_ms,ttl,host_name,name_source,hardware_address,vendor\r\n",
         "127.0.0.2,alive,0,64,alpha.vorlan.test,DNS,,\r\n",
         "198.18.0.2,present,,,,,02-00-00-00-00-01,Locally administered (randomised) address\r\n",
         "127.0.0.200,dead,,,,,,\r\n", "10.0.0.1,alive,3,128,\"a,\"\"b\"\"\n\x01\xEF\xBF\xBD\",mDNS,,\r\n"},
        {OutputFormat::JsonLines, "",
         R"({"address":"127.0.0.2","verdict":"alive","rtt_ms":0,"ttl":64,"host_name":"alpha.vorlan.test","name_source":"DNS","hardware_address":"","vendor":""})"
         "\n",
         R"({"address":"198.18.0.2","verdict":"present","rtt_ms":null,"ttl":null,"host_name":"","name_source":"","hardware_address":"02-00-00-00-00-01","vendor":"Locally administered (randomised) address"})"
         "\n",
         R"({"address":"127.0.0.200","verdict":"dead","rtt_ms":null,"ttl":null,"host_name":"","name_source":"","hardware_address":"","vendor":""})"
         "\n",
         R"({"address":"10.0.0.1","verdict":"alive","rtt_ms":3,"ttl":128,"host_name":"a,\"b\"\u000a\u0001\ufffd","name_source":"mDNS","hardware_address":"","vendor":""})"
         "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.format));
        EXPECT_EQ(AddressHeader(row.format), row.header);
        EXPECT_EQ(AddressLine(alive, row.format), row.alive);
        EXPECT_EQ(AddressLine(present, row.format), row.present);
        EXPECT_EQ(AddressLine(dead, row.format), row.dead);
        EXPECT_EQ(AddressLine(odd, row.format), row.odd);
    }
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
        const AddressRecord record{"10.0.0.1", Verdict::Alive, "3", "64", row.hostName, "mDNS", "", row.hostName};
        const std::string text = AddressLine(record, OutputFormat::Text);
        EXPECT_EQ(text.substr(39, row.text.size()), row.text);
        EXPECT_EQ(text.substr(text.size() - row.text.size() - 1), row.text + "\n"); // the vendor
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
                     0,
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
    EXPECT_EQ(EchoLine(reply, OutputFormat::Csv), "7,12/25 10:00:01,127.0.0.1,ip success,0,64\r\n");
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
