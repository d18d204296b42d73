#include "services/service_list_file.hpp"

#include "platform/data_folder.hpp"
#include "platform/file_io.hpp"
#include "platform/unique_fd.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vorlan {
namespace {

constexpr const char* FileName = "/services.conf";
// A list file larger than this is no list of ports.
constexpr size_t MaxListBytes = 256 * 1024;

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// Writes the default file without replacing one that another copy wrote
// meanwhile (O_EXCL); the error's text, or empty.
std::string WriteDefaults(const std::string& folder, const std::string& path) {
    if (const FolderError made = MakeFolder(folder)) return made.description;
    UniqueFd fd(OpenRegularFile(path, O_WRONLY | O_CREAT | O_EXCL, 0644));
    if (!fd) return errno == EEXIST ? std::string() : std::strerror(errno);
    if (!WriteAll(fd.get(), DefaultServiceListText())) {
        const std::string error = std::strerror(errno);
        ::unlink(path.c_str());
        return error;
    }
    return {};
}

} // namespace

std::string ServiceConfigFolder() {
    if (std::string config = AbsoluteEnv("XDG_CONFIG_HOME"); !config.empty()) return config + "/vorlan";
    if (std::string home = AbsoluteEnv("HOME"); !home.empty()) return home + "/.config/vorlan";
    return {};
}

ServiceListFile LoadServiceList() {
    ServiceListFile file;
    const std::string folder = ServiceConfigFolder();
    if (folder.empty()) {
        file.ports = DefaultServicePorts();
        file.problems.push_back("no configuration folder (neither XDG_CONFIG_HOME nor HOME is an absolute path): "
                                "the default ports are used");
        return file;
    }
    file.path = folder + FileName;
    // A folder another user may write could hold their list, or take ours.
    if (const std::string cause = ForeignFolderCause(folder); !cause.empty()) {
        file.ports = DefaultServicePorts();
        file.problems.push_back("cannot use " + file.path + ": " + cause + "; the default ports are used");
        return file;
    }
    std::optional<std::string> text = ReadRegularFile(file.path, MaxListBytes);
    if (!text && errno == ENOENT) {
        if (const std::string error = WriteDefaults(folder, file.path); !error.empty())
            file.problems.push_back("cannot write " + file.path + ": " + error + "; the default ports are used");
        text = ReadRegularFile(file.path, MaxListBytes);
        if (!text) {
            file.ports = DefaultServicePorts();
            return file;
        }
    }
    if (!text) {
        file.problems.push_back("cannot read " + file.path + ": " + FileReadFaultText(errno) +
                                "; the default ports are used");
        file.ports = DefaultServicePorts();
        return file;
    }
    ServiceList list = ParseServiceList(*text);
    file.ports = std::move(list.ports);
    for (std::string& problem : list.problems) file.problems.push_back(file.path + ", " + problem);
    return file;
}

} // namespace vorlan
