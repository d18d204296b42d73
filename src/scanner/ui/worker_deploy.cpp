#include "scanner/ui/worker_deploy.hpp"

#include "scanner/ui/worker_resource.hpp"
#include "scanner/worker_file.hpp"
#include "ui_kit/qt_text.hpp"

#include <QCoreApplication>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vorlan {

namespace {

// The private folders made by PlaceWorker, each with its parent; removed when
// the program ends. Workers still running from one keep their file.
struct FreshFolder {
    std::string parent, folder;
    UniqueFd lock; // held while the program runs: the folder is not stale
};
class FreshFolders {
public:
    ~FreshFolders() { removeAll(); }
    std::vector<FreshFolder>& list() { return folders_; }
    void removeAll() {
        for (const FreshFolder& made : folders_) RemoveFreshWorkerFolder(made.folder);
        folders_.clear();
    }

private:
    std::vector<FreshFolder> folders_;
};

FreshFolders& Fresh() {
    static FreshFolders folders;
    return folders;
}

// Deploys into the folder already made under `parent`, else (or when that one no
// longer takes it) into a new one.
WorkerDeployment DeployFresh(const std::string& parent, const std::string& bytes) {
    for (const FreshFolder& made : Fresh().list())
        if (made.parent == parent)
            if (WorkerDeployment again = DeployWorker(made.folder, bytes); again.ok()) return again;
    UniqueFd lock;
    const std::string folder = MakeFreshWorkerFolder(parent, &lock);
    if (folder.empty()) {
        const int code = errno;
        std::string path = WorkerPathIn(parent + "/vorlan-worker.*");
        std::string description = "Cannot put the scan worker at " + path + ": " + std::strerror(code);
        return {std::move(path), false, code, std::move(description)};
    }
    const WorkerDeployment deployment = DeployWorker(folder, bytes);
    if (deployment.ok())
        Fresh().list().push_back({parent, folder, std::move(lock)});
    else
        RemoveFreshWorkerFolder(folder);
    return deployment;
}

} // namespace

WorkerPlacement PlaceWorker(const std::vector<std::string>& folders, const std::string& bytes,
                            const std::vector<std::string>& freshParents) {
    std::string causes;
    for (const std::string& folder : folders) {
        const WorkerDeployment deployment = DeployWorker(folder, bytes);
        if (deployment.ok()) return {deployment.path, {}};
        causes += "\n" + deployment.description;
    }
    for (const std::string& parent : freshParents) {
        const WorkerDeployment deployment = DeployFresh(parent, bytes);
        if (deployment.ok()) return {deployment.path, {}};
        causes += "\n" + deployment.description;
    }
    return {{}, "The scan worker could not be put on disk, so the scanner cannot scan:" + causes};
}

void RemoveFreshWorkerFolders() { Fresh().removeAll(); }

void DeployEmbeddedWorker(ScannerState& scanner) {
    const std::string bytes = WorkerProgramBytes().toStdString();
    const std::string own = ToStdString(QCoreApplication::applicationDirPath());
    std::vector<std::string> folders;
    if (std::string system = SystemDirectory(own, bytes); !system.empty()) folders.push_back(std::move(system));
    if (!own.empty()) folders.push_back(own);
    std::vector<std::string> freshParents;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        freshParents.emplace_back(runtime);
    freshParents.emplace_back("/tmp");
    // Folders left by copies that were killed go first.
    for (const std::string& parent : freshParents) RemoveStaleWorkerFolders(parent);
    const WorkerPlacement placement = PlaceWorker(folders, bytes, freshParents);
    scanner.workerPath = placement.path;
    scanner.workerProblem = placement.problem;
}

void DeployWorkerAgainIfGone(ScannerState& scanner) {
    if (!WorkerFileRunnable(scanner.workerPath)) DeployEmbeddedWorker(scanner);
}

} // namespace vorlan
