// The folder chain rule on the cases its callers' tests leave out: the folder
// itself sticky and open to all (refused where only the folders above may be
// sticky, taken where all of them may), a link or a missing folder in the chain,
// and a relative path.
#include "platform/folder_trust.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorlan;

namespace {

constexpr uid_t OtherUid = 12345;

} // namespace

TEST(FolderTrust, ChainRuleCases) {
    struct stat tmp {};
    ASSERT_EQ(::lstat("/tmp", &tmp), 0);
    if (tmp.st_uid != 0) GTEST_SKIP() << "/tmp is not root's here (a user namespace)";
    vorlan::testing::TempFolder temp("folder-trust");
    const std::string folder = temp.path() + "/f";
    struct Row {
        const char* name;
        std::function<bool()> make; // false: cannot be made here
        int aboveOnly;              // the code with StickyFolders::AboveOnly
        int allOfThem;              // the code with StickyFolders::AllOfThem
    };
    const Row rows[] = {
        {"a private folder", [&] { return ::mkdir(folder.c_str(), 0755) == 0; }, 0, 0},
        {"the folder itself sticky and open to all",
         [&] { return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), 01777) == 0; }, EPERM, 0},
        {"the folder itself open to all",
         [&] { return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), 0777) == 0; }, EPERM, EPERM},
        {"the folder sticky and writable by its group",
         [&] { return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), 01770) == 0; }, EPERM, 0},
        {"a link to a private folder",
         [&] {
             return ::mkdir((temp.path() + "/g").c_str(), 0700) == 0 &&
                    ::symlink((temp.path() + "/g").c_str(), folder.c_str()) == 0;
         },
         ENOTDIR, ENOTDIR},
        {"no folder", [] { return true; }, ENOENT, ENOENT},
        {"a folder of another user",
         [&] {
             return ::geteuid() == 0 && ::mkdir(folder.c_str(), 0700) == 0 &&
                    ::chown(folder.c_str(), OtherUid, OtherUid) == 0;
         },
         EPERM, EPERM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::unlink(folder.c_str());
        ::rmdir(folder.c_str());
        ::rmdir((temp.path() + "/g").c_str());
        if (!row.make()) {
            std::cout << "skipped: " << row.name << " (needs root)\n";
            continue;
        }
        const FolderDistrust aboveOnly =
            FolderChainDistrust(folder, FolderOwners::RootOrSelf, StickyFolders::AboveOnly);
        const FolderDistrust allOfThem =
            FolderChainDistrust(folder, FolderOwners::RootOrSelf, StickyFolders::AllOfThem);
        EXPECT_EQ(aboveOnly.code, row.aboveOnly) << aboveOnly.cause;
        EXPECT_EQ(allOfThem.code, row.allOfThem) << allOfThem.cause;
        EXPECT_EQ(aboveOnly.cause.empty(), row.aboveOnly == 0);
    }
    EXPECT_EQ(FolderChainDistrust("relative/f", FolderOwners::RootOrSelf, StickyFolders::AboveOnly).code, EINVAL);
    EXPECT_FALSE(FolderChainDistrust("/", FolderOwners::Root, StickyFolders::AboveOnly));
}

// Write by the folder's group is the user's only when that group is the user's own
// private group: as a user whose primary group is the shared "users", a folder of
// that group with write for it is refused; root's own group (named "root", no
// members) is private.
TEST(FolderTrust, GroupWriteCountsOnlyForAPrivateGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr gid_t SharedGroup = 100; // Debian's "users"
    vorlan::testing::TempFolder temp("folder-trust-group");
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const std::string folder = temp.path() + "/data";
    ASSERT_EQ(::mkdir(folder.c_str(), 0770), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
    EXPECT_EQ(UserFolderDistrust(folder).code, 0) << "root's private group";

    ASSERT_EQ(::chown(folder.c_str(), OtherUid, SharedGroup), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(SharedGroup, SharedGroup, SharedGroup) != 0 || ::setresuid(OtherUid, OtherUid, OtherUid) != 0)
            ::_exit(2);
        const FolderDistrust distrust = UserFolderDistrust(folder);
        ::_exit(distrust.cause == "the folder " + folder + " is writable by other users" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
