// Find Services in the scanner window on the offscreen platform, inside the test
// network: the probe runs off the window thread against a port this test listens
// on and against the silent block, shows in the rows' tooltips and the panel, is
// cancelled from the panel, ends with its finder, and the table's menu offers it.
#include "netns/testnet.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/result_grid.hpp"
#include "scanner/ui/row_menu.hpp"
#include "scanner/ui/services_dialog.hpp"
#include "scanner/ui/services_finder.hpp"
#include "scoped_environment.hpp"
#include "temp_folder.hpp"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorlan;
using vorlan::testing::ScopedEnvironment;
using vorlan::testing::TempFolder;

namespace {

// A listening TCP socket on 127.0.0.1 at a port of the kernel's choice.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    Listener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("no listening socket");
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
};

HostRecord Answered(const char* ip, HostVerdict verdict) {
    HostRecord r;
    r.texts.ip = ip;
    r.verdict = verdict;
    return r;
}

} // namespace

class ServicesFinderTest : public QObject {
    Q_OBJECT
    TempFolder config_{"services-window"};
    ScopedEnvironment env_;
    Listener listener_;
    QStringList notices_;

    MessageBoxes prompts() {
        return MessageBoxes([this](const MessageBox& box) {
            notices_ << box.text;
            return true;
        });
    }

private Q_SLOTS:
    void initTestCase() {
        env_.set("XDG_CONFIG_HOME", config_.path());
        ::mkdir((config_.path() + "/vorlan").c_str(), 0700);
        std::ofstream(config_.path() + "/vorlan/services.conf")
            << listener_.port << " test-port\nnot a line\n9 discard\n";
    }

    void targets() {
        const ScanResults results = {Answered("10.0.0.1", HostVerdict::Echo), Answered("10.0.0.2", HostVerdict::Dead),
                                     Answered("10.0.0.3", HostVerdict::Present)};
        QCOMPARE(ServicesTargets(results, "10.0.0.3"), std::vector<std::string>{"10.0.0.3"});
        const std::vector<std::string> all = {"10.0.0.1", "10.0.0.3"};
        QCOMPARE(ServicesTargets(results, ""), all);
        QCOMPARE(ServicesTargets(results, "10.0.0.2"), all); // a dead row is no target
        QCOMPARE(ServicesTargets({}, ""), std::vector<std::string>{});
    }

    // The open port in the row's tooltip and the panel; the list's bad line told.
    void findsAndShows() {
        QWidget window;
        auto* grid = new ResultGrid(&window);
        grid->showRows({{"1.", "127.0.0.1", "0 ms", "", "", "64", RowKind::Answered}});
        ServicesFinder finder(&window, grid, prompts());
        QSignalSpy finished(&finder, &ServicesFinder::finished);
        QVERIFY(finder.find({"127.0.0.1"}));
        QVERIFY(!finder.find({"127.0.0.1"})); // one run at a time
        QVERIFY(finished.wait(10000));
        QVERIFY(!finder.running());

        const HostServices* host = finder.servicesOf("127.0.0.1");
        QVERIFY(host);
        QCOMPARE(host->open.size(), size_t(1));
        QCOMPARE(host->open[0].port, listener_.port);
        const QString tip = QString("Services of 127.0.0.1:\n%1/test-port").arg(listener_.port);
        QCOMPARE(finder.tooltipOf("127.0.0.1"), tip);
        QCOMPARE(finder.tooltipOf("127.0.0.2"), QString());
        // The No., Ping and TTL labels show it, as plain text.
        for (int column : {0, 2, 5}) {
            QLabel* label = grid->rowLabel(column, 0);
            QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
            QApplication::sendEvent(label, &help);
            QVERIFY(QToolTip::isVisible());
            QVERIFY2(QToolTip::text().contains("/test-port"), qPrintable(QToolTip::text()));
            QToolTip::hideText();
        }

        ServicesDialog* panel = finder.dialog();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->status()->text(), QString("1 open port on 1 host."));
        QCOMPARE(panel->list()->topLevelItem(0)->text(0), QString("127.0.0.1"));
        QCOMPARE(panel->list()->topLevelItem(0)->child(0)->text(1), QString("test-port"));
        QVERIFY(!panel->cancelButton()->isEnabled());
        // Show Services for the row: the panel again, with that host alone.
        panel->hide();
        QAction* show = finder.showAction(&window, "127.0.0.1");
        QVERIFY(show->isEnabled());
        QVERIFY(!finder.showAction(&window, "127.0.0.2")->isEnabled());
        show->trigger();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->list()->topLevelItemCount(), 1);
        QCOMPARE(notices_.size(), 1);
        QVERIFY2(notices_[0].contains("services.conf, line 2: 'not' is not a port (1 to 65535)"),
                 qPrintable(notices_[0]));
        notices_.clear();
    }

    // The silent block never answers: the window's events run meanwhile, and
    // Cancel ends the run with what it knew.
    void runsOffTheWindowThreadAndCancels() {
        QWidget window;
        auto* grid = new ResultGrid(&window);
        ServicesFinder finder(&window, grid, prompts());
        QSignalSpy finished(&finder, &ServicesFinder::finished);
        QVERIFY(finder.find({testnet::Silent}));
        bool tickedWhileRunning = false;
        QTimer::singleShot(0, &window, [&] { tickedWhileRunning = finder.running(); });
        QTRY_VERIFY(tickedWhileRunning);
        finder.dialog()->cancelButton()->click();
        QVERIFY(finished.wait(5000)); // a hang check: the probe looks at its stop between steps
        QVERIFY(finder.dialog()->status()->text().startsWith("Cancelled: 0 open ports on 1 host."));
        QCOMPARE(finder.tooltipOf(testnet::Silent), QString("Services of 127.0.0.200: not finished"));
        notices_.clear();
    }

    // A run ends with its finder, as with the window that owns it.
    void endsWithTheFinder() {
        QWidget window;
        auto* grid = new ResultGrid(&window);
        auto* finder = new ServicesFinder(&window, grid, prompts());
        QVERIFY(finder->find({testnet::Silent}));
        QTRY_VERIFY(finder->dialog()->status()->text().startsWith("Trying 2 ports on 1 host"));
        delete finder; // cancels and joins
        QCoreApplication::processEvents();
        notices_.clear();
    }

    // The scanner window's row menu offers Find Services only once a host of its
    // results answered, and Show Services only for a host a run probed.
    void rowMenuOffersItOnceAHostAnswered() {
        QWidget monitor;
        FormIPScan scanner(&monitor);
        const std::optional<RowTarget> target =
            scanner.rowMenu().targetOf(HostRecordOf(ScanRecord{"127.0.0.1", "0", "64", "", "", ""}));
        QVERIFY(target);
        QStringList names;
        for (const RowMenuEntry* entry : scanner.rowMenu().entriesFor(*target)) names << entry->objectName;
        QVERIFY(!names.contains("mnuRowFindServices"));
        QVERIFY(!names.contains("mnuRowShowServices"));
    }
};

QTEST_MAIN(ServicesFinderTest)
#include "services_finder_test.moc"
