#include "vendor/vendor_files.hpp"

#include "platform/file_io.hpp"
#include "platform/unique_fd.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace vorlan {
namespace {

// The registry files are a few megabytes; anything far larger is no such file.
constexpr size_t MaxFileBytes = 64u << 20;

std::optional<std::string> ReadFile(const std::string& path, size_t limit) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat status;
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::string bytes = ReadAll(fd.get(), limit);
    if (bytes.size() > limit) return std::nullopt;
    return bytes;
}

std::optional<int64_t> ModificationTime(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return int64_t(status.st_mtim.tv_sec);
}

std::optional<int64_t> LastUpdate(const std::string& folder) {
    const std::optional<std::string> text = ReadFile(folder + "/.lastupdate", 64);
    return text ? ParseLastUpdate(*text) : std::nullopt;
}

} // namespace

VendorFolders DefaultVendorFolders() {
    VendorFolders folders;
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data && *data)
        folders.user = std::string(data) + "/vorlan/ieee";
    else if (home && *home)
        folders.user = std::string(home) + "/.local/share/vorlan/ieee";
    return folders;
}

std::vector<VendorSource> VendorSources(const VendorFolders& folders) {
    std::vector<VendorSource> sources;
    for (const char* name : VendorFileNames) {
        for (const std::string* folder : {&folders.user, &folders.system}) {
            if (folder->empty()) continue;
            const std::string path = *folder + "/" + name;
            const std::optional<int64_t> modified = ModificationTime(path);
            if (!modified) continue;
            sources.push_back({path, LastUpdate(*folder).value_or(*modified)});
            break;
        }
    }
    return sources;
}

std::string VendorListDate(const VendorFolders& folders) {
    const std::vector<VendorSource> sources = VendorSources(folders);
    if (sources.empty()) return {};
    int64_t newest = sources.front().dateSeconds;
    for (const VendorSource& source : sources) newest = std::max(newest, source.dateSeconds);
    return ListDateText(newest);
}

VendorList LoadVendorList(const VendorFolders& folders) {
    VendorList list;
    const std::vector<VendorSource> sources = VendorSources(folders);
    int64_t newest = 0;
    for (const VendorSource& source : sources) {
        newest = std::max(newest, source.dateSeconds);
        if (const std::optional<std::string> text = ReadFile(source.path, MaxFileBytes)) list.add(ParseIeeeCsv(*text));
    }
    if (!sources.empty()) list.setDate(ListDateText(newest));
    return list;
}

VendorLookup::VendorLookup(Loader load) : load_(std::move(load)) {}

std::string VendorLookup::labelOf(std::string_view hardwareAddress) {
    if (!list_) list_ = load_ ? load_() : LoadVendorList(DefaultVendorFolders());
    return VendorLabel(*list_, hardwareAddress);
}

} // namespace vorlan
