// The vendor list on disk: the user folder's files take the system's place file by
// file, the list's date comes from each folder's .lastupdate or else the files'
// modification times, and the look-up loads the list once, when first asked.
#include "hardware_vendors/vendor_files.hpp"
#include "scoped_environment.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorlan;

namespace {

const std::string Header = "Registry,Assignment,Organization Name,Organization Address\r\n";

void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void SetModified(const std::string& path, int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct Folders {
    vorlan::testing::TempFolder temp{"vendors"};
    VendorFolders folders{temp.path() + "/user", temp.path() + "/system"};
    std::string user(const char* name) const { return folders.user + "/" + name; }
    std::string system(const char* name) const { return folders.system + "/" + name; }
};

} // namespace

TEST(VendorFiles, TheUserFolderWinsFileByFile) {
    Folders f;
    Write(f.system("oui.csv"), Header + "MA-L,002272,System Corp.,\r\nMA-L,00D0EF,System Only,\r\n");
    Write(f.system("mam.csv"), Header + "MA-M,208593B,System Block,\r\n");
    Write(f.system("oui36.csv"), Header + "MA-S,70B3D5F2F,System Sub,\r\n");
    Write(f.user("oui.csv"), Header + "MA-L,002272,User Corp.,\r\n");
    Write(f.user("iab.csv"), Header + "IAB,0050C27D5,User Block,\r\n");
    Write(f.user("notes.csv"), Header + "MA-L,ACDE48,Not A Registry File,\r\n");

    std::vector<std::string> paths;
    for (const VendorSource& s : VendorSources(f.folders)) paths.push_back(s.path);
    EXPECT_EQ(paths, (std::vector<std::string>{f.system("oui36.csv"), f.user("iab.csv"), f.system("mam.csv"),
                                               f.user("oui.csv")}));

    // No folder has a .lastupdate: the files' modification times give the date.
    for (const std::string& path : paths) SetModified(path, 0);
    const VendorList list = LoadVendorList(f.folders);
    const struct {
        const char* address;
        const char* label;
    } cases[] = {
        {"00-22-72-00-00-01", "User Corp."}, // the user's oui.csv replaces the system's whole
        {"00-D0-EF-00-00-01", "Not in the vendor list of 1970-01-01"},
        {"00-50-C2-7D-50-01", "User Block"},   // a file the system lacks
        {"20-85-93-B0-00-01", "System Block"}, // files the user lacks
        {"70-B3-D5-F2-F0-01", "System Sub"},
        {"AC-DE-48-00-00-01", "Not in the vendor list of 1970-01-01"},
    };
    for (const auto& c : cases) EXPECT_EQ(VendorLabel(list, c.address), c.label) << c.address;
}

TEST(VendorFiles, TheListsDate) {
    Folders f;
    EXPECT_EQ(VendorListDate(f.folders), "");
    EXPECT_EQ(VendorLabel(LoadVendorList(f.folders), "00-22-72-00-00-01"), "No vendor list installed");

    Write(f.system("oui.csv"), Header + "MA-L,002272,System Corp.,\r\n");
    Write(f.system(".lastupdate"), "1661630937\n"); // 2022-08-27
    SetModified(f.system("oui.csv"), 1700000000);   // 2023-11-14: .lastupdate goes first
    EXPECT_EQ(VendorListDate(f.folders), "2022-08-27");
    EXPECT_EQ(VendorLabel(LoadVendorList(f.folders), "00-11-22-00-00-01"), "Not in the vendor list of 2022-08-27");

    // A newer file of the user's, without a .lastupdate: its modification time.
    Write(f.user("mam.csv"), Header);
    SetModified(f.user("mam.csv"), 1735689600); // 2025-01-01
    EXPECT_EQ(VendorListDate(f.folders), "2025-01-01");
    // The user folder's .lastupdate dates the user's files; the newest date counts.
    Write(f.user(".lastupdate"), "1600000000\n"); // 2020-09-13
    EXPECT_EQ(VendorListDate(f.folders), "2022-08-27");
    // A .lastupdate that holds no number is not taken.
    Write(f.system(".lastupdate"), "yesterday\n");
    EXPECT_EQ(VendorListDate(f.folders), "2023-11-14");
}

// A user file that cannot be read leaves its place to the system's copy, and the
// list's date is the system's: the date shown is that of the lists used.
TEST(VendorFiles, AnUnreadableUserFileFallsBackToTheSystems) {
    const struct {
        const char* name;
        bool (*spoil)(const std::string& path); // false: the row cannot be made here
    } rows[] = {
        {"larger than 64 MiB", [](const std::string& path) { return ::truncate(path.c_str(), 65 << 20) == 0; }},
        {"without read permission",
         [](const std::string& path) { return ::chmod(path.c_str(), 0) == 0; }}, // run as another user if root
    };
    for (const auto& row : rows) {
        Folders f;
        Write(f.system("oui.csv"), Header + "MA-L,00D0EF,System Maker,\r\n");
        SetModified(f.system("oui.csv"), 1600000000); // 2020-09-13
        Write(f.user("oui.csv"), Header + "MA-L,002272,User Maker,\r\n");
        SetModified(f.user("oui.csv"), 1700000000); // 2023-11-14
        ASSERT_TRUE(row.spoil(f.user("oui.csv"))) << row.name;
        auto check = [&] {
            std::vector<std::string> paths;
            for (const VendorSource& s : VendorSources(f.folders)) paths.push_back(s.path);
            EXPECT_EQ(paths, std::vector<std::string>{f.system("oui.csv")}) << row.name;
            EXPECT_EQ(VendorListDate(f.folders), "2020-09-13") << row.name;
            const VendorList list = LoadVendorList(f.folders);
            EXPECT_EQ(VendorLabel(list, "00-D0-EF-00-00-01"), "System Maker") << row.name;
            EXPECT_EQ(VendorLabel(list, "00-22-72-00-00-01"), "Not in the vendor list of 2020-09-13") << row.name;
        };
        if (::geteuid() != 0 || std::string(row.name) != "without read permission") {
            check();
            continue;
        }
        // Root reads every file: the check runs as another user, who may walk the folders.
        for (const std::string& folder : {f.temp.path(), f.folders.user, f.folders.system})
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            check();
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << row.name << ": status " << status;
    }
}

// Read in pieces, a list keeps no more than its bound, and a stray quote costs
// one row.
TEST(VendorFiles, ALargeFileWithAStrayQuote) {
    Folders f;
    std::string text = Header + "MA-L,000000,\"Stray Quote Corp,Somewhere\r\n";
    char row[64];
    for (size_t i = 1; i <= MaxVendorAssignments + 1000; ++i) {
        std::snprintf(row, sizeof row, "MA-L,%06zX,Maker %zu,\r\n", i, i);
        text += row;
    }
    Write(f.system("oui.csv"), text);
    const VendorList list = LoadVendorList(f.folders);
    EXPECT_EQ(list.size(), MaxVendorAssignments);
    EXPECT_EQ(VendorLabel(list, "00-00-01-00-00-00"), "Maker 1");
    EXPECT_EQ(VendorLabel(list, "00-00-00-00-00-00").rfind("Not in the vendor list of ", 0), 0u);
}

TEST(VendorFiles, TheDefaultFolders) {
    vorlan::testing::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", "/data/home");
    environment.set("HOME", "/home/someone");
    EXPECT_EQ(DefaultVendorFolders().user, "/data/home/vorlan/ieee");
    EXPECT_EQ(DefaultVendorFolders().system, "/var/lib/ieee-data");
    environment.set("XDG_DATA_HOME", "");
    EXPECT_EQ(DefaultVendorFolders().user, "/home/someone/.local/share/vorlan/ieee");
}

TEST(VendorLookup, LoadsOnceWhenFirstAsked) {
    int loads = 0;
    VendorLookup lookup([&loads] {
        ++loads;
        VendorList list;
        list.add(ParseIeeeCsv(Header + "MA-L,002272,Loaded Corp.,\r\n"));
        list.setDate("2022-08-27");
        return list;
    });
    EXPECT_FALSE(lookup.loaded());
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(lookup.labelOf("00-22-72-00-00-01"), "Loaded Corp.");
    EXPECT_EQ(lookup.labelOf("00-11-22-00-00-01"), "Not in the vendor list of 2022-08-27");
    EXPECT_TRUE(lookup.loaded());
    EXPECT_EQ(loads, 1);
}
