// Whether a user other than this one (or root) can change what a folder holds:
// the rules that decide where a program file may be run from and where the
// user's own files may be kept.
#pragma once

#include <string>

namespace vorlan {

// Who may own the folders of a trusted chain.
enum class FolderOwners {
    Root,       // root alone
    RootOrSelf, // root or this process's effective user
};

// Which folders of a chain may be writable by others when they are sticky.
enum class StickyFolders {
    // Only those above the folder itself: the folder must be writable by nobody
    // else, so no one can even add a file to it.
    AboveOnly,
    // The folder itself too: in a sticky folder no one can rename or remove what
    // is not theirs, so a file of an allowed owner there stays as it is.
    AllOfThem,
};

// Why a folder is not trusted: an errno value and what is wrong, as the user is
// told it. Code 0 and no cause when it is trusted.
struct FolderDistrust {
    int code = 0;
    std::string cause;
    explicit operator bool() const { return code != 0; }
};

// The chain rule for a program file's folder: `folder` (an absolute path without
// links, "" or "/" for the root) and every folder above it up to / must be a real
// folder (a link is refused, not followed) of an owner `owners` allows, and
// writable by no group and no other user, except a sticky one where `sticky`
// allows it (/tmp: there no one can rename or remove what is not theirs, so the
// next folder down stays its owner's). The first folder that fails gives the
// distrust: ENOENT and the like when it cannot be read, ENOTDIR, or EPERM ("the
// folder F belongs to another user", "the folder F is writable by other users").
// A relative path is refused with EINVAL.
FolderDistrust FolderChainDistrust(const std::string& folder, FolderOwners owners, StickyFolders sticky);

// The rule for the one folder that holds this user's own files (links followed):
// it must belong to this user or root and be writable by no other user, where
// write by its group counts as the user's when that group is the user's own
// private group (the primary group, named as the user and without members of its
// own, which a umask of 002 leaves with write). Unlike the
// chain rule it looks at no folder above, and a folder that cannot be read yet
// (one still to be made) is no distrust.
FolderDistrust UserFolderDistrust(const std::string& folder);

} // namespace vorlan
