// The worker's own DNS messages for mDNS and LLMNR: the query bytes, and the
// defensive reading of answers on fixture messages laid out as RFC 1035 gives them.
#include "platform/dns_message.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <optional>
#include <string>
#include <vector>

using namespace vorlan;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint16_t Id = 0x7601;
const std::string Reverse = "2.0.18.198.in-addr.arpa";

Bytes Name(const std::string& text) {
    Bytes out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos) dot = text.size();
        out.push_back(uint8_t(dot - start));
        out.insert(out.end(), text.begin() + long(start), text.begin() + long(dot));
        start = dot + 1;
    }
    out.push_back(0);
    return out;
}

void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

Bytes Header(uint16_t id, uint16_t flags, uint16_t questions, uint16_t answers) {
    Bytes b;
    for (uint16_t v : {id, flags, questions, answers, uint16_t(0), uint16_t(0)}) Put16(b, v);
    return b;
}

Bytes Record(const Bytes& owner, uint16_t type, const Bytes& data, uint16_t recordClass = 0x8001) {
    Bytes b = owner;
    Put16(b, type);
    Put16(b, recordClass);
    b.insert(b.end(), {0, 0, 0, 10});
    Put16(b, uint16_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A response with the question echoed and the records after it.
Bytes Response(const std::string& question, uint16_t type, const std::vector<Bytes>& records, uint16_t flags = 0x8400,
               uint16_t id = Id) {
    Bytes b = Header(id, flags, 1, uint16_t(records.size()));
    const Bytes q = Name(question);
    b.insert(b.end(), q.begin(), q.end());
    Put16(b, type);
    Put16(b, 1);
    for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
    return b;
}

const Bytes ToQuestion = {0xC0, 0x0C}; // a pointer to the question's name

} // namespace

TEST(DnsMessage, ReverseNameAndQuery) {
    EXPECT_EQ(dns::ReverseName(inet_addr("198.18.0.2")), Reverse);
    Bytes expected = Header(Id, 0, 1, 0);
    const Bytes name = Name("box7._device-info._tcp.local");
    expected.insert(expected.end(), name.begin(), name.end());
    expected.insert(expected.end(), {0, 16, 0, 1});
    EXPECT_EQ(dns::BuildQuery(Id, "box7._device-info._tcp.local", dns::TypeTxt), expected);
    const std::string label60(60, 'x');
    for (const std::string& bad :
         std::vector<std::string>{"", "a..b", "trailing.", std::string(64, 'x') + ".local",
                                  label60 + "." + label60 + "." + label60 + "." + label60 + "." + label60})
        EXPECT_TRUE(dns::BuildQuery(Id, bad, dns::TypePtr).empty()) << bad;
}

TEST(DnsMessage, Answers) {
    struct Case {
        const char* name;
        Bytes message;
        std::string question;
        uint16_t type;
        std::optional<dns::Answer> answer;
    };
    const std::vector<Case> cases = {
        {"mDNS reverse name, cache-flush class",
         Response(Reverse, dns::TypePtr, {Record(ToQuestion, dns::TypePtr, Name("box7.local"))}), Reverse, dns::TypePtr,
         dns::Answer{{"box7.local"}, {}}},
        {"LLMNR: plain class, owner in other case",
         Response(Reverse, dns::TypePtr, {Record(Name("2.0.18.198.IN-ADDR.ARPA"), dns::TypePtr, Name("box7"), 1)},
                  0x8000),
         Reverse, dns::TypePtr, dns::Answer{{"box7"}, {}}},
        {"services, the target compressed into the question",
         Response("_services._dns-sd._udp.local", dns::TypePtr,
                  {Record(ToQuestion, dns::TypePtr, {12,  '_', 'w', 'o', 'r', 'k', 's', 't', 'a',  't',
                                                     'i', 'o', 'n', 4,   '_', 't', 'c', 'p', 0xC0, 35})}),
         "_services._dns-sd._udp.local", dns::TypePtr, dns::Answer{{"_workstation._tcp.local"}, {}}},
        {"TXT strings",
         Response("box7._device-info._tcp.local", dns::TypeTxt,
                  {Record(ToQuestion, dns::TypeTxt, {7, 'm', 'o', 'd', 'e', 'l', '=', 'X', 3, 'a', '=', 'b'})}),
         "box7._device-info._tcp.local", dns::TypeTxt, dns::Answer{{}, {"model=X", "a=b"}}},
        {"records of another owner or type are passed over",
         Response(Reverse, dns::TypePtr,
                  {Record(Name("3.0.18.198.in-addr.arpa"), dns::TypePtr, Name("other.local")),
                   Record(ToQuestion, 1, {198, 18, 0, 2}), Record(ToQuestion, dns::TypePtr, Name("box7.local"))}),
         Reverse, dns::TypePtr, dns::Answer{{"box7.local"}, {}}},
        {"no record: an empty answer", Response(Reverse, dns::TypePtr, {}), Reverse, dns::TypePtr, dns::Answer{}},
        {"a query, not a response", Response(Reverse, dns::TypePtr, {}, 0x0000), Reverse, dns::TypePtr, std::nullopt},
        {"a response code set", Response(Reverse, dns::TypePtr, {}, 0x8403), Reverse, dns::TypePtr, std::nullopt},
        {"another opcode", Response(Reverse, dns::TypePtr, {}, 0x8800), Reverse, dns::TypePtr, std::nullopt},
        {"another id", Response(Reverse, dns::TypePtr, {}, 0x8400, Id + 1), Reverse, dns::TypePtr, std::nullopt},
        {"truncated header", Bytes{0x76, 0x01, 0x84}, Reverse, dns::TypePtr, std::nullopt},
        {"a pointer that loops", Response(Reverse, dns::TypePtr, {Record(ToQuestion, dns::TypePtr, {0xC0, 0x00})}),
         Reverse, dns::TypePtr, std::nullopt},
        {"a pointer past the end", Response(Reverse, dns::TypePtr, {Record(ToQuestion, dns::TypePtr, {0xC3, 0x00})}),
         Reverse, dns::TypePtr, std::nullopt},
        {"a TXT string beyond its record",
         Response("box7._device-info._tcp.local", dns::TypeTxt, {Record(ToQuestion, dns::TypeTxt, {9, 'm', 'o'})}),
         "box7._device-info._tcp.local", dns::TypeTxt, std::nullopt},
        {"a record longer than the message",
         [] {
             Bytes b = Response(Reverse, dns::TypePtr, {Record(ToQuestion, dns::TypePtr, Name("box7.local"))});
             b.resize(b.size() - 3);
             return b;
         }(),
         Reverse, dns::TypePtr, std::nullopt},
        {"more answers announced than present",
         [] {
             Bytes b = Response(Reverse, dns::TypePtr, {Record(ToQuestion, dns::TypePtr, Name("box7.local"))});
             b[7] = 2;
             return b;
         }(),
         Reverse, dns::TypePtr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = dns::ParseAnswer(c.message.data(), c.message.size(), Id, c.question, c.type);
        ASSERT_EQ(got.has_value(), c.answer.has_value());
        if (!got) continue;
        EXPECT_EQ(got->pointers, c.answer->pointers);
        EXPECT_EQ(got->texts, c.answer->texts);
    }
}

TEST(DnsMessage, ModelAndServiceType) {
    EXPECT_EQ(dns::ModelFromTexts({"txtvers=1", "Model=Box, 2nd", "model=later"}), "Box, 2nd");
    EXPECT_EQ(dns::ModelFromTexts({"models=x", "model"}), "");
    EXPECT_EQ(dns::ServiceTypeOf("_workstation._tcp.local"), "_workstation._tcp");
    EXPECT_EQ(dns::ServiceTypeOf("_ssh._tcp.LOCAL"), "_ssh._tcp");
    EXPECT_EQ(dns::ServiceTypeOf("_ssh._tcp.example"), "_ssh._tcp.example");
    EXPECT_EQ(dns::ServiceTypeOf(".local"), ".local");
}
