// Putting the scan worker's program file on disk, where the scanner starts it
// from: the folder a package installed it into, or the user's own data folder.
// Plain POSIX file work; the window passes in the bytes it carries embedded.
#pragma once

#include "platform/unique_fd.hpp"

#include <string>
#include <string_view>

namespace vorlan {

// The folder a package installs the worker into, seen from the folder the program
// runs from: <programFolder>/../libexec/vorlan/ for a program in bin/ (the install
// layout's relative path), resolved to a real path with a trailing "/"; empty when
// no such folder exists.
std::string InstalledWorkerDirectory(std::string_view programFolder);

// Whether folder holds an installed worker to start as it stands, with whatever
// file capability the package gave it: a regular file (not a link) owned by root,
// writable by no one else, executable, byte-identical to `bytes`, in a folder that
// only root can change (each folder up to / is root's and not writable by group or
// others, unless sticky).
bool InstalledWorkerUsable(std::string_view folder, std::string_view bytes);

// The folder the worker file lives in, with a trailing "/": the installed folder
// of a packaged program when it holds a usable copy of `bytes`, else
// $XDG_DATA_HOME/vorlan/ (~/.local/share/vorlan/ by default), the address book's
// folder, as for a program run from its build folder; empty when there is no
// such folder (DataFolder()). Not created here.
std::string SystemDirectory(std::string_view programFolder, std::string_view bytes);

// The folder (with or without its trailing "/") followed by the worker's file name.
std::string WorkerPathIn(std::string_view folder);

// What DeployWorker did. path is set in every case; code is 0 on success, else
// the errno of the step that failed, with a description for the user that names
// the file and the cause.
struct WorkerDeployment {
    std::string path;
    bool replaced = false; // a new file was written (none stood there, or it was replaced)
    int code = 0;
    std::string description;
    bool ok() const { return code == 0; }
};

// Makes sure that WorkerPathIn(folder) holds exactly `bytes` as a file that no one
// but this user (or root) can have changed, and that can run. The folder and any
// missing parent are made with mode 0700. The folder takes no file unless, with
// every link in its path resolved, it is this user's or root's and writable by
// nobody else, and so is every folder above it, which may be writable by others
// only when sticky (no one else can then rename anything into the path), and
// unless its file system runs programs (not noexec).
// A file standing there is kept only when it is a regular file (not a link),
// owned by this user or by root, not writable by group or others, executable by
// this user and byte-identical to `bytes`; anything else is replaced atomically:
// a temporary file in the same folder, mode 0700, written and fsync'ed, renamed
// over the path, then the folder fsync'ed. Running workers keep their old file.
// On failure nothing at the path has changed and no temporary file is left.
// Empty bytes (a build without the embedded worker) are refused. The result's
// path is the resolved one: the file the scanner is to start.
WorkerDeployment DeployWorker(std::string_view folder, std::string_view bytes);

// Whether this user can run the file at path (it is there, executable, and its
// file system runs programs).
bool WorkerFileRunnable(const std::string& path);

// A new private folder <parent>/vorlan-worker.<pid>.XXXXXX (mode 0700, <pid> this
// process's id) for the worker, for when the usual folders are refused; its path,
// or empty with errno set. With `lock`, the folder's descriptor with an exclusive
// flock() on it, to be held while the folder is in use.
inline constexpr std::string_view FreshWorkerFolderPrefix = "vorlan-worker.";
std::string MakeFreshWorkerFolder(std::string_view parent, UniqueFd* lock = nullptr);

// Removes the folders MakeFreshWorkerFolder left in `parent` for programs that are
// gone (killed before they could remove them): each "vorlan-worker.<pid>.XXXXXX"
// that is a folder (not a link) of this user's, whose process id is no running
// process's and whose lock no one holds, with the files and links in it (a link is
// removed, never followed).
// A folder of a running process, another user's, or of any other name is left.
void RemoveStaleWorkerFolders(std::string_view parent);

// Removes the worker file from a folder made by MakeFreshWorkerFolder, and the
// folder itself.
void RemoveFreshWorkerFolder(const std::string& folder);

} // namespace vorlan
