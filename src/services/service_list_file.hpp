// The user's service list on disk: services.conf in $XDG_CONFIG_HOME/vorlan (or
// ~/.config/vorlan), written with the defaults and their comments when missing.
#pragma once

#include "services/service_list.hpp"

#include <string>
#include <vector>

namespace vorlan {

struct ServiceListFile {
    std::string path;                  // empty when there is no configuration folder
    std::vector<ServicePort> ports;    // the file's, or the defaults where it cannot be read
    std::vector<std::string> problems; // bad lines and a file that could not be read or written, for the user
};

// The folder: $XDG_CONFIG_HOME/vorlan when XDG_CONFIG_HOME is absolute, else
// $HOME/.config/vorlan; empty without an absolute HOME.
std::string ServiceConfigFolder();

// Reads the list; a missing file is written with the defaults first (the folder
// made private to the user). Never fails: a file that cannot be read gives the
// defaults and its problem.
ServiceListFile LoadServiceList();

} // namespace vorlan
