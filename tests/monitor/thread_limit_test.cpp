// The desktop program under a low limit on the user's processes and threads
// (RLIMIT_NPROC, as `prlimit --nproc=N` sets it): it either works (its window
// thread reads the quit request that SIGTERM leaves, and it exits normally) or
// ends at once with a line that names the limit; it never waits for good on a
// thread that could not start. The limit binds only a user without privileges,
// so the program runs as a user of its own (uid TestUser), which needs real root;
// skipped otherwise. Runs inside the test network, on the offscreen platform.
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A user no other test runs as: the limit counts every process of the user.
constexpr uid_t TestUser = 23456;
constexpr auto Deadline = 30s; // generous: the program starts in well under a second

bool RealRoot() {
    std::ifstream map("/proc/self/uid_map");
    uid_t inside = 1, outside = 1;
    unsigned long count = 0;
    return ::geteuid() == 0 && (map >> inside >> outside >> count) && inside == 0 && outside == 0 &&
           count == 4294967295UL;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool HasSocket(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_socket(ec)) return true;
    return false;
}

struct LimitCase {
    const char* name;
    rlim_t limit;
    bool works; // else it ends with the line that names the limit
};
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class ThreadLimit : public ::testing::TestWithParam<LimitCase> {
protected:
    void TearDown() override {
        if (pid_ > 0) { // the program did not end: do not leave it behind
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Starts the program as TestUser under the limit, standard error to a file.
    void start(rlim_t limit) {
        home_ = temp_.path();
        ASSERT_EQ(::chown(home_.c_str(), TestUser, TestUser), 0);
        const std::string program = VORLAN_PROGRAM, errors = home_ + "/stderr";
        std::vector<std::string> settings{"HOME=" + home_, "XDG_RUNTIME_DIR=" + home_,
                                          "XDG_DATA_HOME=" + home_ + "/data", "QT_QPA_PLATFORM=offscreen",
                                          "PATH=/usr/bin:/bin"};
        std::vector<char*> env;
        for (auto& s : settings) env.push_back(s.data());
        env.push_back(nullptr);
        std::string address = "127.0.0.1"; // a ping run as well
        char* argv[] = {const_cast<char*>(program.c_str()), address.data(), nullptr};
        pid_ = ::fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const rlimit processes{limit, limit};
            if (fd < 0 || ::dup2(fd, 2) < 0 || ::setgroups(0, nullptr) != 0 || ::setgid(TestUser) != 0 ||
                ::setuid(TestUser) != 0 || ::setrlimit(RLIMIT_NPROC, &processes) != 0)
                ::_exit(125);
            ::execve(program.c_str(), argv, env.data());
            ::_exit(127);
        }
        errorsPath_ = errors;
    }

    // Polls until the program ended or `other` holds, at most the deadline;
    // true when one of them came.
    template <typename Other>
    bool waitForEndOr(Other other) {
        const auto end = std::chrono::steady_clock::now() + Deadline;
        while (!ended() && !other()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    bool ended() {
        if (pid_ <= 0) return true;
        if (::waitpid(pid_, &status_, WNOHANG) != pid_) return false;
        pid_ = -1;
        return true;
    }
    std::string outcome() const {
        return WIFSIGNALED(status_) ? "ended by signal " + std::to_string(WTERMSIG(status_))
                                    : "exit status " + std::to_string(WEXITSTATUS(status_));
    }

    vorlan::testing::TempFolder temp_{"thread-limit"};
    std::string home_, errorsPath_;
    pid_t pid_ = -1;
    int status_ = 0;
};

} // namespace

TEST_P(ThreadLimit, WorksOrEndsWithTheReason) {
    if (!RealRoot()) GTEST_SKIP() << "needs real root to run the program as another user under a process limit";
    const LimitCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(c.limit));
    if (c.works) {
        // Its endpoint shows the window is up; SIGTERM's request is read by the
        // window thread, which then quits as Exit does.
        ASSERT_TRUE(waitForEndOr([&] { return HasSocket(home_ + "/vorlan"); })) << "no endpoint appeared";
        ASSERT_GT(pid_, 0) << "the program ended by itself, " << outcome() << ": " << FileText(errorsPath_);
        ASSERT_EQ(::kill(pid_, SIGTERM), 0);
        ASSERT_TRUE(waitForEndOr([] { return false; })) << "the window did not read the quit request";
        EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0) << outcome();
    } else {
        ASSERT_TRUE(waitForEndOr([] { return false; })) << "the program neither ended nor worked";
        EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 1) << outcome();
        const std::string errors = FileText(errorsPath_);
        EXPECT_NE(errors.find("vorlan: cannot start the threads it needs (Resource temporarily unavailable); "
                              "the limit on this user's processes and threads (ulimit -u) is " +
                              std::to_string(c.limit) + ": end some of them or raise the limit\n"),
                  std::string::npos)
            << errors;
    }
}

// The program needs its window thread, one pool thread and room for the three
// that a desktop platform starts: five.
INSTANTIATE_TEST_SUITE_P(Limits, ThreadLimit,
                         ::testing::Values(LimitCase{"no_thread_beside_the_window", 1, false},
                                           LimitCase{"no_room_for_the_platform", 4, false},
                                           LimitCase{"just_enough", 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });
