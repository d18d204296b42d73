// Vendor names for hardware addresses: the IEEE assignments of every registry,
// matched longest prefix first (36, then 28, then 24 bits), and the label a user
// sees for an address, never a blank one.
#pragma once

#include "hardware_vendors/ieee_csv.hpp"
#include "host/hardware_address.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// The day of a moment, "YYYY-MM-DD" in UTC.
std::string ListDateText(int64_t secondsSinceEpoch);
// The seconds that Debian's .lastupdate file holds (blanks and a line end around
// them); nothing when it holds anything else.
std::optional<int64_t> ParseLastUpdate(std::string_view text);

// What a list keeps at most, whatever its files hold: the registries have some
// 60,000 assignments, and no organization's name is near 255 bytes.
inline constexpr size_t MaxVendorAssignments = 250000;
inline constexpr size_t MaxOrganizationBytes = 255; // a longer name is cut, at a character's start

class VendorList {
public:
    // Adds an assignment; one already in the list (same bits and prefix) keeps the
    // organization it came with. False when the list holds MaxVendorAssignments
    // already and this one is new: it is not kept.
    bool add(const IeeeAssignment& assignment);
    // Adds a file's assignments.
    void add(const IeeeCsv& file);
    // The date the list is of ("YYYY-MM-DD"), shown with addresses it does not hold.
    void setDate(std::string date) { date_ = std::move(date); }
    const std::string& date() const { return date_; }

    bool empty() const { return size() == 0; }
    size_t size() const;

    // The organization of the longest assignment that `address` (48 bits) falls
    // in, or nothing.
    const std::string* organizationOf(uint64_t address) const;

private:
    // The assignments of one prefix length: open addressing with linear probing in
    // a power-of-two table kept at most half full. Loading Debian's list is mostly
    // these look-ups, which a node-based map makes several times dearer.
    class PrefixTable {
    public:
        // The organization's index for the prefix, or -1.
        int64_t find(uint64_t prefix) const;
        // Adds the prefix with the organization's index; false when it is there already.
        bool insert(uint64_t prefix, uint32_t organization);
        size_t size() const { return count_; }

    private:
        struct Slot {
            uint64_t prefix = 0;
            uint32_t organization = 0;
            bool used = false;
        };
        size_t place(uint64_t prefix) const; // the prefix's slot, or the empty one it would take
        std::vector<Slot> slots_;
        size_t count_ = 0;
    };
    // By prefix length: [0] 36 bits, [1] 28 bits, [2] 24 bits.
    PrefixTable byPrefix_[3];
    std::vector<std::string> organizations_;
    std::string date_;
};

// The texts of the labels.
inline constexpr const char* NoHardwareAddressLabel = "Not a hardware address";
inline constexpr const char* GroupAddressLabel = "Group address";
inline constexpr const char* LocalAddressLabel = "Locally administered (randomised) address";
inline constexpr const char* PrivateAssignmentLabel = "Private assignment";
inline constexpr const char* NoVendorListLabel = "No vendor list installed";
// "Not in the vendor list of <date>"
std::string NotInListLabel(const std::string& date);

// What a user is told of the maker of `hardwareAddress`, checked in this order: a
// text that is no hardware address, a group address (first octet & 0x01), a locally
// administered one (& 0x02), no list at all, the organization of its assignment
// ("Private assignment" for one the IEEE keeps private), or not in the list.
std::string VendorLabel(const VendorList& list, std::string_view hardwareAddress);
// The same for an address already read (no text to check).
std::string VendorLabel(const VendorList& list, const HardwareAddress& address);

} // namespace vorlan
