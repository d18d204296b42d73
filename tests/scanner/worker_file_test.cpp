// Putting the worker file on disk: a package's installed copy beside the program
// is used as it stands when only root can have changed it, a trusted identical copy
// is kept untouched, anything else at the path is replaced atomically, and a folder
// that cannot take the file gives one clear error. Runs in the test network for its private mount
// namespace (a read-only tmpfs); the cases that need root skip without it.
#include "protocol/result_protocol.hpp"
#include "scanner/worker_file.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vorlan {
namespace {

constexpr uid_t OtherUid = 12345;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void Spit(const std::string& path, const std::string& bytes, mode_t mode) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    ASSERT_TRUE(out) << "cannot write " << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

struct stat Lstat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
    return st;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes the window program carries: the worker the build made.
const std::string& WorkerBytes() {
    static const std::string bytes = Slurp(VORLAN_WORKER_PATH);
    return bytes;
}

// A private data home; the real one is never touched.
class WorkerFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(WorkerBytes().size(), 1000u);
        root_ = temp_.path();
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        folder_ = SystemDirectory(root_ + "/bin", WorkerBytes()); // no installed copy there
        path_ = WorkerPathIn(folder_);
    }
    void TearDown() override {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }

    // The file at the path is the worker, as a new file of this user with mode 0700,
    // and nothing else is left in the folder.
    void expectFreshWorker() {
        const struct stat st = Lstat(path_);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_TRUE(Slurp(path_) == WorkerBytes());
        EXPECT_EQ(Names(folder_), std::vector<std::string>{std::string(protocol::WorkerProgramName)});
    }

    vorlan::testing::TempFolder temp_{"workerfile"};
    std::string root_, folder_, path_;
    bool mounted_ = false;
};

TEST_F(WorkerFileTest, PathFollowsTheDataHomeAndTheWorkersName) {
    EXPECT_EQ(folder_, root_ + "/data/vorlan/");
    EXPECT_EQ(path_, root_ + "/data/vorlan/Quellix306");
    EXPECT_EQ(WorkerPathIn("/x"), "/x/Quellix306");
    EXPECT_EQ(WorkerPathIn("/x/"), "/x/Quellix306");
    // The file the build makes carries the name the protocol gives it.
    const std::string built = VORLAN_WORKER_PATH;
    EXPECT_EQ(built.substr(built.rfind('/') + 1), protocol::WorkerProgramName);
}

// A packaged program in <prefix>/bin finds the worker the package put into
// <prefix>/libexec/vorlan/ and starts it from there, as long as it is root's
// identical copy in folders only root can change; otherwise the user's own folder.
TEST_F(WorkerFileTest, AnInstalledCopyIsUsedOnlyWhenOnlyRootCanHaveChangedIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make root's files";
    if (Lstat("/tmp").st_uid != 0) GTEST_SKIP() << "/tmp is not root's here (a user namespace)";
    const std::string prefix = root_ + "/usr", bin = prefix + "/bin", installed = prefix + "/libexec/vorlan/";
    const std::string& bytes = WorkerBytes();
    std::string flipped = bytes;
    flipped[flipped.size() / 3] ^= 0x01;
    struct Row {
        const char* name;
        std::function<void(const std::string& file)> make;
        bool used;
    };
    const std::vector<Row> rows = {
        {"root's identical copy", [&](auto& file) { Spit(file, bytes, 0755); }, true},
        {"root's identical copy under a sticky folder open to all",
         [&](auto& file) {
             Spit(file, bytes, 0755);
             ASSERT_EQ(::chmod(prefix.c_str(), 01777), 0);
         },
         true},
        {"a copy that differs", [&](auto& file) { Spit(file, flipped, 0755); }, false},
        {"a group-writable copy", [&](auto& file) { Spit(file, bytes, 0775); }, false},
        {"a copy not executable", [&](auto& file) { Spit(file, bytes, 0644); }, false},
        {"a link to root's identical copy",
         [&](auto& file) {
             Spit(root_ + "/aside", bytes, 0755);
             ASSERT_EQ(::symlink((root_ + "/aside").c_str(), file.c_str()), 0);
         },
         false},
        {"a folder writable by others",
         [&](auto& file) {
             Spit(file, bytes, 0755);
             ASSERT_EQ(::chmod(installed.c_str(), 0777), 0);
         },
         false},
        {"a copy of another user",
         [&](auto& file) {
             Spit(file, bytes, 0755);
             ASSERT_EQ(::chown(file.c_str(), OtherUid, OtherUid), 0);
         },
         false},
        {"a folder of another user above it",
         [&](auto& file) {
             Spit(file, bytes, 0755);
             ASSERT_EQ(::chown(prefix.c_str(), OtherUid, OtherUid), 0);
         },
         false},
        {"no copy at all", [](auto&) {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::system(("rm -rf '" + prefix + "' '" + root_ + "/aside'").c_str());
        ASSERT_EQ(std::system(("mkdir -p '" + bin + "' '" + installed + "'").c_str()), 0);
        ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
        row.make(WorkerPathIn(installed));
        EXPECT_EQ(InstalledWorkerDirectory(bin), installed);
        EXPECT_EQ(InstalledWorkerDirectory(bin + "/"), installed);
        EXPECT_EQ(SystemDirectory(bin, bytes), row.used ? installed : folder_);
        if (row.used) {
            const ino_t before = Lstat(WorkerPathIn(installed)).st_ino;
            const WorkerDeployment kept = DeployWorker(installed, bytes);
            EXPECT_TRUE(kept.ok()) << kept.description;
            EXPECT_FALSE(kept.replaced);
            EXPECT_EQ(Lstat(WorkerPathIn(installed)).st_ino, before);
        }
    }
    EXPECT_EQ(InstalledWorkerDirectory(root_ + "/elsewhere/bin"), "") << "no such folder";
    EXPECT_EQ(InstalledWorkerDirectory(""), "");
}

TEST_F(WorkerFileTest, FirstDeploymentMakesTheFolderAndARunnableFile) {
    const WorkerDeployment result = DeployWorker(folder_, WorkerBytes());
    ASSERT_TRUE(result.ok()) << result.description;
    EXPECT_TRUE(result.replaced);
    EXPECT_EQ(result.path, path_);
    EXPECT_EQ(Lstat(root_ + "/data/vorlan").st_mode & 07777, 0700u);
    expectFreshWorker();

    // It runs: with no command line the worker ends at once, silently, sending nothing.
    pid_t pid = 0;
    std::string arg0(protocol::WorkerProgramName);
    char* argv[] = {arg0.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&pid, path_.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(WorkerFileTest, KeepsATrustedIdenticalFileUntouched) {
    ASSERT_TRUE(DeployWorker(folder_, WorkerBytes()).ok());
    const struct stat before = Lstat(path_);
    const WorkerDeployment again = DeployWorker(folder_, WorkerBytes());
    ASSERT_TRUE(again.ok()) << again.description;
    EXPECT_FALSE(again.replaced);
    const struct stat after = Lstat(path_);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Read and execute for others too is fine: only writing by others is not.
    ASSERT_EQ(::chmod(path_.c_str(), 0755), 0);
    EXPECT_FALSE(DeployWorker(folder_, WorkerBytes()).replaced);
    EXPECT_EQ(Lstat(path_).st_ino, before.st_ino);
}

TEST_F(WorkerFileTest, ReplacesAnythingElse) {
    struct Row {
        const char* name;
        std::function<void(const std::string& path, const std::string& aside)> make;
    };
    const std::string& bytes = WorkerBytes();
    std::string flipped = bytes;
    flipped[flipped.size() / 2] ^= 0x20;
    const std::vector<Row> rows = {
        {"different content of the same size", [&](auto& path, auto&) { Spit(path, flipped, 0700); }},
        {"a shorter copy", [&](auto& path, auto&) { Spit(path, bytes.substr(0, bytes.size() - 1), 0700); }},
        {"a longer copy", [&](auto& path, auto&) { Spit(path, bytes + '\0', 0700); }},
        {"an empty file", [&](auto& path, auto&) { Spit(path, "", 0700); }},
        {"identical, group-writable", [&](auto& path, auto&) { Spit(path, bytes, 0770); }},
        {"identical, writable by others", [&](auto& path, auto&) { Spit(path, bytes, 0702); }},
        {"identical, not executable", [&](auto& path, auto&) { Spit(path, bytes, 0600); }},
        {"a link to an identical trusted file",
         [&](auto& path, auto& aside) {
             Spit(aside, bytes, 0700);
             ASSERT_EQ(::symlink(aside.c_str(), path.c_str()), 0);
         }},
        {"a dangling link", [&](auto& path, auto& aside) { ASSERT_EQ(::symlink(aside.c_str(), path.c_str()), 0); }},
        {"a named pipe (never opened)", [&](auto& path, auto&) { ASSERT_EQ(::mkfifo(path.c_str(), 0700), 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string aside = root_ + "/aside";
        std::system(("rm -rf '" + root_ + "/data' '" + aside + "'").c_str());
        ASSERT_EQ(::mkdir((root_ + "/data").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((root_ + "/data/vorlan").c_str(), 0700), 0);
        row.make(path_, aside);
        const WorkerDeployment result = DeployWorker(folder_, bytes);
        ASSERT_TRUE(result.ok()) << result.description;
        EXPECT_TRUE(result.replaced);
        expectFreshWorker();
        struct stat st {};
        if (::lstat(aside.c_str(), &st) == 0) {
            EXPECT_TRUE(Slurp(aside) == bytes) << "a link's target stays as it was";
        }
    }
}

TEST_F(WorkerFileTest, ReplacesAFileOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    ASSERT_TRUE(DeployWorker(folder_, WorkerBytes()).ok());
    if (::chown(path_.c_str(), OtherUid, OtherUid) != 0)
        GTEST_SKIP() << "uid " << OtherUid << " is not mapped here: " << std::strerror(errno);
    ASSERT_EQ(::chmod(path_.c_str(), 0755), 0); // chown cleared nothing we rely on
    const ino_t before = Lstat(path_).st_ino;
    const WorkerDeployment result = DeployWorker(folder_, WorkerBytes());
    ASSERT_TRUE(result.ok()) << result.description;
    EXPECT_TRUE(result.replaced);
    EXPECT_NE(Lstat(path_).st_ino, before);
    expectFreshWorker();
}

// A user keeps root's identical copy (an administrator may put it there) but
// replaces one of a third user. Run as uid 12345 in a child process.
TEST_F(WorkerFileTest, AUserKeepsRootsCopyButNotAnotherUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    ASSERT_EQ(::mkdir((root_ + "/data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root_ + "/data/vorlan").c_str(), 0700), 0);
    for (const char* folder : {"", "/data", "/data/vorlan"}) {
        if (::chown((root_ + folder).c_str(), OtherUid, OtherUid) != 0)
            GTEST_SKIP() << "uid " << OtherUid << " is not mapped here: " << std::strerror(errno);
    }
    auto deployAsOtherUser = [&]() -> int { // 0 kept, 1 replaced, 2 failed
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(OtherUid) != 0 || ::setuid(OtherUid) != 0) ::_exit(3);
            const WorkerDeployment result = DeployWorker(folder_, WorkerBytes());
            ::_exit(!result.ok() ? 2 : result.replaced ? 1 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    Spit(path_, WorkerBytes(), 0755); // root's
    const ino_t rootsCopy = Lstat(path_).st_ino;
    EXPECT_EQ(deployAsOtherUser(), 0);
    EXPECT_EQ(Lstat(path_).st_ino, rootsCopy);

    ASSERT_EQ(::chown(path_.c_str(), OtherUid + 1, OtherUid + 1), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0755), 0);
    EXPECT_EQ(deployAsOtherUser(), 1);
    EXPECT_EQ(Lstat(path_).st_uid, OtherUid);
    EXPECT_EQ(Lstat(path_).st_mode & 07777, 0700u);
}

// The worker's folder and every folder above it must be safe from other users, or
// one of them could rename a file of their own over the worker, which the next
// scan would run with this user's rights: such a folder takes no file, not even
// keeps an identical one.
TEST_F(WorkerFileTest, RefusesAFolderOtherUsersCouldChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make folders of another user";
    const std::string data = root_ + "/data", vorlan = data + "/vorlan", theirs = root_ + "/theirs",
                      mine = root_ + "/mine";
    struct Row {
        const char* name;
        std::function<void()> make;
        std::string refusal; // the cause told, or empty when the folder is taken
        std::string folder;  // where the file goes
    };
    auto chmodTo = [](const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; };
    auto chownTo = [](const std::string& path) { ASSERT_EQ(::chown(path.c_str(), OtherUid, OtherUid), 0) << path; };
    auto linkTo = [&](const std::string& target) {
        ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
        ASSERT_EQ(::rmdir(vorlan.c_str()), 0);
        ASSERT_EQ(::symlink(target.c_str(), vorlan.c_str()), 0);
    };
    const std::vector<Row> rows = {
        {"its folder writable by all", [&] { chmodTo(vorlan, 0777); },
         "the folder " + vorlan + " is writable by other users", vorlan},
        {"its folder writable by its group", [&] { chmodTo(vorlan, 0770); },
         "the folder " + vorlan + " is writable by other users", vorlan},
        {"its folder sticky and writable by all", [&] { chmodTo(vorlan, 01777); },
         "the folder " + vorlan + " is writable by other users", vorlan},
        {"an identical worker in a folder writable by all",
         [&] {
             Spit(vorlan + "/Quellix306", WorkerBytes(), 0700);
             chmodTo(vorlan, 0777);
         },
         "the folder " + vorlan + " is writable by other users", vorlan},
        {"its folder made by another user", [&] { chownTo(vorlan); },
         "the folder " + vorlan + " belongs to another user", vorlan},
        {"a folder above it writable by all", [&] { chmodTo(data, 0777); },
         "the folder " + data + " is writable by other users", vorlan},
        {"a folder above it of another user", [&] { chownTo(data); }, "the folder " + data + " belongs to another user",
         vorlan},
        {"its folder a link to another user's folder",
         [&] {
             linkTo(theirs);
             chownTo(theirs);
         },
         "the folder " + theirs + " belongs to another user", theirs},
        {"a sticky folder above it writable by all", [&] { chmodTo(data, 01777); }, "", vorlan},
        {"its folder a link to a folder of this user", [&] { linkTo(mine); }, "", mine},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::system(("rm -rf '" + data + "' '" + theirs + "' '" + mine + "'").c_str());
        ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(vorlan.c_str(), 0700), 0);
        row.make();
        const std::vector<std::string> before = Names(row.folder);
        const WorkerDeployment result = DeployWorker(folder_, WorkerBytes());
        const std::string path = row.folder + "/Quellix306";
        EXPECT_EQ(result.path, path);
        if (row.refusal.empty()) {
            EXPECT_TRUE(result.ok()) << result.description;
            EXPECT_TRUE(Slurp(path) == WorkerBytes());
        } else {
            EXPECT_FALSE(result.ok());
            EXPECT_EQ(result.code, EPERM);
            EXPECT_EQ(result.description, "Cannot put the scan worker at " + path + ": " + row.refusal);
            EXPECT_EQ(Names(row.folder), before) << "nothing is written there";
        }
    }
}

TEST_F(WorkerFileTest, AFolderThatCannotBeMadeIsOneClearError) {
    std::ofstream(root_ + "/data") << "a file where the data home should be";
    const WorkerDeployment result = DeployWorker(folder_, WorkerBytes());
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code, ENOTDIR);
    EXPECT_EQ(result.path, path_);
    EXPECT_EQ(result.description.rfind("Cannot put the scan worker at " + path_ + ": ", 0), 0u) << result.description;
    EXPECT_NE(result.description.find("Not a directory"), std::string::npos) << result.description;
}

TEST_F(WorkerFileTest, AFolderAtThePathIsAnErrorAndStays) {
    ASSERT_EQ(::mkdir((root_ + "/data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root_ + "/data/vorlan").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(path_.c_str(), 0700), 0);
    const WorkerDeployment result = DeployWorker(folder_, WorkerBytes());
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.description.find(path_), std::string::npos) << result.description;
    EXPECT_TRUE(S_ISDIR(Lstat(path_).st_mode));
    EXPECT_EQ(Names(folder_), std::vector<std::string>{std::string(protocol::WorkerProgramName)})
        << "no temporary file is left";
}

TEST_F(WorkerFileTest, NoBytesNoFile) {
    const WorkerDeployment result = DeployWorker(folder_, "");
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.description.find("built without it"), std::string::npos) << result.description;
    struct stat st {};
    EXPECT_NE(::lstat(path_.c_str(), &st), 0);
}

TEST_F(WorkerFileTest, AReadOnlyFolderIsOneClearError) {
    if (std::getenv("VORLAN_TESTNET") == nullptr || std::string(std::getenv("VORLAN_TESTNET")) != "1")
        GTEST_SKIP() << "needs the private mount namespace of tests/netns/run-in-testnet";
    ASSERT_EQ(::mkdir((root_ + "/data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root_ + "/data/vorlan").c_str(), 0700), 0);
    ASSERT_EQ(::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=0700"), 0)
        << std::strerror(errno);
    mounted_ = true;
    auto readOnly = [&](bool on) {
        ASSERT_EQ(::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV | (on ? MS_RDONLY : 0),
                          "size=64m,mode=0700"),
                  0)
            << std::strerror(errno);
    };

    readOnly(true);
    WorkerDeployment result = DeployWorker(folder_, WorkerBytes());
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.code, EROFS);
    EXPECT_EQ(result.description, "Cannot put the scan worker at " + path_ + ": Read-only file system");
    EXPECT_TRUE(Names(folder_).empty());

    // A different file there stays as it was.
    readOnly(false);
    Spit(path_, "old", 0700);
    readOnly(true);
    result = DeployWorker(folder_, WorkerBytes());
    EXPECT_EQ(result.code, EROFS);
    EXPECT_EQ(Slurp(path_), "old");

    // A trusted identical copy needs no writing.
    readOnly(false);
    Spit(path_, WorkerBytes(), 0700);
    readOnly(true);
    result = DeployWorker(folder_, WorkerBytes());
    EXPECT_TRUE(result.ok()) << result.description;
    EXPECT_FALSE(result.replaced);
}

// A folder whose file system runs no programs (noexec) takes no worker, and keeps
// none: the scanner could not start it.
TEST_F(WorkerFileTest, AFolderThatCannotRunProgramsIsOneClearError) {
    if (std::getenv("VORLAN_TESTNET") == nullptr || std::string(std::getenv("VORLAN_TESTNET")) != "1")
        GTEST_SKIP() << "needs the private mount namespace of tests/netns/run-in-testnet";
    ASSERT_EQ(::mkdir((root_ + "/data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((root_ + "/data/vorlan").c_str(), 0700), 0);
    const std::string dir = root_ + "/data/vorlan";
    for (bool identicalThere : {false, true}) {
        SCOPED_TRACE(identicalThere ? "an identical worker there" : "an empty folder");
        ASSERT_EQ(::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=0700"), 0)
            << std::strerror(errno);
        mounted_ = true;
        if (identicalThere) Spit(path_, WorkerBytes(), 0700);
        ASSERT_EQ(::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                          "size=64m,mode=0700"),
                  0)
            << std::strerror(errno);
        const std::vector<std::string> before = Names(folder_);
        const WorkerDeployment result = DeployWorker(folder_, WorkerBytes());
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.code, EACCES);
        EXPECT_EQ(result.description, "Cannot put the scan worker at " + path_ +
                                          ": programs cannot run from the folder " + dir +
                                          ": its file system is mounted noexec");
        EXPECT_EQ(Names(folder_), before);
        ASSERT_EQ(::umount2(folder_.c_str(), MNT_DETACH), 0);
        mounted_ = false;
    }
}

// A private folder made fresh, for when the usual ones are refused, and removed
// with its worker.
TEST_F(WorkerFileTest, AFreshFolderIsPrivateAndGoesWithItsWorker) {
    const std::string folder = MakeFreshWorkerFolder(root_ + "/");
    ASSERT_FALSE(folder.empty()) << std::strerror(errno);
    EXPECT_EQ(folder.rfind(root_ + "/vorlan-worker." + std::to_string(::getpid()) + ".", 0), 0u) << folder;
    EXPECT_EQ(Lstat(folder).st_mode & 07777, 0700u);
    EXPECT_NE(MakeFreshWorkerFolder(root_), folder);
    const WorkerDeployment result = DeployWorker(folder, WorkerBytes());
    ASSERT_TRUE(result.ok()) << result.description;
    EXPECT_TRUE(WorkerFileRunnable(result.path));
    RemoveFreshWorkerFolder(folder);
    struct stat st {};
    EXPECT_NE(::lstat(folder.c_str(), &st), 0);
    EXPECT_FALSE(WorkerFileRunnable(result.path));
    EXPECT_TRUE(MakeFreshWorkerFolder(root_ + "/no/such/folder").empty());
}

// The fresh folders of copies that were killed are removed at the next start:
// only this user's real folders named for a process that is gone and whose lock
// no one holds, and no link in them is followed.
TEST_F(WorkerFileTest, StaleFreshFoldersOfProgramsThatAreGoneAreRemoved) {
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string dead = "vorlan-worker." + std::to_string(gone) + ".";
    const std::string victim = root_ + "/victim";
    std::ofstream(victim) << "kept";
    ASSERT_EQ(::mkdir((root_ + "/elsewhere").c_str(), 0700), 0);
    std::ofstream(root_ + "/elsewhere/file") << "kept";

    const UniqueFd held = [&] {
        const std::string locked = root_ + "/" + dead + "Locked";
        EXPECT_EQ(::mkdir(locked.c_str(), 0700), 0);
        UniqueFd fd(::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_EQ(::flock(fd.get(), LOCK_EX), 0);
        return fd;
    }();
    const struct {
        std::string name;
        std::function<void(const std::string&)> make;
        bool removed;
    } rows[] = {
        {dead + "Killed",
         [&](const std::string& path) {
             ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
             ASSERT_TRUE(DeployWorker(path, WorkerBytes()).ok());
             std::ofstream(path + "/.Quellix306.Ab12Cd") << "half written";
             ASSERT_EQ(::symlink(victim.c_str(), (path + "/link").c_str()), 0);
         },
         true},
        {"vorlan-worker." + std::to_string(::getpid()) + ".Mine00",
         [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, false},
        {"vorlan-worker." + std::to_string(running) + ".Runs00",
         [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, false},
        {dead + "Link00",
         [&](const std::string& path) { ASSERT_EQ(::symlink((root_ + "/elsewhere").c_str(), path.c_str()), 0); },
         false},
        {dead + "Locked", [](const std::string&) {}, false},
        {"vorlan-worker.Old000", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, false},
        {"other." + std::to_string(gone) + ".Name00",
         [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, false},
        {dead + "Theirs",
         [](const std::string& path) {
             ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(path.c_str(), OtherUid, OtherUid), 0);
             }
         },
         ::geteuid() != 0},
    };
    for (const auto& row : rows) ASSERT_NO_FATAL_FAILURE(row.make(root_ + "/" + row.name)) << row.name;

    RemoveStaleWorkerFolders(root_);
    for (const auto& row : rows) {
        struct stat st {};
        EXPECT_EQ(::lstat((root_ + "/" + row.name).c_str(), &st) != 0, row.removed) << row.name;
    }
    std::ifstream kept(victim), elsewhere(root_ + "/elsewhere/file");
    std::string text, other;
    kept >> text;
    elsewhere >> other;
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(other, "kept");
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
}

} // namespace
} // namespace vorlan
