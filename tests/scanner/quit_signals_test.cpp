// The desktop program ended by a signal that asks it to quit (a desktop logging
// out sends SIGTERM, a terminal SIGINT or SIGHUP) quits as its Exit command does:
// it exits normally and leaves no endpoint behind. Runs the real program inside
// the test network, on the offscreen platform.
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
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

// The signal set named `field` ("SigIgn", "SigCgt") in /proc/PID/status.
uint64_t SignalMask(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    return 0;
}

uint64_t Bit(int signal) { return uint64_t(1) << (signal - 1); }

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

// One run of the real program with a private runtime and data folder.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = temp_.path();
        folder_ = runtime_ + "/vorlan";
    }
    void TearDown() override {
        if (pid_ > 0) { // the program did not end: do not leave it behind
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Starts the program on the offscreen platform and waits for its endpoint.
    // `ignored` signals are ignored from the start, as nohup leaves SIGHUP.
    void startAndWaitForEndpoint(const std::string& argument, std::initializer_list<int> ignored = {}) {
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
        // An ignored signal stays ignored across exec; this process's own
        // dispositions are put back at once.
        std::vector<std::pair<int, sighandler_t>> saved;
        for (int signal : ignored) saved.push_back({signal, ::signal(signal, SIG_IGN)});
        const int rc = ::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, env.data());
        for (auto [signal, handler] : saved) ::signal(signal, handler);
        ASSERT_EQ(rc, 0) << "cannot start " << program;
        ASSERT_TRUE(WaitFor([&] { return !Sockets(folder_).empty() || ended(); })) << "no endpoint appeared";
        ASSERT_GT(pid_, 0) << "the program ended by itself, status " << status_;
        ASSERT_EQ(Sockets(folder_).size(), 1u);
    }

    // Whether the program has ended; fills status_.
    bool ended() {
        if (::waitpid(pid_, &status_, WNOHANG) != pid_) return false;
        pid_ = -1;
        return true;
    }

    // The program ends with exit status 0 and no endpoint left behind.
    void expectCleanExit() {
        ASSERT_TRUE(WaitFor([&] { return ended(); })) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0)
            << (WIFSIGNALED(status_) ? "ended by signal " + std::to_string(WTERMSIG(status_))
                                     : "exit status " + std::to_string(WEXITSTATUS(status_)));
        EXPECT_EQ(Sockets(folder_), std::vector<std::string>{}) << "the endpoint was left behind";
    }

    vorlan::testing::TempFolder temp_{"signal-test"};
    std::string runtime_;
    std::string folder_;
    pid_t pid_ = -1;
    int status_ = 0;
};

struct SignalCase {
    const char* name;
    int signal;
    const char* argument; // the program's argument text; an address starts a ping run
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class QuitSignal : public ProgramRun, public ::testing::WithParamInterface<SignalCase> {};

} // namespace

TEST_P(QuitSignal, ExitsNormallyAndRemovesItsEndpoint) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForEndpoint(GetParam().argument));
    if (*GetParam().argument) {
        // A run puts its target into the address list once it has started.
        const std::string list = runtime_ + "/data/vorlan/VorlanIPsList.txt";
        ASSERT_TRUE(WaitFor([&] { return Contains(list, GetParam().argument) || ended(); })) << "no run started";
        ASSERT_GT(pid_, 0) << "the program ended by itself, status " << status_;
    }
    ASSERT_EQ(::kill(pid_, GetParam().signal), 0);
    expectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal,
                         ::testing::Values(SignalCase{"TERM", SIGTERM, ""}, SignalCase{"INT", SIGINT, ""},
                                           SignalCase{"HUP", SIGHUP, ""},
                                           SignalCase{"TERM_during_a_ping_run", SIGTERM, "127.0.0.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Signals that the starter ignored (nohup, a shell's background job) stay
// ignored; the others still quit cleanly.
TEST_F(ProgramRun, SignalsIgnoredByTheStarterStayIgnored) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForEndpoint("", {SIGHUP, SIGINT}));
    // The handlers are in place before the endpoint is made.
    EXPECT_EQ(SignalMask(pid_, "SigIgn") & (Bit(SIGHUP) | Bit(SIGINT)), Bit(SIGHUP) | Bit(SIGINT));
    EXPECT_EQ(SignalMask(pid_, "SigCgt") & Bit(SIGTERM), Bit(SIGTERM));
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    expectCleanExit();
}
