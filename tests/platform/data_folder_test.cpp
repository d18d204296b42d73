// The one data folder of the address book, the scan history and the vendor files:
// XDG_DATA_HOME when absolute, else HOME's, else none, which every user of it
// takes as "keep nothing" without writing anywhere; and a folder that another
// user owns or may write is refused.
#include "addressbook/list_file.hpp"
#include "hardware_vendors/vendor_files.hpp"
#include "history/history_store.hpp"
#include "platform/data_folder.hpp"
#include "scoped_environment.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorlan;

namespace {

constexpr uid_t OtherUid = 12345;

const ListChange AddOne = [](const ListFileLines&) { return std::vector<std::string>{"127.0.0.1"}; };

} // namespace

TEST(DataFolder, EveryUserOfItFindsTheSameFolder) {
    const struct {
        std::optional<std::string> data, home;
        std::string folder; // empty: none
    } rows[] = {
        {"/x/data", "/home/u", "/x/data/vorlan"},
        {"/x/data//", "/home/u", "/x/data/vorlan"},
        {"relative/data", "/home/u", "/home/u/.local/share/vorlan"}, // a relative path is ignored
        {"", "/home/u", "/home/u/.local/share/vorlan"},
        {std::nullopt, "/home/u/", "/home/u/.local/share/vorlan"},
        {"/x/data", std::nullopt, "/x/data/vorlan"},
        {std::nullopt, std::nullopt, ""},
        {"relative/data", std::nullopt, ""},
        {std::nullopt, "relative/home", ""},
        {std::nullopt, "", ""},
    };
    for (const auto& row : rows) {
        vorlan::testing::ScopedEnvironment env;
        row.data ? env.set("XDG_DATA_HOME", *row.data) : env.unset("XDG_DATA_HOME");
        row.home ? env.set("HOME", *row.home) : env.unset("HOME");
        const std::string shown = row.data.value_or("(unset)") + " " + row.home.value_or("(unset)");
        const DataFolderPlace place = DataFolder();
        EXPECT_EQ(place.path, row.folder) << shown;
        EXPECT_EQ(place.problem.empty(), !row.folder.empty()) << shown;
        EXPECT_EQ(HistoryFolder(), row.folder) << shown;
        EXPECT_EQ(HistoryPath(), row.folder.empty() ? "" : row.folder + "/history.sqlite") << shown;
        EXPECT_EQ(DefaultVendorFolders().user, row.folder.empty() ? "" : row.folder + "/ieee") << shown;
    }
}

// Without a data folder nothing is kept, each refusal gives the one problem, and
// nothing is made at /.local.
TEST(DataFolder, NoFolderKeepsNothingAndWritesNothing) {
    vorlan::testing::ScopedEnvironment env;
    env.unset("XDG_DATA_HOME");
    env.unset("HOME");
    const bool before = std::filesystem::exists("/.local/share/vorlan");
    const std::string problem = DataFolder().problem;
    EXPECT_EQ(problem, "Vorlan has no folder for its data: HOME is not set and XDG_DATA_HOME is not an absolute "
                       "path, so the address list, the scan history and your own vendor lists are not kept.");

    EXPECT_FALSE(ReadKeepHistory(HistoryFolder()));
    EXPECT_FALSE(WriteKeepHistory(HistoryFolder(), true));
    HistoryStore store;
    std::string error;
    EXPECT_FALSE(store.open(HistoryPath(), error));
    EXPECT_EQ(error, problem);
    ListFileError read;
    EXPECT_TRUE(ReadAddressList(DataFolder().path, read).lines.empty());
    EXPECT_FALSE(read);
    const ListFileError changed = ChangeAddressList(DataFolder().path, AddOne);
    EXPECT_TRUE(changed);
    EXPECT_EQ(changed.description, problem);
    EXPECT_TRUE(before || !std::filesystem::exists("/.local/share/vorlan"));
}

// A data folder that another user owns, or that others may write, holds no
// address list, history or vendor files of this user's.
TEST(DataFolder, AFolderOthersCanChangeIsRefused) {
    vorlan::testing::TempFolder temp("data-folder");
    const std::string folder = temp.path() + "/vorlan";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/VorlanIPsList.txt") << "198.51.100.7\r\n";
    vorlan::testing::ScopedEnvironment env;
    env.set("XDG_DATA_HOME", temp.path());

    const struct {
        const char* name;
        bool (*make)(const std::string&);
        const char* cause;
    } rows[] = {
        {"another user's",
         [](const std::string& path) { return ::geteuid() == 0 && ::chown(path.c_str(), OtherUid, OtherUid) == 0; },
         "belongs to another user"},
        {"writable by another group",
         [](const std::string& path) {
             return ::chown(path.c_str(), ::geteuid(), OtherUid) == 0 && ::chmod(path.c_str(), 0770) == 0;
         },
         "is writable by other users"},
        {"world-writable", [](const std::string& path) { return ::chmod(path.c_str(), 0707) == 0; },
         "is writable by other users"},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        if (!row.make(folder)) {
            std::cout << "skipped: " << row.name << " (needs root to give the folder away)\n";
            continue;
        }
        const std::string cause = std::string("the folder ") + folder + " " + row.cause;
        ListFileError read;
        EXPECT_TRUE(ReadAddressList(folder, read).lines.empty()) << row.name;
        EXPECT_EQ(read.description, "Cannot use the address list in " + folder + ": " + cause) << row.name;
        EXPECT_EQ(ChangeAddressList(folder, AddOne).description, read.description) << row.name;
        HistoryStore store;
        std::string error;
        EXPECT_FALSE(store.open(HistoryPath(), error)) << row.name;
        EXPECT_EQ(error, cause) << row.name;
        EXPECT_FALSE(std::filesystem::exists(HistoryPath())) << row.name;
        EXPECT_EQ(DefaultVendorFolders().user, "") << row.name;
    }
    // The user's own private folder is used, also writable by the user's own
    // primary group (a umask of 002).
    ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), ::getegid()), 0);
    for (mode_t mode : {0700, 0770, 0775}) {
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        ListFileError read;
        EXPECT_EQ(ReadAddressList(folder, read).lines, std::vector<std::string>{"198.51.100.7"}) << mode;
        EXPECT_FALSE(read) << read.description;
        EXPECT_EQ(DefaultVendorFolders().user, folder + "/ieee") << mode;
    }
}
