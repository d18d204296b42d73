// The user's service list on disk: written with the defaults when missing, a bad
// line told with the file's name, a file that cannot be read never fatal.
#include "services/service_list_file.hpp"

#include "scoped_environment.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace vorlan;
using vorlan::testing::ScopedEnvironment;
using vorlan::testing::TempFolder;

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ServiceListFile, MissingFileIsWrittenWithTheDefaults) {
    TempFolder home("services-home");
    ScopedEnvironment env;
    env.set("XDG_CONFIG_HOME", home.path() + "/config");
    const ServiceListFile file = LoadServiceList();
    EXPECT_EQ(file.path, home.path() + "/config/vorlan/services.conf");
    EXPECT_TRUE(file.problems.empty());
    EXPECT_EQ(file.ports, DefaultServicePorts());
    EXPECT_EQ(Read(file.path), DefaultServiceListText());
    struct stat folder {};
    ASSERT_EQ(::stat((home.path() + "/config/vorlan").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // Without XDG_CONFIG_HOME (or a relative one): HOME's .config.
    env.set("XDG_CONFIG_HOME", "relative");
    env.set("HOME", home.path());
    EXPECT_EQ(LoadServiceList().path, home.path() + "/.config/vorlan/services.conf");
}

TEST(ServiceListFile, UsersLinesAndTheirProblems) {
    TempFolder home("services-home");
    ScopedEnvironment env;
    env.set("XDG_CONFIG_HOME", home.path());
    std::filesystem::create_directory(home.path() + "/vorlan");
    std::ofstream(home.path() + "/vorlan/services.conf") << "# mine\n22 ssh ssh\nbad line\n8080 web http\n";
    const ServiceListFile file = LoadServiceList();
    const std::vector<ServicePort> expected = {{22, "ssh", ProbeKind::Ssh}, {8080, "web", ProbeKind::Http}};
    EXPECT_EQ(file.ports, expected);
    EXPECT_EQ(file.problems, std::vector<std::string>{file.path + ", line 3: 'bad' is not a port (1 to 65535)"});
}

// A folder that other users may write could hold their list: it is not read, and
// nothing is written there.
TEST(ServiceListFile, FolderOthersMayWriteGivesTheDefaults) {
    TempFolder home("services-home");
    ScopedEnvironment env;
    env.set("XDG_CONFIG_HOME", home.path());
    std::filesystem::create_directory(home.path() + "/vorlan");
    ::chmod((home.path() + "/vorlan").c_str(), 0777);
    std::ofstream(home.path() + "/vorlan/services.conf") << "4444 theirs http\n";
    const ServiceListFile file = LoadServiceList();
    EXPECT_EQ(file.ports, DefaultServicePorts());
    ASSERT_EQ(file.problems.size(), 1u);
    EXPECT_TRUE(file.problems[0].starts_with("cannot use " + file.path + ": ")) << file.problems[0];
    EXPECT_TRUE(file.problems[0].ends_with("; the default ports are used")) << file.problems[0];
}

// A list that cannot be read, or no folder at all: the defaults, and why.
TEST(ServiceListFile, UnreadableListGivesTheDefaults) {
    TempFolder home("services-home");
    ScopedEnvironment env;
    env.set("XDG_CONFIG_HOME", home.path());
    std::filesystem::create_directories(home.path() + "/vorlan/services.conf");
    ServiceListFile file = LoadServiceList();
    EXPECT_EQ(file.ports, DefaultServicePorts());
    EXPECT_EQ(file.problems, std::vector<std::string>{"cannot read " + file.path +
                                                      ": it is not a regular file; the default ports are used"});

    env.unset("XDG_CONFIG_HOME");
    env.unset("HOME");
    file = LoadServiceList();
    EXPECT_EQ(file.path, "");
    EXPECT_EQ(file.ports, DefaultServicePorts());
    EXPECT_EQ(file.problems.size(), 1u);
}
