// The vendor list on disk: Debian's ieee-data files in /var/lib/ieee-data/ and a
// user folder, $XDG_DATA_HOME/vorlan/ieee/ (~/.local/share/vorlan/ieee/), whose
// files take the place of the system's copies file by file.
#pragma once

#include "vendor/vendor_list.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// The registries' files, the longest assignments first.
inline constexpr std::array<const char*, 4> VendorFileNames{"oui36.csv", "iab.csv", "mam.csv", "oui.csv"};

struct VendorFolders {
    std::string user; // empty: none
    std::string system = "/var/lib/ieee-data";
};
// The user folder from XDG_DATA_HOME, or HOME when that is unset or empty.
VendorFolders DefaultVendorFolders();

// One file of the list, as it is taken.
struct VendorSource {
    std::string path;
    int64_t dateSeconds = 0; // its folder's .lastupdate, or else the file's modification time
};
// For each of VendorFileNames that either folder holds, the user folder's copy when
// there is one, else the system's.
std::vector<VendorSource> VendorSources(const VendorFolders& folders);

// The list's date, "YYYY-MM-DD": the newest of its files' dates; empty when no
// file is there.
std::string VendorListDate(const VendorFolders& folders);

// Every file of VendorSources read and added, with the list's date. A file that
// cannot be read adds nothing.
VendorList LoadVendorList(const VendorFolders& folders);

// A vendor list loaded the first time a label is asked for, and kept.
class VendorLookup {
public:
    using Loader = std::function<VendorList()>;
    // The default loads from DefaultVendorFolders() as they are at that moment.
    explicit VendorLookup(Loader load = {});

    std::string labelOf(std::string_view hardwareAddress);
    bool loaded() const { return list_.has_value(); }

private:
    Loader load_;
    std::optional<VendorList> list_;
};

} // namespace vorlan
