#include "hardware_vendors/vendor_files.hpp"

#include "platform/data_folder.hpp"
#include "platform/file_io.hpp"
#include "platform/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vorlan {
namespace {

// The registry files are a few megabytes; anything far larger is no such file.
constexpr size_t MaxFileBytes = 64u << 20;

// The file's descriptor when it is one to read: a regular file (opened without
// blocking, so that a FIFO is refused rather than waited on) of at most
// MaxFileBytes; its modification time in `modified`.
UniqueFd OpenListFile(const std::string& path, int64_t& modified) {
    UniqueFd fd(OpenRegularFile(path));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || uint64_t(status.st_size) > MaxFileBytes) return UniqueFd();
    modified = int64_t(status.st_mtim.tv_sec);
    return fd;
}

std::optional<int64_t> LastUpdate(const std::string& folder) {
    const std::optional<std::string> text = ReadRegularFile(folder + "/.lastupdate", 64);
    return text ? ParseLastUpdate(*text) : std::nullopt;
}

// Reads the file through the reader in pieces, so that only the record in hand
// is held, until its end or until `full` is set; false when a read fails.
bool ReadListFile(int fd, IeeeCsvReader& reader, const bool& full) {
    std::string buffer(64u << 10, '\0');
    size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0 || full) break;
        total += size_t(n);
        if (total > MaxFileBytes) break; // grown since it was opened: the rest is left
        reader.feed(std::string_view(buffer.data(), size_t(n)));
    }
    reader.finish();
    return true;
}

} // namespace

VendorFolders DefaultVendorFolders() {
    VendorFolders folders;
    const std::string data = DataFolder().path;
    // A data folder another user could write gives no vendor names either.
    if (!data.empty() && ForeignFolderCause(data).empty()) folders.user = data + "/ieee";
    return folders;
}

std::vector<VendorSource> VendorSources(const VendorFolders& folders) {
    std::vector<VendorSource> sources;
    // Each folder's .lastupdate, read once, at the first file that folder gives.
    std::optional<std::optional<int64_t>> lastUpdate[2];
    for (const char* name : VendorFileNames) {
        for (int place = 0; place < 2; ++place) {
            const std::string& folder = place == 0 ? folders.user : folders.system;
            if (folder.empty()) continue;
            const std::string path = folder + "/" + name;
            int64_t modified = 0;
            // A copy that cannot be read leaves the place to the next folder's.
            if (!OpenListFile(path, modified)) continue;
            if (!lastUpdate[place]) lastUpdate[place] = LastUpdate(folder);
            sources.push_back({path, lastUpdate[place]->value_or(modified)});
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
    bool any = false;
    int64_t newest = 0;
    // A full list takes no more: any further row is one it holds or one it drops,
    // so the rest of the files is not read.
    bool full = false;
    for (const VendorSource& source : VendorSources(folders)) {
        int64_t modified = 0;
        UniqueFd fd = OpenListFile(source.path, modified);
        if (!fd) continue;
        IeeeCsvReader reader([&list, &full](IeeeAssignment&& a) { full = !list.add(a) || full; });
        if (!full && !ReadListFile(fd.get(), reader, full)) continue;
        newest = any ? std::max(newest, source.dateSeconds) : source.dateSeconds;
        any = true;
    }
    if (any) list.setDate(ListDateText(newest));
    return list;
}

VendorLookup::VendorLookup(Loader load) : load_(std::move(load)) {
    if (!load_) load_ = [] { return LoadVendorList(DefaultVendorFolders()); };
}

VendorLookup::~VendorLookup() {
    if (loading_.valid()) loading_.wait();
}

void VendorLookup::startLoading() {
    if (list_ || loading_.valid()) return;
    try {
        loading_ = std::async(std::launch::async, load_);
    } catch (const std::system_error&) {
        list_ = load_(); // no thread to be had (a process limit): loaded here, as the command line does
    }
}

bool VendorLookup::loaded() {
    if (!list_ && loading_.valid() && loading_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        list_ = loading_.get();
    return list_.has_value();
}

std::optional<std::string> VendorLookup::readyLabelOf(std::string_view hardwareAddress) {
    startLoading();
    if (!loaded()) return std::nullopt;
    return VendorLabel(*list_, hardwareAddress);
}

std::string VendorLookup::labelOf(std::string_view hardwareAddress) {
    if (!list_) list_ = loading_.valid() ? loading_.get() : load_();
    return VendorLabel(*list_, hardwareAddress);
}

} // namespace vorlan
