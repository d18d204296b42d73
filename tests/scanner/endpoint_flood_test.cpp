// The monitor window on a real X server, with a low descriptor limit, flooded
// with connections to its endpoint that never send anything: the window must go
// on (its ping run keeps ticking), close the idle connections and answer real
// messages sent during and after the flood. Runs under tests/scanner/run-under-xvfb
// inside the test network.
#include "app/program_shell.hpp"
#include "monitor/ui/form_main.hpp"
#include "platform/result_endpoint.hpp"
#include "scanner/ui/form_ip_scan.hpp"

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace vorlan;

// Under LeakSanitizer (VORLAN_SANITIZE): libdbus, which the xcb platform loads,
// keeps one buffer until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// Generous: each step that waits takes a fraction of a second when all is well.
constexpr int DeadlineMs = 30000;

// Ends the whole test when the window thread stops coming back: a frozen window
// would otherwise hang the run instead of failing it.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "FAIL: the window thread has not come back for %lld s\n",
                               static_cast<long long>(limit.count()));
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// A forked child starts with the window's low limit and a copy of every
// descriptor of the window's process, its endpoint included: keeping those would
// hold the endpoint open after the window closed it. This closes all of them but
// `keepA` and `keepB` (-1: none), raises the limit and ends the child with its parent.
void DetachChild(int keepA = -1, int keepB = -1) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int low = std::min(keepA, keepB), high = std::max(keepA, keepB);
    unsigned from = 3;
    for (int keep : {low, high}) {
        if (keep < 0) continue;
        if (unsigned(keep) > from) ::close_range(from, unsigned(keep) - 1, 0);
        from = unsigned(keep) + 1;
    }
    ::close_range(from, ~0U, 0);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// A process of the same user that opens `count` connections to the endpoint and
// never sends anything. It reports on a pipe: one byte once every connection is
// made, one more once the receiver has closed all of them; it closes what is left
// and ends when its control pipe closes. Only system calls run in the child.
class Flooder {
public:
    Flooder(const std::string& path, int count) : fds_(size_t(count), -1), polls_(size_t(count) + 1) {
        std::snprintf(address_.sun_path, sizeof address_.sun_path, "%s", path.c_str());
        address_.sun_family = AF_UNIX;
        int report[2], control[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(control, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            DetachChild(report[1], control[0]);
            Run(report[1], control[0]);
        }
        ::close(report[1]);
        ::close(control[0]);
        report_ = report[0];
        control_ = control[1];
    }
    ~Flooder() { finish(); }

    bool started() const { return pid_ > 0; }
    int reportFd() const { return report_; }

    // Lets the child close its connections and end; true when it ended normally.
    bool finish() {
        if (pid_ <= 0) return false;
        ::close(control_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(report_);
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    [[noreturn]] void Run(int report, int control) {
        for (int& fd : fds_) {
            fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
            timeval wait{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0) ::_exit(3);
        }
        char byte = 'c';
        (void)!::write(report, &byte, 1);
        // Waits for the receiver to close every connection, or for the control pipe.
        size_t open = fds_.size();
        polls_[0] = {control, POLLIN, 0};
        while (open > 0) {
            for (size_t i = 0; i < fds_.size(); ++i) polls_[i + 1] = {fds_[i], POLLIN, 0};
            if (::poll(polls_.data(), polls_.size(), 1000) < 0) ::_exit(4);
            if (polls_[0].revents) ::_exit(0);
            for (size_t i = 0; i < fds_.size(); ++i) {
                char b;
                if (fds_[i] >= 0 && polls_[i + 1].revents && ::recv(fds_[i], &b, 1, MSG_DONTWAIT) == 0) {
                    ::close(fds_[i]);
                    fds_[i] = -1; // poll skips negative descriptors
                    --open;
                }
            }
        }
        byte = 'z';
        (void)!::write(report, &byte, 1);
        char b;
        (void)!::read(control, &b, 1);
        ::_exit(0);
    }

    sockaddr_un address_{};
    std::vector<int> fds_;
    std::vector<pollfd> polls_;
    pid_t pid_ = -1;
    int report_ = -1;
    int control_ = -1;
};

// Whether a report byte has come; reads it into *byte once (0 until then).
bool Reported(int fd, char* byte) {
    pollfd p{fd, POLLIN, 0};
    if (*byte == 0 && ::poll(&p, 1, 0) > 0 && ::read(fd, byte, 1) != 1) *byte = 0;
    return *byte != 0;
}

// A worker-like sender in a process of its own: it connects, sends one frame at
// once and waits for the answer. Only system calls run in the child.
class Sender {
public:
    Sender(const std::string& path, const std::string& text) {
        std::string frame(8, '\0');
        frame[0] = 3;
        frame[4] = char(text.size());
        frame += text;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        pid_ = ::fork();
        if (pid_ != 0) return;
        DetachChild();
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        timeval wait{DeadlineMs / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
        if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) ::_exit(2);
        char answer[4];
        ::_exit(::recv(fd, answer, sizeof answer, 0) == 4 ? 0 : 1);
    }
    ~Sender() {
        if (pid_ > 0 && !returned()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Whether the sender has ended: answered, or its connection closed unanswered.
    bool returned() {
        if (pid_ > 0 && status_ < 0 && ::waitpid(pid_, &status_, WNOHANG) != pid_) status_ = -1;
        return status_ >= 0;
    }
    bool answered() { return returned() && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

} // namespace

class EndpointFloodTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == "xcb", "run it under tests/scanner/run-under-xvfb");
        QVERIFY(runtime_.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
    }
    void cleanup() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

    void windowOutlivesIdleFlood_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("connections");
        // The window itself holds about 20 descriptors. At 256 the bound on held
        // connections stops the flood; at 72 the bound alone would leave the window
        // none, and the descriptors kept back for it stop the flood.
        QTest::newRow("limit 256") << 256 << 400;
        QTest::newRow("limit 72") << 72 << 240;
    }

    void windowOutlivesIdleFlood() {
        QFETCH(int, limit);
        QFETCH(int, connections);
        rlimit low = saved_;
        low.rlim_cur = rlim_t(limit);
        QVERIFY2(saved_.rlim_max >= rlim_t(connections) + 64, "the hard descriptor limit is too low for the flood");
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        Watchdog watchdog(std::chrono::seconds(90));

        ProgramShell shell;
        FormMain& window = shell.monitor();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy echoes(&window, &FormMain::echoSent);
        window.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
        window.pingCommand();
        QVERIFY(window.runActive());
        QTRY_VERIFY_WITH_TIMEOUT(echoes.count() >= 2, DeadlineMs);

        // The monitor's endpoint, beside the one of the scanner that its activation loaded.
        QTRY_VERIFY(shell.scanner());
        QStringList endpoints = QDir(runtime_.path() + "/vorlan").entryList(QDir::System);
        endpoints.removeAll(QString::number(shell.scanner()->handle()));
        QCOMPARE(endpoints.size(), 1);
        const std::string path = EndpointPath(endpoints[0].toUInt());
        Flooder flood(path, connections);
        QVERIFY(flood.started());
        char byte = 0;
        QTRY_VERIFY_WITH_TIMEOUT(Reported(flood.reportFd(), &byte), DeadlineMs);
        QCOMPARE(byte, 'c');

        // While the idle connections are there: a real message gets its answer,
        // and the run goes on.
        {
            Sender during(path, std::string("during\0", 7));
            QTRY_VERIFY_WITH_TIMEOUT(during.returned(), DeadlineMs);
            QVERIFY(during.answered());
            QCOMPARE(window.route().monitorHostText, std::string("during"));
        }
        // The window's process can still open descriptors of its own.
        {
            std::vector<int> own;
            for (int i = 0; i < 8; ++i) own.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            const bool opened = std::count(own.begin(), own.end(), -1) == 0;
            for (int fd : own)
                if (fd >= 0) ::close(fd);
            QVERIFY2(opened, "no descriptor left for the window");
        }
        const qsizetype ticks = echoes.count();
        QTRY_VERIFY_WITH_TIMEOUT(echoes.count() >= ticks + 3, DeadlineMs);
        // Every idle connection is closed by the window, none by the flooder.
        byte = 0;
        QTRY_VERIFY_WITH_TIMEOUT(Reported(flood.reportFd(), &byte), DeadlineMs);
        QCOMPARE(byte, 'z');
        QVERIFY(flood.finish());

        // After the flood: answered, and the run still goes on.
        {
            Sender after(path, std::string("after\0", 6));
            QTRY_VERIFY_WITH_TIMEOUT(after.returned(), DeadlineMs);
            QVERIFY(after.answered());
            QCOMPARE(window.route().monitorHostText, std::string("after"));
        }
        const qsizetype ticksAfter = echoes.count();
        QTRY_VERIFY_WITH_TIMEOUT(echoes.count() >= ticksAfter + 3, DeadlineMs);
        window.stopCommand();
    }

private:
    QTemporaryDir runtime_;
    rlimit saved_{};
};

QTEST_MAIN(EndpointFloodTest)
#include "endpoint_flood_test.moc"
