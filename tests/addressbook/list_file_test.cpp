// The list file on disk: location, creation, locked changes from several
// processes, and rewrites killed half-way.
#include "addressbook/list_file.hpp"
#include "platform/data_folder.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace vorlan {
namespace {

using Lines = std::vector<std::string>;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A private data home and home folder; the real ones are never touched.
class ListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = temp_.path();
        ::setenv("HOME", root_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        folder_ = DataFolder().path;
    }

    ListFileError add(const std::string& entry) {
        return ChangeAddressList(folder_, [&](const ListFileLines& file) {
            return std::optional<Lines>(LinesAfterAddMonitor(file, entry));
        });
    }
    ListFileLines read() {
        ListFileError error;
        ListFileLines lines = ReadAddressList(folder_, error);
        EXPECT_FALSE(error) << error.description;
        return lines;
    }

    vorlan::testing::TempFolder temp_{"listfile"};
    std::string root_;
    std::string folder_;
};

TEST_F(ListFileTest, FolderFollowsTheDataHome) {
    EXPECT_EQ(folder_, root_ + "/data/vorlan");
    ::setenv("XDG_DATA_HOME", "relative/path", 1); // not absolute: ignored
    EXPECT_EQ(DataFolder().path, root_ + "/.local/share/vorlan");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DataFolder().path, root_ + "/.local/share/vorlan");
    EXPECT_EQ(AddressListPath("/x/"), "/x/VorlanIPsList.txt");
}

TEST_F(ListFileTest, NoFileMeansEmptyListsAndTheFirstAdditionCreatesIt) {
    ListFileLines none = read();
    EXPECT_TRUE(none.lines.empty());
    EXPECT_FALSE(Exists(folder_)) << "reading must not create the folder";

    ASSERT_FALSE(add("10.0.0.1"));
    struct stat st {};
    ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(Slurp(AddressListPath(folder_)), "10.0.0.1\r\n \r\n");
    EXPECT_FALSE(Exists(AddressListPath(folder_) + ".new"));
}

TEST_F(ListFileTest, LfOnlyFilesAreRead) {
    ASSERT_FALSE(MakeFolder(folder_));
    std::ofstream(AddressListPath(folder_), std::ios::binary) << "b\n=" << RangeText("1.1.1.1", "1.1.1.2") << "\n \n";
    EXPECT_EQ(read().lines, (Lines{"b", "=" + RangeText("1.1.1.1", "1.1.1.2")}));
}

// Whatever stands behind the line that ends the list is never shown, but every
// rewrite carries it through byte for byte; a file the program wrote does not grow.
TEST_F(ListFileTest, RewritesCarryTheLinesBehindTheListThrough) {
    struct Case {
        const char* name;
        std::string before;
        std::string afterAdd; // after adding "new"
        Lines shown;          // the lines read after the change
    };
    const Case cases[] = {
        {"written by the program", "a\r\n \r\n", "new\r\na\r\n \r\n", {"new", "a"}},
        {"blank line in the middle",
         "a\r\n\r\nhidden\r\n=r\r\n \r\n",
         "new\r\na\r\n \r\nhidden\r\n=r\r\n \r\n",
         {"new", "a"}},
        {"first line blank", "\r\n10.0.0.1\r\n=r\r\n", "new\r\n \r\n10.0.0.1\r\n=r\r\n", {"new"}},
        {"line of blanks, LF ends, no last line end", "a\n   \nx \n\ny", "new\r\na\r\n \r\nx \n\ny", {"new", "a"}},
        {"more blank lines behind the end line", "a\r\n \r\n \r\n\r\n", "new\r\na\r\n \r\n \r\n\r\n", {"new", "a"}},
        {"no end line", "a\r\nb", "new\r\na\r\nb\r\n \r\n", {"new", "a", "b"}},
    };
    const std::string path = AddressListPath(folder_);
    ASSERT_FALSE(MakeFolder(folder_));
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.before;
        ASSERT_FALSE(add("new")) << c.name;
        EXPECT_EQ(Slurp(path), c.afterAdd) << c.name;
        EXPECT_EQ(read().lines, c.shown) << c.name;
        // A change that keeps the lines writes the same bytes again.
        ASSERT_FALSE(
            ChangeAddressList(folder_, [](const ListFileLines& file) { return std::optional<Lines>(file.lines); }));
        EXPECT_EQ(Slurp(path), c.afterAdd) << c.name;
    }
}

struct FileState {
    std::string bytes;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    bool operator==(const FileState&) const = default;
};

void PrintTo(const FileState& state, std::ostream* out) {
    *out << "mode " << std::oct << state.mode << std::dec << ", owner " << state.uid << ":" << state.gid << ", \""
         << state.bytes << "\"";
}

FileState StateOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {Slurp(path), st.st_mode & 07777, st.st_uid, st.st_gid};
}

// A list file whose mode bits do not let the program write it is refused like a
// read-only folder, and nothing changes; a writable one keeps its mode and owner.
// The bits decide, not access(): these tests run as root, whom access() lets write
// every file. The rows with another owner or group need root for chown and show
// that the group and other bits are read as for a user without privileges.
TEST_F(ListFileTest, ReadOnlyListFileIsRefusedAndAWritableOneKeepsItsMode) {
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner, otherGroup;
        bool refused;
    };
    const Case cases[] = {
        {"owner read-only", 0444, false, false, true},
        {"owner read-only, group and others may write", 0466, false, false, true},
        {"owner may write, an unusual mode", 0604, false, false, false},
        {"another owner, own group may write", 0460, true, false, false},
        {"another owner, own group may not write though others may", 0646, true, false, true},
        {"another owner and group, others may write", 0446, true, true, false},
        {"another owner and group, others may not write", 0664, true, true, true},
    };
    const uid_t nobody = 65534;
    const std::string path = AddressListPath(folder_);
    ASSERT_FALSE(MakeFolder(folder_));
    for (const auto& c : cases) {
        if ((c.otherOwner || c.otherGroup) && ::geteuid() != 0) continue;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "a\r\n \r\n";
        ASSERT_EQ(::chown(path.c_str(), c.otherOwner ? nobody : ::geteuid(), c.otherGroup ? nobody : ::getegid()), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const FileState before = StateOf(path);
        ListFileError error = add("new");
        const FileState after = StateOf(path);
        if (c.refused) {
            EXPECT_EQ(error.code, EACCES) << c.name;
            EXPECT_EQ(error.description, "Cannot write " + path + ": Permission denied") << c.name;
            EXPECT_EQ(after, before) << c.name;
        } else {
            EXPECT_FALSE(error) << c.name << ": " << error.description;
            EXPECT_EQ(after.bytes, "new\r\na\r\n \r\n") << c.name;
            EXPECT_EQ(after.mode, c.mode) << c.name;
            EXPECT_EQ(after.uid, before.uid) << c.name;
            EXPECT_EQ(after.gid, before.gid) << c.name;
        }
        EXPECT_FALSE(Exists(path + ".new")) << c.name;
    }
}

// A list file that is a symbolic link (here a relative one, to a second link) is
// rewritten at the file the links lead to, and the links stay as they are.
TEST_F(ListFileTest, SymbolicLinkIsRewrittenAtItsTarget) {
    ASSERT_FALSE(MakeFolder(folder_));
    const std::string path = AddressListPath(folder_);
    const std::string kept = root_ + "/kept", middle = kept + "/middle", target = kept + "/list.txt";
    ASSERT_EQ(::mkdir(kept.c_str(), 0700), 0);
    std::ofstream(target, std::ios::binary) << "a\r\n \r\n";
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("../../kept/middle", path.c_str()), 0);
    ASSERT_EQ(::symlink("list.txt", middle.c_str()), 0);
    auto linkText = [](const std::string& link) {
        char buffer[256];
        ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
        return n < 0 ? std::string("<no link>") : std::string(buffer, static_cast<size_t>(n));
    };

    ASSERT_FALSE(add("new"));
    EXPECT_EQ(linkText(path), "../../kept/middle");
    EXPECT_EQ(linkText(middle), "list.txt");
    EXPECT_EQ(StateOf(target).bytes, "new\r\na\r\n \r\n");
    EXPECT_EQ(StateOf(target).mode, 0640u);
    EXPECT_EQ(read().lines, (Lines{"new", "a"}));
    for (const auto& leftover : {path + ".new", middle + ".new", target + ".new"}) EXPECT_FALSE(Exists(leftover));

    // Links to a file that does not exist yet: the first change creates it.
    ASSERT_EQ(::unlink(target.c_str()), 0);
    ASSERT_FALSE(add("first"));
    EXPECT_EQ(linkText(path), "../../kept/middle");
    EXPECT_EQ(StateOf(target).bytes, "first\r\n \r\n");

    // A read-only file behind the links is refused as well.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    EXPECT_EQ(add("refused").code, EACCES);
    EXPECT_EQ(StateOf(target).bytes, "first\r\n \r\n");
}

TEST_F(ListFileTest, UnusableFolderIsReportedAndNothingIsWritten) {
    ASSERT_EQ(::mkdir((root_ + "/data").c_str(), 0700), 0);
    std::ofstream(folder_) << "not a folder";
    ListFileError error;
    ReadAddressList(folder_, error);
    EXPECT_TRUE(error);
    ListFileError change = add("10.0.0.1");
    ASSERT_TRUE(change);
    EXPECT_NE(change.description.find(folder_), std::string::npos) << change.description;
    EXPECT_EQ(Slurp(folder_), "not a folder");
}

// Two processes adding 200 entries each at the same time lose none of them.
TEST_F(ListFileTest, ConcurrentProcessesLoseNoEntry) {
    const std::string range = "=" + RangeText("10.0.0.1", "10.0.0.9");
    ASSERT_FALSE(ChangeAddressList(folder_, [&](const ListFileLines&) {
        return std::optional<Lines>(Lines{range, "first"});
    }));
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
        children[k] = ::fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            for (int i = 0; i < 200; ++i)
                if (add("p" + std::to_string(k) + "-" + std::to_string(i))) ::_exit(1);
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ListFileLines file = read();
    std::set<std::string> entries(file.lines.begin(), file.lines.end());
    EXPECT_EQ(file.lines.size(), 402u);
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 200; ++i) EXPECT_TRUE(entries.count("p" + std::to_string(k) + "-" + std::to_string(i)));
    EXPECT_TRUE(entries.count(range));
    EXPECT_TRUE(entries.count("first"));
}

// With a wait, a lock held by another holder (here a descriptor of its own) is
// only tried: the wait runs between tries, and the change either lands once the
// lock is free or, when the wait gives up, ends with EWOULDBLOCK and leaves the
// file as it was, its change never computed.
TEST_F(ListFileTest, LockHeldElsewhereIsWaitedForBetweenTries) {
    struct Case {
        const char* name;
        bool givesUp; // else the holder lets go at the third wait
    };
    for (const Case c : {Case{"released", false}, Case{"given up", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(ChangeAddressList(folder_, [](const ListFileLines&) { return std::optional<Lines>(Lines{"a"}); }));
        const std::string lockPath = AddressListLockPath(folder_);
        EXPECT_EQ(lockPath, AddressListPath(folder_) + ".lock");
        int holder = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        int waits = 0;
        bool computed = false;
        const ListFileError error = ChangeAddressList(
            folder_,
            [&](const ListFileLines& file) {
                computed = true;
                return std::optional<Lines>(LinesAfterAddMonitor(file, "b"));
            },
            nullptr,
            [&] {
                if (++waits == 3) {
                    if (c.givesUp) return false;
                    ::close(std::exchange(holder, -1));
                }
                return true;
            });
        EXPECT_EQ(waits, 3);
        if (c.givesUp) {
            EXPECT_EQ(error.code, EWOULDBLOCK);
            EXPECT_NE(error.description.find("Cannot lock " + lockPath), std::string::npos) << error.description;
            EXPECT_FALSE(computed);
            EXPECT_EQ(read().lines, Lines{"a"});
        } else {
            EXPECT_FALSE(error) << error.description;
            EXPECT_EQ(read().lines, (Lines{"b", "a"}));
        }
        if (holder >= 0) ::close(holder);
    }
}

// A writer killed at any moment leaves the old or the new file, never an empty,
// partial or missing one; the next change cleans up after it. The rounds go on
// until the kills have left both contents and the last one struck during a
// rewrite (its temporary file is still there), so that each case was met.
TEST_F(ListFileTest, KilledRewriteLeavesOldOrNewFile) {
    Lines a, b;
    for (int i = 0; i < 4000; ++i) {
        a.push_back("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250));
        b.push_back("host-" + std::to_string(i) + ".example");
    }
    const std::string bytesA = FormatListFile(a), bytesB = FormatListFile(b);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_FALSE(ChangeAddressList(folder_, [&](const ListFileLines&) { return std::optional<Lines>(a); }));
    // Kill moments spread over several rewrites, however long one takes here.
    const auto rewrite = std::chrono::steady_clock::now() - started;
    const int latestKillUs =
        std::max(30000, 3 * static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(rewrite).count()));

    std::mt19937 random(12345);
    const std::string path = AddressListPath(folder_);
    int sawA = 0, sawB = 0;
    bool killedDuringRewrite = false;
    for (int round = 0; round < 40 || (round < 400 && !(sawA > 0 && sawB > 0 && killedDuringRewrite)); ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                ChangeAddressList(
                    folder_, [&](const ListFileLines& file) { return std::optional<Lines>(file.lines == a ? b : a); });
        }
        ::usleep(std::uniform_int_distribution<int>(0, latestKillUs)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        std::string bytes = Slurp(path);
        ASSERT_TRUE(bytes == bytesA || bytes == bytesB) << "round " << round << ": " << bytes.size() << " bytes";
        (bytes == bytesA ? sawA : sawB)++;
        killedDuringRewrite = Exists(path + ".new");
    }
    EXPECT_GT(sawA, 0) << "no kill left the first content";
    EXPECT_GT(sawB, 0) << "no kill left the second content";
    ASSERT_TRUE(killedDuringRewrite) << "the last kill did not strike during a rewrite";
    ASSERT_FALSE(add("after"));
    EXPECT_EQ(read().lines.front(), "after");
    EXPECT_FALSE(Exists(path + ".new"));
}

} // namespace
} // namespace vorlan
