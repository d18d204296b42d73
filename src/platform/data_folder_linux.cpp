#include "platform/data_folder.hpp"

#include "platform/folder_trust.hpp"

#include <cstdlib>

namespace vorlan {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path == "/" ? std::string() : path;
}

} // namespace

DataFolderPlace DataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && data[0] == '/') {
        base = WithoutTrailingSlashes(data);
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = WithoutTrailingSlashes(home) + "/.local/share";
    } else {
        return {{},
                "Vorlan has no folder for its data: HOME is not set and XDG_DATA_HOME is not an absolute path, so "
                "the address list, the scan history and your own vendor lists are not kept."};
    }
    return {base + "/vorlan", {}};
}

std::string ForeignFolderCause(const std::string& folder) { return UserFolderDistrust(folder).cause; }

} // namespace vorlan
