// Non-regular files on every user path: a FIFO, /dev/zero, a folder, or a link to
// one of them where the programs read or write a file of the user's (the vendor
// lists and their .lastupdate, history.conf and history.sqlite, the address list
// and its lock, a ping log). Each call returns at once, refuses the file or passes
// it over, and leaves it as it stands; the programs that read such files at
// start or at their first hardware address end as asked.
//
// Each library call runs in a child process with a deadline, so that one that
// waits on a FIFO shows as a failure instead of holding the test. Run inside the
// test network (--peer): the programs scan there.
#include "addressbook/list_file.hpp"
#include "hardware_vendors/vendor_files.hpp"
#include "history/history_store.hpp"
#include "monitor/ping_log_file.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace vorlan;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

enum class Kind { Fifo, DevZero, Folder, LinkToFifo, LinkToFolder };
constexpr Kind Kinds[] = {Kind::Fifo, Kind::DevZero, Kind::Folder, Kind::LinkToFifo, Kind::LinkToFolder};
const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Fifo: return "a FIFO";
    case Kind::DevZero: return "a link to /dev/zero";
    case Kind::Folder: return "a folder";
    case Kind::LinkToFifo: return "a link to a FIFO";
    case Kind::LinkToFolder: return "a link to a folder";
    }
    return "";
}

void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Puts the kind of file at `path` (its targets beside it).
void Make(Kind kind, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    switch (kind) {
    case Kind::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; break;
    case Kind::DevZero: ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0) << path; break;
    case Kind::Folder: ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path; break;
    case Kind::LinkToFifo:
        ASSERT_EQ(::mkfifo((path + ".target").c_str(), 0600), 0) << path;
        ASSERT_EQ(::symlink((path + ".target").c_str(), path.c_str()), 0) << path;
        break;
    case Kind::LinkToFolder:
        ASSERT_EQ(::mkdir((path + ".target").c_str(), 0700), 0) << path;
        ASSERT_EQ(::symlink((path + ".target").c_str(), path.c_str()), 0) << path;
        break;
    }
}

// Whether the file at `path` is still of its kind (nothing replaced or removed it).
bool StillThere(Kind kind, const std::string& path) {
    struct stat link {
    }, target{};
    if (::lstat(path.c_str(), &link) != 0 || ::stat(path.c_str(), &target) != 0) return false;
    switch (kind) {
    case Kind::Fifo: return S_ISFIFO(link.st_mode);
    case Kind::Folder: return S_ISDIR(link.st_mode);
    case Kind::DevZero: return S_ISLNK(link.st_mode) && S_ISCHR(target.st_mode);
    case Kind::LinkToFifo: return S_ISLNK(link.st_mode) && S_ISFIFO(target.st_mode);
    case Kind::LinkToFolder: return S_ISLNK(link.st_mode) && S_ISDIR(target.st_mode);
    }
    return false;
}

// Runs `check` in a child process: its gtest failures count as this test's, and
// a child still running after 10 s (waiting on a FIFO, reading /dev/zero) is
// killed and fails the test.
void InChild(const std::string& what, const std::function<void()>& check) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        check();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    const auto deadline = Clock::now() + 10s;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << what << ": still running after 10 s";
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": a check failed (see above)";
}

const std::string Header = "Registry,Assignment,Organization Name,Organization Address\r\n";

// A user folder and a system folder of vendor lists, each with an oui.csv.
struct VendorFixture {
    vorlan::testing::TempFolder temp{"nonregular-vendors"};
    VendorFolders folders{temp.path() + "/user", temp.path() + "/system"};
    VendorFixture() {
        Write(folders.system + "/oui.csv", Header + "MA-L,00D0EF,System Maker,\r\n");
        Write(folders.user + "/oui.csv", Header + "MA-L,002272,User Maker,\r\n");
        const struct timespec system[2] = {{1600000000, 0}, {1600000000, 0}}; // 2020-09-13
        const struct timespec user[2] = {{1700000000, 0}, {1700000000, 0}};   // 2023-11-14
        ::utimensat(AT_FDCWD, (folders.system + "/oui.csv").c_str(), system, 0);
        ::utimensat(AT_FDCWD, (folders.user + "/oui.csv").c_str(), user, 0);
    }
};

} // namespace

// The user folder's .lastupdate: passed over; the files' own dates give the list's.
TEST(NonRegularFiles, LastUpdateOfTheVendorList) {
    for (Kind kind : Kinds) {
        VendorFixture f;
        const std::string path = f.folders.user + "/.lastupdate";
        ASSERT_NO_FATAL_FAILURE(Make(kind, path));
        InChild(std::string(".lastupdate as ") + KindName(kind), [&] {
            EXPECT_EQ(VendorListDate(f.folders), "2023-11-14");
            const VendorList list = LoadVendorList(f.folders);
            EXPECT_EQ(list.date(), "2023-11-14");
            EXPECT_EQ(VendorLabel(list, "00-22-72-01-02-03"), "User Maker");
        });
        EXPECT_TRUE(StillThere(kind, path)) << KindName(kind);
    }
}

// Each registry file of the user folder: the system's copy takes its place, and
// its date is the list's.
TEST(NonRegularFiles, TheVendorListsThemselves) {
    for (const char* name : VendorFileNames)
        for (Kind kind : Kinds) {
            VendorFixture f;
            const std::string user = f.folders.user + "/" + name;
            std::filesystem::remove(user);
            Write(f.folders.system + "/" + std::string(name), Header + "MA-L,00D0EF,System Maker,\r\n");
            ASSERT_NO_FATAL_FAILURE(Make(kind, user));
            InChild(std::string(name) + " as " + KindName(kind), [&] {
                for (const VendorSource& source : VendorSources(f.folders))
                    EXPECT_NE(source.path, user) << "the user's " << name << " is taken";
                const VendorList list = LoadVendorList(f.folders);
                EXPECT_EQ(VendorLabel(list, "00-D0-EF-01-02-03"), "System Maker");
            });
            EXPECT_TRUE(StillThere(kind, user)) << name << " as " << KindName(kind);
        }
}

// history.conf: the default (keep) holds; writing the setting is refused.
// history.sqlite: the store does not open, and says why.
TEST(NonRegularFiles, TheScanHistoryAndItsSetting) {
    for (Kind kind : Kinds) {
        vorlan::testing::TempFolder temp("nonregular-history");
        const std::string setting = temp.path() + "/history.conf";
        ASSERT_NO_FATAL_FAILURE(Make(kind, setting));
        InChild(std::string("history.conf as ") + KindName(kind), [&] {
            EXPECT_TRUE(ReadKeepHistory(temp.path()));
            EXPECT_FALSE(WriteKeepHistory(temp.path(), false));
        });
        EXPECT_TRUE(StillThere(kind, setting)) << KindName(kind);

        const std::string database = temp.path() + "/history.sqlite";
        ASSERT_NO_FATAL_FAILURE(Make(kind, database));
        InChild(std::string("history.sqlite as ") + KindName(kind), [&] {
            HistoryStore store;
            std::string error;
            EXPECT_FALSE(store.open(database, error));
            EXPECT_EQ(error, "it is not a regular file");
        });
        EXPECT_TRUE(StillThere(kind, database)) << KindName(kind);
    }
}

// The address list and its lock: reading and changing say why they cannot, and
// leave the file as it is.
TEST(NonRegularFiles, TheAddressListAndItsLock) {
    for (Kind kind : Kinds) {
        for (const char* name : {"VorlanIPsList.txt", "VorlanIPsList.txt.lock"}) {
            vorlan::testing::TempFolder temp("nonregular-list");
            const std::string folder = temp.path();
            const std::string path = folder + "/" + name;
            ASSERT_NO_FATAL_FAILURE(Make(kind, path));
            const bool list = std::string(name) == "VorlanIPsList.txt";
            InChild(std::string(name) + " as " + KindName(kind), [&] {
                ListFileError error;
                ReadAddressList(folder, error);
                if (list) {
                    EXPECT_TRUE(error) << "reading";
                }
                const ListFileError changed = ChangeAddressList(
                    folder, [](const ListFileLines&) { return std::vector<std::string>{"127.0.0.1"}; });
                EXPECT_TRUE(changed) << "changing";
                EXPECT_NE(changed.description.find(path), std::string::npos) << changed.description;
            });
            EXPECT_TRUE(StillThere(kind, path)) << name << " as " << KindName(kind);
        }
    }
}

// A ping log the user chose: opening and creating it never wait for a reader.
TEST(NonRegularFiles, APingLog) {
    for (Kind kind : Kinds) {
        vorlan::testing::TempFolder temp("nonregular-log");
        const std::string path = temp.path() + "/ping.log";
        ASSERT_NO_FATAL_FAILURE(Make(kind, path));
        InChild(std::string("the ping log as ") + KindName(kind), [&] {
            CreateLogFile(path);
            LogStream stream;
            if (stream.open(path) == 0) stream.writeLine("a line");
        });
    }
}

namespace {

// One run of a program with the data folder `data` and a private runtime
// folder; its exit status, or -1 when it was still running after `patience`
// (then it is killed). With `terminateAfter`, SIGTERM is sent once that time
// has passed; with `idle`, the program is killed once it holds, and the status
// is IdleStatus.
struct ProgramEnd {
    int status = -1;
    std::string output;
};
// Whether the process waits in poll(2), as an idle event loop does (not on a
// FIFO's open, not reading).
bool IdleInEventLoop(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    in >> where;
    return where.find("poll") != std::string::npos;
}
constexpr int IdleStatus = 1000; // the status RunProgram gives when `idle` held

ProgramEnd RunProgram(std::vector<std::string> argv, const std::string& data, const std::string& runtime,
                      std::chrono::milliseconds patience,
                      std::optional<std::chrono::milliseconds> terminateAfter = std::nullopt,
                      bool (*idle)(pid_t) = nullptr) {
    std::vector<std::string> settings;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (!s.starts_with("XDG_DATA_HOME=") && !s.starts_with("XDG_RUNTIME_DIR=") &&
            !s.starts_with("QT_QPA_PLATFORM="))
            settings.push_back(s);
    }
    settings.push_back("XDG_DATA_HOME=" + data);
    settings.push_back("XDG_RUNTIME_DIR=" + runtime);
    settings.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> env, args;
    for (auto& s : settings) env.push_back(s.data());
    env.push_back(nullptr);
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const std::string outputPath = runtime + "/output";
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ProgramEnd end;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
        return end;
    }
    const auto started = Clock::now();
    bool terminated = false;
    int status = 0;
    int idleTimes = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // Idle at ten looks in a row (100 ms): the program is ended, and that is its status.
        idleTimes = idle && idle(pid) ? idleTimes + 1 : 0;
        if (idleTimes >= 10) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            end.status = IdleStatus;
            return end;
        }
        if (terminateAfter && !terminated && Clock::now() - started > *terminateAfter) {
            ::kill(pid, SIGTERM);
            terminated = true;
        }
        if (Clock::now() - started > patience) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return end;
        }
        std::this_thread::sleep_for(10ms);
    }
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(outputPath);
    end.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return end;
}

} // namespace

// vorlan-scan reads the vendor list at its first hardware address (the peer's)
// and the history's setting before its first record.
TEST(NonRegularFiles, TheCommandLineEndsItsScan) {
    struct Case {
        const char* file;
        const char* target;
    };
    for (const Case c : {Case{"vorlan/ieee/.lastupdate", "198.18.0.2"}, Case{"vorlan/history.conf", "127.0.0.1"}})
        for (Kind kind : {Kind::Fifo, Kind::DevZero}) {
            vorlan::testing::TempFolder temp("nonregular-cli");
            const std::string data = temp.path() + "/data";
            Write(data + "/vorlan/ieee/oui.csv", Header + "MA-L,00D0EF,User Maker,\r\n");
            ASSERT_NO_FATAL_FAILURE(Make(kind, data + "/" + c.file));
            const ProgramEnd end =
                RunProgram({VORLAN_SCAN_PROGRAM, "--worker", VORLAN_WORKER_PATH, "--format", "jsonl", c.target}, data,
                           temp.path(), 20s);
            EXPECT_EQ(end.status, 0) << c.file << " as " << KindName(kind) << " (-1: still running after 20 s)";
            EXPECT_NE(end.output.find(std::string("\"address\":\"") + c.target + "\""), std::string::npos)
                << end.output;
        }
}

// The desktop program reads the address list as it starts: it tells that the
// file cannot be read (a box, which waits for the user) instead of waiting on the
// FIFO or reading /dev/zero for ever. Its window thread is then idle in its event
// loop, which is what this looks for.
TEST(NonRegularFiles, TheWindowStartsAndWaitsForTheUser) {
    for (Kind kind : {Kind::Fifo, Kind::DevZero}) {
        vorlan::testing::TempFolder temp("nonregular-window");
        const std::string data = temp.path() + "/data";
        ASSERT_NO_FATAL_FAILURE(Make(kind, data + "/vorlan/VorlanIPsList.txt"));
        const ProgramEnd end = RunProgram({VORLAN_PROGRAM}, data, temp.path(), 20s, std::nullopt, IdleInEventLoop);
        EXPECT_EQ(end.status, IdleStatus)
            << "VorlanIPsList.txt as " << KindName(kind) << " (-1: not idle in its event loop within 20 s)";
    }
}
