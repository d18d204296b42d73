// Putting the embedded worker program file on disk at start-up, where the scanner
// starts it from: SystemDirectory() (the package's installed copy, kept as it
// stands, or the user's data folder), else the program's own folder, else a
// private folder made for this run.
#pragma once

#include "scanner/ui/scanner_state.hpp"

#include <string>
#include <vector>

namespace vorlan {

// Where the worker went, or why no folder took it.
struct WorkerPlacement {
    std::string path;    // the worker file the scanner starts; empty when none took it
    std::string problem; // for the user, naming each folder and its cause; empty on success
};

// Deploys `bytes` into the first of `folders` that takes it (worker_file.hpp:
// an identical trusted copy is kept, anything else replaced atomically; a folder
// that others could change or that cannot run programs is refused). When none
// does, into a private folder made fresh under the first of `freshParents` that
// takes one; such a folder is used again by later calls and removed, with the
// worker in it, when the program ends (or by RemoveFreshWorkerFolders).
WorkerPlacement PlaceWorker(const std::vector<std::string>& folders, const std::string& bytes,
                            const std::vector<std::string>& freshParents = {});

// Removes the private folders PlaceWorker made; the program's end does it too.
void RemoveFreshWorkerFolders();

// The embedded worker into SystemDirectory() for the running program's folder,
// else that folder itself, else a private folder under $XDG_RUNTIME_DIR or /tmp;
// the scanner's workerPath and workerProblem tell the outcome.
void DeployEmbeddedWorker(ScannerState& scanner);

// At a scan's start: the embedded worker deployed again when none was placed or
// the placed file can no longer run (removed since, or its folder remounted noexec).
void DeployWorkerAgainIfGone(ScannerState& scanner);

} // namespace vorlan
