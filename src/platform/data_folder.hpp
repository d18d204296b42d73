// The user's data folder of Vorlan, where the address list, the scan history, its
// setting, the user's vendor files and (for a program run from its build folder)
// the scan worker live: $XDG_DATA_HOME/vorlan, or $HOME/.local/share/vorlan when
// XDG_DATA_HOME is unset, empty or relative (as the XDG rule says, a relative
// path there is ignored). Not created here.
#pragma once

#include <string>

namespace vorlan {

struct DataFolderPlace {
    std::string path;    // empty when there is none
    std::string problem; // why there is none, for the user; empty when there is one
};
// No absolute XDG_DATA_HOME and no absolute HOME: no folder, and the problem.
DataFolderPlace DataFolder();

// A folder that could not be made: errno and a description for the user.
struct FolderError {
    int code = 0;
    std::string description;
    explicit operator bool() const { return code != 0; }
};

// Creates the folder and any missing parent with mode 0700. An empty folder (no
// data folder) is the error DataFolder() tells.
FolderError MakeFolder(const std::string& folder);

// Why `folder` is not to hold this user's files, as the user is told it; empty
// when it is missing or is a folder (a link to one counts as the folder) of this
// user or of root that no other user may write: not writable by others, nor by
// its group unless that is the user's own primary group (the private group that
// a umask of 002 leaves with write). A folder another user owns, or one anyone
// else may write, would let them read or replace the address list and the
// history.
std::string ForeignFolderCause(const std::string& folder);

} // namespace vorlan
