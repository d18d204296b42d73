#include "hardware_vendors/vendor_list.hpp"

#include "text/fields.hpp"

#include <chrono>
#include <cstdio>

namespace vorlan {
namespace {

constexpr int PrefixBits[3] = {36, 28, 24};

int Slot(int bits) { return bits == 36 ? 0 : bits == 28 ? 1 : bits == 24 ? 2 : -1; }

} // namespace

std::string ListDateText(int64_t secondsSinceEpoch) {
    using namespace std::chrono;
    const year_month_day day{floor<days>(sys_seconds(seconds(secondsSinceEpoch)))};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()), unsigned(day.day()));
    return text;
}

std::optional<int64_t> ParseLastUpdate(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // At most 11 digits: every such moment is a day of years 1970 to 5138.
    if (text.empty() || text.size() > 11) return std::nullopt;
    int64_t seconds = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    return seconds;
}

bool VendorList::add(const IeeeAssignment& a) {
    const int slot = Slot(a.bits);
    if (slot < 0) return true;
    auto& map = byPrefix_[slot];
    if (map.contains(a.prefix)) return true;
    if (size() >= MaxVendorAssignments) return false;
    std::string_view organization = a.organization;
    if (organization.size() > MaxOrganizationBytes) {
        size_t cut = MaxOrganizationBytes;
        while (cut > 0 && (static_cast<unsigned char>(organization[cut]) & 0xC0) == 0x80) --cut;
        organization = organization.substr(0, cut);
        while (!organization.empty() && organization.back() == ' ') organization.remove_suffix(1);
    }
    map.emplace(a.prefix, std::string(organization));
    return true;
}

void VendorList::add(const IeeeCsv& file) {
    for (const IeeeAssignment& a : file.assignments) add(a);
}

size_t VendorList::size() const { return byPrefix_[0].size() + byPrefix_[1].size() + byPrefix_[2].size(); }

const std::string* VendorList::organizationOf(uint64_t address) const {
    for (int slot = 0; slot < 3; ++slot) {
        const auto found = byPrefix_[slot].find(address >> (48 - PrefixBits[slot]));
        if (found != byPrefix_[slot].end()) return &found->second;
    }
    return nullptr;
}

std::string NotInListLabel(const std::string& date) { return "Not in the vendor list of " + date; }

std::string VendorLabel(const VendorList& list, std::string_view hardwareAddress) {
    const std::optional<HardwareAddress> address = HardwareAddress::FromText(TrimBlanks(hardwareAddress));
    return address ? VendorLabel(list, *address) : NoHardwareAddressLabel;
}

std::string VendorLabel(const VendorList& list, const HardwareAddress& address) {
    if (address.group()) return GroupAddressLabel;
    if (address.locallyAdministered()) return LocalAddressLabel;
    if (list.empty()) return NoVendorListLabel;
    if (const std::string* organization = list.organizationOf(address.bits()))
        return *organization == "Private" ? PrivateAssignmentLabel : *organization;
    return NotInListLabel(list.date());
}

} // namespace vorlan
