// The vendor list on disk: Debian's ieee-data files in /var/lib/ieee-data/ and a
// user folder, $XDG_DATA_HOME/vorlan/ieee/ (~/.local/share/vorlan/ieee/), whose
// files take the place of the system's copies file by file.
#pragma once

#include "hardware_vendors/vendor_list.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <future>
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
// The user folder in DataFolder(): none when there is no data folder, or when
// another user owns it or may write it.
VendorFolders DefaultVendorFolders();

// One file of the list, as it is taken.
struct VendorSource {
    std::string path;
    int64_t dateSeconds = 0; // its folder's .lastupdate, or else the file's modification time
};
// For each of VendorFileNames, the user folder's copy when it can be read, else
// the system's when that can: a regular file (a FIFO, device or folder there is
// passed over without waiting on it) of at most 64 MiB that opens.
std::vector<VendorSource> VendorSources(const VendorFolders& folders);

// The list's date, "YYYY-MM-DD": the newest of its files' dates; empty when no
// file is there.
std::string VendorListDate(const VendorFolders& folders);

// Every file of VendorSources read and added in pieces, record by record (see
// IeeeCsvReader), up to what a VendorList keeps, with the date of the files
// read. A file that cannot be read adds nothing and gives no date.
VendorList LoadVendorList(const VendorFolders& folders);

// A vendor list loaded the first time a label is asked for, and kept. A window
// asks with readyLabelOf, which loads it on a thread of its own; the command
// line with labelOf, which waits for it.
class VendorLookup {
public:
    using Loader = std::function<VendorList()>;
    // The default loads from DefaultVendorFolders() as they are at that moment.
    explicit VendorLookup(Loader load = {});
    VendorLookup(VendorLookup&&) = default;
    VendorLookup& operator=(VendorLookup&&) = default;
    ~VendorLookup(); // waits for a load under way

    // The label, the list loaded first (or its load waited for).
    std::string labelOf(std::string_view hardwareAddress);
    // The label when the list is there; else nothing, the load started on a
    // thread of its own (once) and left running.
    std::optional<std::string> readyLabelOf(std::string_view hardwareAddress);
    void startLoading();
    // Whether the list is there (a load that has ended is taken in).
    bool loaded();

private:
    Loader load_;
    std::optional<VendorList> list_;
    std::future<VendorList> loading_;
};

} // namespace vorlan
