// The address list file on disk: where it lives, reading it, and changing it so
// that a change never loses an entry written by someone else and never leaves a
// missing or half-written file.
//
// Every change is a read-modify-write under an exclusive flock() on the folder's
// lock file, so a re-entered command and other running copies of the program wait
// for each other (a window between tries, through the caller's wait, so that its
// thread goes on). The new content goes to a temporary file beside the file it
// replaces (the list file, or the file a link there leads to), is fsync'ed and
// renamed over the old file; readers need no lock because they see either the old
// or the new file. Nothing here yields to a user interface.
#pragma once

#include "addressbook/address_list.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan {

// An operation's failure: errno and a description for the user, empty when none.
struct ListFileError {
    int code = 0;
    std::string description;
    explicit operator bool() const { return code != 0; }
};

// The folder followed by "/VorlanIPsList.txt".
std::string AddressListPath(const std::string& folder);
// The lock file every change holds: the list file's path followed by ".lock".
std::string AddressListLockPath(const std::string& folder);

// An address list is a few thousand lines; a file far longer is no list.
inline constexpr size_t MaxListFileBytes = 16u << 20;

// A missing file, or no folder at all, gives no lines and no error; a file that
// cannot be opened, is no regular file (a FIFO there is refused without waiting
// on it), is longer than MaxListFileBytes or stands in a folder that another user
// owns or may write (ForeignFolderCause) gives the error; a read failure ends the
// list as the end of the file would.
ListFileLines ReadAddressList(const std::string& folder, ListFileError& error);

// Writes lines + end line + tail (FormatListFile) to a temporary file, fsyncs it,
// renames it over the list file and fsyncs the folder. The caller holds the lock.
// A list file whose mode does not let this process write it (owner, group and
// other bits, also when running as root) is refused with EACCES. The new file
// keeps the old one's mode (and its owner and group where this process may give
// them); where the list file is a symbolic link, the file it leads to is replaced
// and the link stays. On failure the old file is untouched and the temporary file
// removed.
ListFileError WriteAddressListAtomic(const std::string& folder, const std::vector<std::string>& lines,
                                     std::string_view tail = {});

// Computes the new lines from the file as it stands; returns nothing to leave
// the file as it is.
using ListChange = std::function<std::optional<std::vector<std::string>>(const ListFileLines&)>;

// Called each time the lock is found held by someone else (another copy of the
// program, or any other process); returns true to try again, false to give up.
using LockWait = std::function<bool()>;

// Makes the folder when needed, takes the lock, reads the file, applies the
// change and writes the result followed by the tail the file had behind its list,
// then releases the lock. The lines read are left in `seen` (what the change was
// computed from). Without `wait` the call blocks until the lock is free; with it,
// the lock is only tried, and a `wait` that gives up ends the change with
// EWOULDBLOCK, the file untouched. A folder that another user owns or may write
// is refused, as is a lock file that is no regular file.
ListFileError ChangeAddressList(const std::string& folder, const ListChange& change, ListFileLines* seen = nullptr,
                                const LockWait& wait = {});

} // namespace vorlan
