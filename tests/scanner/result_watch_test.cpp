// The window side: messages sent to a hooked window are filed on its thread by
// the event loop; removing the hook closes the endpoint.
#include "scanner/scan_run.hpp"
#include "scanner/ui/result_watch.hpp"
#include "scanner/ui/worker_resource.hpp"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

using namespace vorlan;

class ResultWatchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(runtime_.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    }

    void filesOnTheWindowThread() {
        QWidget window;
        std::vector<std::pair<ReceivedMessage, QThread*>> filed;
        auto hook = std::make_unique<ResultWatch>([&](const ReceivedMessage& m) {
            filed.push_back({m, QThread::currentThread()});
        });
        QVERIFY(hook->isOpen());
        uint32_t handle = hook->handle();
        std::atomic<int> delivered{0};
        std::vector<std::thread> senders;
        for (int i = 0; i < 20; ++i)
            senders.emplace_back([handle, i, &delivered] {
                if (SendResultMessage(handle, 3, std::to_string(i) + ",Dead") == SendOutcome::Delivered) ++delivered;
            });
        QTRY_COMPARE_WITH_TIMEOUT(int(filed.size()), 20, 10000);
        for (auto& t : senders) t.join();
        QCOMPARE(delivered.load(), 20);
        for (const auto& [m, thread] : filed) {
            QCOMPARE(m.kind, 3u);
            QCOMPARE(thread, window.thread());
        }
        RemoveHook(hook);
        QCOMPARE(SendResultMessage(handle, 3, "1,Dead"), SendOutcome::NotDelivered);
    }

    void theWindowsHandlerFilesIntoItsScan() {
        QWidget window;
        ResultRoute route;
        route.messageMode = MessageMode::Scan;
        ScanRun run;
        run.reset(std::vector<std::string>(8, "10.0.0.1"));
        const ScanIntakeState& scan = run.intake();
        int32_t shown = -1;
        auto hook = InstallHook(&window, [&](const ReceivedMessage& m) {
            if (const auto outstanding = ReceiveCopyData(m.kind, m.payload, m.byteCount, route, run))
                shown = *outstanding;
        });
        QVERIFY(hook && hook->isOpen());
        uint32_t handle = hook->handle();
        std::thread sender([handle] { SendResultMessage(handle, 3, std::string("7,12,128,PC1,\0", 14)); });
        QTRY_COMPARE(scan.receivedCount, 1);
        sender.join();
        QCOMPARE(scan.results[7].texts.sysType, std::string("Win2K/XP"));
        QCOMPARE(shown, 7);
        RemoveHook(hook);
        QVERIFY(!hook);
        RemoveHook(hook);
    }

    // With no descriptor left the waiting sender stays queued, the hook stops
    // listening for a moment instead of waking without end, and it files the
    // message once descriptors are free again.
    void outOfDescriptorsWaitsAndRecovers() {
        std::vector<ReceivedMessage> filed;
        auto hook = std::make_unique<ResultWatch>([&](const ReceivedMessage& m) { filed.push_back(m); });
        QVERIFY(hook->isOpen());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", EndpointPath(hook->handle()).c_str());
        int sender = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        QVERIFY(sender >= 0);
        QCOMPARE(::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

        rlimit before{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
        rlimit low = before;
        low.rlim_cur = std::min<rlim_t>(before.rlim_cur, 512);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        std::vector<int> fillers;
        for (int fd; (fd = ::dup(sender)) >= 0;) fillers.push_back(fd);
        QCOMPARE(errno, EMFILE);
        QCOMPARE(::send(sender,
                        "\3\0\0\0\7\0\0\0"
                        "7,Dead",
                        14, MSG_NOSIGNAL),
                 ssize_t(14));
        QTRY_VERIFY_WITH_TIMEOUT(!hook->accepting(), 2000);
        QVERIFY(filed.empty());

        for (int fd : fillers) ::close(fd);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &before), 0);
        QTRY_COMPARE_WITH_TIMEOUT(int(filed.size()), 1, 5000);
        QCOMPARE(filed[0].payload, std::string("7,Dead"));
        QVERIFY(hook->accepting());
        char answer[4];
        QCOMPARE(::recv(sender, answer, sizeof answer, 0), ssize_t(4));
        ::close(sender);
    }

    void handlesAreDistinct() {
        auto a = InstallHook(nullptr, [](const ReceivedMessage&) {});
        auto b = InstallHook(nullptr, [](const ReceivedMessage&) {});
        QVERIFY(a->isOpen() && b->isOpen());
        QVERIFY(a->handle() != b->handle());
        QVERIFY(a->handle() != 0);
    }

    void workerFileIsEmbedded() {
        QByteArray bytes = WorkerProgramBytes();
        QVERIFY(bytes.size() > 1000);
        QVERIFY(bytes.startsWith("\x7f"
                                 "ELF"));
    }

private:
    QTemporaryDir runtime_;
};

QTEST_MAIN(ResultWatchTest)
#include "result_watch_test.moc"
