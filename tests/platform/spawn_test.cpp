// Starting processes: a child gets the standard streams and no other descriptor of
// its starter, whichever starter it comes from. The test program is its own child:
// started under the name below, it writes the descriptors it holds to a file.
#include "platform/spawn.hpp"
#include "platform/unique_fd.hpp"

#include <gtest/gtest.h>

#include "open_descriptors.hpp"
#include "temp_folder.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr const char* ListerName = "vorlan-descriptor-lister";

// The child's side: the numbers of its open descriptors, blank-separated, into the
// file `out` (the listing's own descriptor left out).
int ListDescriptors(const char* out) {
    const std::optional<std::string> numbers = vorlan::testing::OpenDescriptors();
    if (!numbers) return 1;
    std::ofstream(out) << *numbers;
    return 0;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Spawn, ChildrenInheritOnlyTheStandardStreams) {
    // Descriptors left without close-on-exec, as a library may leave them: a low
    // one and a high one.
    vorlan::UniqueFd low(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(low);
    vorlan::UniqueFd high(::fcntl(low.get(), F_DUPFD, 200));
    ASSERT_TRUE(high);
    const std::string standard = vorlan::testing::OpenStandardStreams();

    vorlan::testing::TempFolder temp("spawn");
    struct Row {
        const char* name;
        vorlan::ProcessStarter start;
    };
    const Row rows[] = {{"StartProgram", vorlan::StartProgram},
                        {"StartProgramInSession", vorlan::StartProgramInSession},
                        {"StartOwnProgram", vorlan::StartOwnProgram}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string out = temp.path() + "/" + row.name;
        vorlan::StartedChild child;
        ASSERT_EQ(row.start({vorlan::OwnProgramFile, {ListerName, out}}, child), 0);
        ASSERT_GT(child.pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid) << std::strerror(errno);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(Slurp(out), standard);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[0]) == ListerName) return ListDescriptors(argv[1]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
