// The desktop program ended by a signal that asks it to quit (a desktop logging
// out sends SIGTERM, a terminal SIGINT or SIGHUP) quits as its Exit command does:
// it exits normally and leaves no endpoint behind. Runs the real program inside
// the test network, on the offscreen platform.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto Deadline = 30s; // generous: each wait takes well under a second

// The socket files in a folder.
std::vector<std::string> Sockets(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_socket(ec)) found.push_back(entry.path().filename().string());
    return found;
}

bool Contains(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(text) != std::string::npos;
}

// Polls `done` until it holds or the deadline passes.
template <typename Done>
bool WaitFor(Done done) {
    const auto end = Clock::now() + Deadline;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct SignalCase {
    const char* name;
    int signal;
    const char* argument; // the program's argument text; an address starts a ping run
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class QuitSignal : public ::testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override {
        char templ[] = "/tmp/vorlan-signal-test.XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        runtime_ = templ;
    }
    void TearDown() override {
        if (pid_ > 0) { // the program did not end: do not leave it behind
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(runtime_);
    }

    // Starts the program with a private runtime folder; false when it cannot start.
    bool Start(const std::string& argument) {
        std::vector<std::string> settings;
        for (char** e = environ; *e; ++e) {
            std::string s = *e;
            if (s.rfind("XDG_RUNTIME_DIR=", 0) != 0 && s.rfind("XDG_DATA_HOME=", 0) != 0 &&
                s.rfind("QT_QPA_PLATFORM=", 0) != 0)
                settings.push_back(s);
        }
        settings.push_back("XDG_RUNTIME_DIR=" + runtime_);
        settings.push_back("XDG_DATA_HOME=" + runtime_ + "/data");
        settings.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> env;
        for (auto& s : settings) env.push_back(s.data());
        env.push_back(nullptr);
        std::string program = VORLAN_PROGRAM;
        std::string text = argument;
        char* argv[] = {program.data(), text.empty() ? nullptr : text.data(), nullptr};
        return ::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, env.data()) == 0;
    }

    // Whether the program has ended; fills status_.
    bool Ended() {
        if (::waitpid(pid_, &status_, WNOHANG) != pid_) return false;
        pid_ = -1;
        return true;
    }

    std::string runtime_;
    pid_t pid_ = -1;
    int status_ = 0;
};

} // namespace

TEST_P(QuitSignal, ExitsNormallyAndRemovesItsEndpoint) {
    ASSERT_TRUE(Start(GetParam().argument));
    const std::string folder = runtime_ + "/vorlan";
    ASSERT_TRUE(WaitFor([&] { return !Sockets(folder).empty() || Ended(); })) << "no endpoint appeared";
    ASSERT_GT(pid_, 0) << "the program ended by itself, status " << status_;
    ASSERT_EQ(Sockets(folder).size(), 1u);
    if (*GetParam().argument) {
        // A run puts its target into the address list once it has started.
        const std::string list = runtime_ + "/data/vorlan/VorlanIPsList.txt";
        ASSERT_TRUE(WaitFor([&] { return Contains(list, GetParam().argument) || Ended(); })) << "no run started";
        ASSERT_GT(pid_, 0) << "the program ended by itself, status " << status_;
    }

    ASSERT_EQ(::kill(pid_, GetParam().signal), 0);
    ASSERT_TRUE(WaitFor([&] { return Ended(); })) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0)
        << (WIFSIGNALED(status_) ? "ended by signal " + std::to_string(WTERMSIG(status_))
                                 : "exit status " + std::to_string(WEXITSTATUS(status_)));
    EXPECT_EQ(Sockets(folder), std::vector<std::string>{}) << "the endpoint was left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal,
                         ::testing::Values(SignalCase{"TERM", SIGTERM, ""}, SignalCase{"INT", SIGINT, ""},
                                           SignalCase{"HUP", SIGHUP, ""},
                                           SignalCase{"TERM_during_a_ping_run", SIGTERM, "127.0.0.1"}),
                         [](const auto& info) { return std::string(info.param.name); });
