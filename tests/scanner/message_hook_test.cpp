// The window side: messages sent to a hooked window are filed on its thread by
// the event loop; removing the hook closes the endpoint.
#include "scanner/message_hook.hpp"
#include "scanner/scan_results.hpp"
#include "scanner/worker_resource.hpp"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <thread>

using namespace vorlan;

class MessageHookTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(runtime_.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    }

    void filesOnTheWindowThread() {
        QWidget window;
        std::vector<std::pair<CopyDataMessage, QThread*>> filed;
        auto hook = std::make_unique<MessageHook>(
            [&](const CopyDataMessage& m) { filed.push_back({m, QThread::currentThread()}); });
        QVERIFY(hook->isOpen());
        uint32_t handle = hook->handle();
        std::atomic<int> delivered{0};
        std::vector<std::thread> senders;
        for (int i = 0; i < 20; ++i)
            senders.emplace_back([handle, i, &delivered] {
                if (SendResultMessage(handle, 3, std::to_string(i) + ",Dead") == SendOutcome::Delivered)
                    ++delivered;
            });
        QTRY_COMPARE_WITH_TIMEOUT(int(filed.size()), 20, 10000);
        for (auto& t : senders)
            t.join();
        QCOMPARE(delivered.load(), 20);
        for (const auto& [m, thread] : filed) {
            QCOMPARE(m.kind, 3u);
            QCOMPARE(thread, window.thread());
        }
        RemoveHook(hook);
        QCOMPARE(SendResultMessage(handle, 3, "1,Dead"), SendOutcome::NoWindow);
    }

    void defaultHandlerFilesIntoTheScan() {
        QWidget window;
        auto hook = InstallHook(&window);
        QVERIFY(hook && hook->isOpen());
        Program().messageMode = "Scan";
        ScanIntake().results.assign(8, ScanRecord{});
        ScanIntake().OutstandingCount = 8;
        int32_t shown = -1;
        ScanIntake().showOutstanding = [&](int32_t n) { shown = n; };
        uint32_t handle = hook->handle();
        std::thread sender([handle] { SendResultMessage(handle, 3, std::string("7,12,128,PC1,\0", 14)); });
        QTRY_COMPARE(ScanIntake().ReceivedCount, 1);
        sender.join();
        QCOMPARE(ScanIntake().results[7].SysType, std::string("Win2K/XP"));
        QCOMPARE(shown, 7);
        RemoveHook(hook);
        QVERIFY(!hook);
        RemoveHook(hook);
    }

    void handlesAreDistinct() {
        auto a = InstallHook(nullptr);
        auto b = InstallHook(nullptr);
        QVERIFY(a->isOpen() && b->isOpen());
        QVERIFY(a->handle() != b->handle());
        QVERIFY(a->handle() != 0);
    }

    void workerFileIsEmbedded() {
        QByteArray bytes = WorkerProgramBytes();
        QVERIFY(bytes.size() > 1000);
        QVERIFY(bytes.startsWith("\x7f" "ELF"));
    }

private:
    QTemporaryDir runtime_;
};

QTEST_MAIN(MessageHookTest)
#include "message_hook_test.moc"
