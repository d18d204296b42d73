#include "hardware_vendors/vendor_list.hpp"

#include "text/fields.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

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

size_t VendorList::PrefixTable::place(uint64_t prefix) const {
    const size_t mask = slots_.size() - 1;
    // Fibonacci hashing spreads the prefixes, whose low bits are far from random.
    size_t at = size_t((prefix * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (slots_[at].used && slots_[at].prefix != prefix) at = (at + 1) & mask;
    return at;
}

int64_t VendorList::PrefixTable::find(uint64_t prefix) const {
    if (slots_.empty()) return -1;
    const Slot& slot = slots_[place(prefix)];
    return slot.used ? int64_t(slot.organization) : -1;
}

bool VendorList::PrefixTable::insert(uint64_t prefix, uint32_t organization) {
    if (2 * (count_ + 1) > slots_.size()) {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<size_t>(64, 2 * slots_.size())));
        for (const Slot& slot : old)
            if (slot.used) slots_[place(slot.prefix)] = slot;
    }
    Slot& slot = slots_[place(prefix)];
    if (slot.used) return false;
    slot = Slot{prefix, organization, true};
    ++count_;
    return true;
}

bool VendorList::add(const IeeeAssignment& a) {
    const int slot = Slot(a.bits);
    if (slot < 0) return true;
    auto& table = byPrefix_[slot];
    if (size() >= MaxVendorAssignments) return table.find(a.prefix) >= 0;
    std::string_view organization = a.organization;
    if (organization.size() > MaxOrganizationBytes) {
        size_t cut = MaxOrganizationBytes;
        while (cut > 0 && (static_cast<unsigned char>(organization[cut]) & 0xC0) == 0x80) --cut;
        organization = organization.substr(0, cut);
        while (!organization.empty() && organization.back() == ' ') organization.remove_suffix(1);
    }
    // One probe: an assignment already in the list keeps its organization.
    if (table.insert(a.prefix, uint32_t(organizations_.size()))) organizations_.emplace_back(organization);
    return true;
}

void VendorList::add(const IeeeCsv& file) {
    for (const IeeeAssignment& a : file.assignments) add(a);
}

size_t VendorList::size() const { return byPrefix_[0].size() + byPrefix_[1].size() + byPrefix_[2].size(); }

const std::string* VendorList::organizationOf(uint64_t address) const {
    for (int slot = 0; slot < 3; ++slot)
        if (const int64_t found = byPrefix_[slot].find(address >> (48 - PrefixBits[slot])); found >= 0)
            return &organizations_[size_t(found)];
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
