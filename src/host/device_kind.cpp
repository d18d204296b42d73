#include "host/device_kind.hpp"

#include <array>
#include <string_view>

namespace vorlan {
namespace {

struct Sign {
    std::string_view text; // a model's start, or a service type (".local" left off)
    std::string_view word;
};

// Apple's devices give their product line as the start of the model identifier.
constexpr std::array ModelSigns = {
    Sign{"Mac", "Mac"},
    Sign{"iMac", "Mac"},
    Sign{"iPhone", "phone"},
    Sign{"iPad", "tablet"},
    Sign{"AppleTV", "AirPlay receiver"},
    Sign{"AudioAccessory", "speaker"},
};

// In order: the first that the host announces wins.
constexpr std::array ServiceSigns = {
    Sign{"_ipp._tcp", "printer"},
    Sign{"_ipps._tcp", "printer"},
    Sign{"_printer._tcp", "printer"},
    Sign{"_pdl-datastream._tcp", "printer"},
    Sign{"_uscan._tcp", "scanner"},
    Sign{"_scanner._tcp", "scanner"},
    Sign{"_googlecast._tcp", "Cast receiver"},
    Sign{"_airplay._tcp", "AirPlay receiver"},
    Sign{"_raop._tcp", "AirPlay receiver"},
    Sign{"_smb._tcp", "file server"},
    Sign{"_afpovertcp._tcp", "file server"},
    Sign{"_nfs._tcp", "file server"},
    Sign{"_adisk._tcp", "file server"},
    Sign{"_http._tcp", "web UI"},
    Sign{"_https._tcp", "web UI"},
    Sign{"_ssh._tcp", "SSH"},
    Sign{"_sftp-ssh._tcp", "SSH"},
    Sign{"_workstation._tcp", "workstation"},
};

// Whether the model is one of Apple's identifiers of this product line: the line,
// more letters, then "major,minor" ("MacBookPro18,3", "iPhone14,2").
bool AppleModel(std::string_view model, std::string_view line) {
    if (!model.starts_with(line)) return false;
    size_t at = line.size();
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto digits = [&model, &at] {
        const size_t from = at;
        while (at < model.size() && model[at] >= '0' && model[at] <= '9') ++at;
        return at > from;
    };
    while (at < model.size() && letter(model[at])) ++at;
    if (!digits() || at >= model.size() || model[at++] != ',') return false;
    return digits() && at == model.size();
}

} // namespace

DeviceKind DeviceKindOf(const NameDetails& details) {
    for (const Sign& sign : ModelSigns)
        if (AppleModel(details.model, sign.text)) return {std::string(sign.word), "its model"};
    for (const Sign& sign : ServiceSigns)
        for (const std::string& service : details.services)
            if (service == sign.text) return {std::string(sign.word), "its mDNS services"};
    return {};
}

DeviceKind DeviceKindOf(const HostRecord& record) {
    return record.ownNames ? DeviceKindOf(*record.ownNames) : DeviceKind{};
}

} // namespace vorlan
