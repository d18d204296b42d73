// The latency chart on the offscreen platform: known series drawn and checked by
// their pixels, the time windows, zoom and drag, the saved picture, the outage list,
// and the desktop notices sent to a stand-in notification service on a private
// session bus.
#include "monitor/ui/chart_window.hpp"
#include "monitor/ui/latency_chart.hpp"
#include "temp_folder.hpp"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QImage>
#include <QProcess>
#include <QSpinBox>
#include <QtTest>

using namespace vorlan;

namespace {

// One echo a second; 'r' a reply of `rttUs` µs (10 ms), 'x' a loss, 'S' a reply of 1,000 ms.
void Fill(LatencyStore& store, OutageTracker* tracker, const QString& marks, int64_t rttUs = 10'000,
          int64_t stepMs = 1000) {
    for (int i = 0; i < marks.size(); ++i) {
        const bool replied = marks[i] != 'x';
        store.add(i * stepMs, replied, marks[i] == 'S' ? 1'000'000 : rttUs);
        if (tracker) tracker->add({i * stepMs, replied});
    }
}

QImage Picture(LatencyChart& chart) { return chart.grab().toImage().convertToFormat(QImage::Format_RGB32); }

bool ColumnHas(const QImage& image, int x, const QRect& rows, const QColor& colour) {
    for (int y = rows.top(); y <= rows.bottom(); ++y)
        if (image.pixelColor(x, y) == colour) return true;
    return false;
}

// The notification service's Notify, as a stand-in that notes each notice.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries;
    QStringList bodies;
    QString appName;
public Q_SLOTS:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        appName = app;
        summaries << summary;
        bodies << body;
        return static_cast<uint>(summaries.size());
    }
};

} // namespace

class LatencyChartTest : public QObject {
    Q_OBJECT
    QProcess bus_;
    QString busAddress_;

private Q_SLOTS:
    void initTestCase() {
        // A session bus of the test's own; the notices go to it.
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        QVERIFY2(bus_.waitForStarted(), "dbus-daemon did not start");
        QTRY_VERIFY(bus_.canReadLine());
        busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QVERIFY(!busAddress_.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.toUtf8());
    }
    void cleanupTestCase() {
        bus_.kill(); // the daemon this test started, by its process
        bus_.waitForFinished();
    }

    // A loss in the middle breaks the line there and is marked red; replies on both
    // sides are drawn and joined to their neighbours.
    void lossBreaksTheLine() {
        LatencyStore store;
        QString marks(60, 'r');
        marks[30] = 'x';
        Fill(store, nullptr, marks);
        LatencyChart chart;
        chart.resize(720, 320);
        chart.setSeries(&store, nullptr, 0);
        chart.setSpan(ChartSpan::Minute);
        QCOMPARE(chart.visibleRange(), (std::pair<int64_t, int64_t>(0, 60000)));
        const QImage image = Picture(chart);
        const QRect plot = chart.plotRect();
        const int lossColumn = chart.columnAt(30000);
        for (int x = chart.columnAt(29000) + 1; x < chart.columnAt(31000); ++x)
            QVERIFY2(!ColumnHas(image, x, plot, LatencyChart::LineColour), qPrintable(QString::number(x)));
        for (int y = plot.bottom() - LatencyChart::LossMarkHeight + 1; y <= plot.bottom(); ++y)
            QCOMPARE(image.pixelColor(lossColumn, y), LatencyChart::LossColour);
        QVERIFY(
            !ColumnHas(image, chart.columnAt(29000), QRect(0, plot.bottom() - 10, 1, 11), LatencyChart::LossColour));
        for (int x = chart.columnAt(10000); x <= chart.columnAt(11000); ++x)
            QVERIFY(ColumnHas(image, x, plot, LatencyChart::LineColour));
        for (const int s : {29, 31})
            QVERIFY(ColumnHas(image, chart.columnAt(s * 1000), plot, LatencyChart::LineColour));
        // The strip shows the loss below its column: all of it, one echo of one.
        const QRect strip = chart.stripRect();
        QCOMPARE(image.pixelColor(lossColumn, strip.top()), LatencyChart::LossColour);
        QVERIFY(!ColumnHas(image, chart.columnAt(10000), strip, LatencyChart::LossColour));
    }

    // An outage is shaded over its span and listed; a spike does not flatten the rest:
    // the 10 ms replies stand at half the height of a 20 ms scale.
    void outageAndSpike() {
        LatencyStore store;
        OutageTracker tracker;
        Fill(store, &tracker, "rrrrrrrrrrrrrrrrrrrrxxxxxrrrrrrrrrrrrrrSrrrrrrrrrrrrrrrrrrrr");
        QCOMPARE(tracker.outages().size(), size_t{1});
        LatencyChart chart;
        chart.resize(720, 320);
        chart.setSeries(&store, &tracker.outages(), 0);
        chart.setSpan(ChartSpan::Minute);
        QCOMPARE(chart.scaleTop(), 20'000);
        QCOMPARE(chart.scaleLabels(), (QStringList{"0 ms", "10 ms", "20 ms"}));
        const QImage image = Picture(chart);
        const QRect plot = chart.plotRect();
        QCOMPARE(image.pixelColor(chart.columnAt(22000), plot.top() + 3), LatencyChart::OutageColour);
        QVERIFY(image.pixelColor(chart.columnAt(10000), plot.top() + 3) != LatencyChart::OutageColour);
        const int half = plot.bottom() - static_cast<int>(std::lround(0.5 * (plot.height() - 1)));
        QCOMPARE(image.pixelColor(chart.columnAt(5000), half), LatencyChart::LineColour);
        for (const int s : {20, 22, 24})
            QCOMPARE(image.pixelColor(chart.columnAt(s * 1000), plot.bottom()), LatencyChart::LossColour);
    }

    // Round trips within the millisecond (a LAN's 0.18 ms) stand on a scale that fits
    // them, 0.5 ms, not flat on zero.
    void subMillisecondRun() {
        LatencyStore store;
        Fill(store, nullptr, QString(60, 'r'), 180);
        LatencyChart chart;
        chart.resize(720, 320);
        chart.setSeries(&store, nullptr, 0);
        chart.setSpan(ChartSpan::Minute);
        QCOMPARE(chart.scaleTop(), 500);
        QCOMPARE(chart.scaleLabels(), (QStringList{"0 ms", "0.25 ms", "0.5 ms"}));
        const QImage image = Picture(chart);
        const QRect plot = chart.plotRect();
        const int row = plot.bottom() - static_cast<int>(std::lround(180.0 / 500 * (plot.height() - 1)));
        QCOMPARE(image.pixelColor(chart.columnAt(30000), row), LatencyChart::LineColour);
        QVERIFY(
            !ColumnHas(image, chart.columnAt(30000), QRect(0, plot.bottom() - 20, 1, 21), LatencyChart::LineColour));
    }

    // 24 hours at one echo a second in the whole-run window: every column has its
    // line, and the one loss at noon its mark.
    void wholeDay() {
        LatencyStore store;
        for (int64_t i = 0; i < 86400; ++i) store.add(i * 1000, i != 43200, (5 + i % 7) * 1000);
        LatencyChart chart;
        chart.resize(720, 320);
        chart.setSeries(&store, nullptr, 0);
        chart.setSpan(ChartSpan::WholeRun);
        QCOMPARE(chart.visibleRange().second, 86400000);
        const QImage image = Picture(chart);
        const QRect plot = chart.plotRect();
        const int lossColumn = chart.columnAt(43200000);
        for (int x = plot.left(); x < plot.right(); ++x) {
            if (x == lossColumn) continue;
            QVERIFY2(ColumnHas(image, x, plot, LatencyChart::LineColour), qPrintable(QString::number(x)));
        }
        QVERIFY(!ColumnHas(image, lossColumn, plot, LatencyChart::LineColour));
        QCOMPARE(image.pixelColor(lossColumn, plot.bottom()), LatencyChart::LossColour);
    }

    void windowsZoomAndDrag() {
        LatencyStore store;
        Fill(store, nullptr, QString(7200, 'r')); // two hours
        LatencyChart chart;
        chart.resize(720, 320);
        chart.setSeries(&store, nullptr, 0);
        struct Case {
            ChartSpan span;
            std::pair<int64_t, int64_t> range;
        } cases[] = {
            {ChartSpan::Minute, {7140000, 7200000}},
            {ChartSpan::TenMinutes, {6600000, 7200000}},
            {ChartSpan::Hour, {3600000, 7200000}},
            {ChartSpan::WholeRun, {0, 7200000}},
        };
        for (const Case& c : cases) {
            chart.setSpan(c.span);
            QCOMPARE(chart.visibleRange(), c.range);
        }
        chart.setSpan(ChartSpan::Hour);
        const QRect plot = chart.plotRect();
        // In about the right edge: the newest end stays; out again: the hour back.
        chart.zoomAt(plot.right() + 1, 1);
        QCOMPARE(chart.visibleRange(), (std::pair<int64_t, int64_t>(7200000 - 2880000, 7200000)));
        chart.zoomAt(plot.right() + 1, -1);
        QCOMPARE(chart.visibleRange(), (std::pair<int64_t, int64_t>(3600000, 7200000)));
        // About the middle: the moment there stays in the middle.
        chart.zoomAt(plot.left() + plot.width() / 2, 2);
        const auto [from, to] = chart.visibleRange();
        QCOMPARE(to - from, 2304000);
        QVERIFY(qAbs((from + to) / 2 - 5400000) <= 6000);
        // A drag to the right goes back in time by the pixels' share of the span.
        chart.setSpan(ChartSpan::Hour);
        QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(300, 100));
        QTest::mouseMove(&chart, QPoint(300 + plot.width() / 4, 100));
        QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(300 + plot.width() / 4, 100));
        QVERIFY(qAbs(chart.visibleRange().second - (7200000 - 900000)) <= 6000);
        // Choosing a window follows the newest echo again.
        chart.setSpan(ChartSpan::Hour);
        QCOMPARE(chart.visibleRange().second, 7200000);
    }

    // The window: the outage list and its copy, the length that makes an outage, the
    // picture saved as PNG and read back, and copied.
    void chartWindow() {
        MonitorChart monitor;
        monitor.beginRun("10.9.0.2");
        for (int i = 0; i < 20; ++i) monitor.addEchoAt(i * 1000, i < 5 || i > 8, 10'000);
        monitor.showWindow(true, nullptr);
        ChartWindow* window = monitor.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->outageText().count('\n'), 1);
        QVERIFY(window->outageText().endsWith("  4.0 s, 4 lost\n"));
        window->copyOutages();
        QCOMPARE(QGuiApplication::clipboard()->text(), window->outageText());
        // Two losses are no outage at 3, one at 2.
        monitor.addEchoAt(20000, false, 0);
        monitor.addEchoAt(21000, false, 0);
        monitor.addEchoAt(22000, true, 10'000);
        QCOMPARE(monitor.tracker().outages().size(), size_t{1});
        window->findChild<QSpinBox*>("OutageLosses")->setValue(2);
        monitor.addEchoAt(23000, false, 0);
        monitor.addEchoAt(24000, false, 0);
        QCOMPARE(monitor.tracker().outages().size(), size_t{2});
        QVERIFY(window->outageText().endsWith("(still down)  1.0 s, 2 lost\n"));

        auto* span = window->findChild<QComboBox*>("ChartSpan");
        QCOMPARE(span->currentText(), QString("10 minutes"));
        span->setCurrentIndex(0);
        QCOMPARE(window->chart()->span(), ChartSpan::Minute);

        vorlan::testing::TempFolder folder("chart");
        const QString path = QString::fromStdString(folder.path()) + "/chart.png";
        QVERIFY(window->savePicture(path));
        QVERIFY(!window->savePicture(QString::fromStdString(folder.path()) + "/missing/chart.png"));
        QImage read(path, "PNG");
        QCOMPARE(read.size(), window->chart()->size());
        const QImage image = read.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.pixelColor(window->chart()->columnAt(6000), window->chart()->plotRect().bottom()),
                 LatencyChart::LossColour);
        window->copyPicture();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), window->chart()->size());

        // Closed by its own button, it says so; a new run starts a new series.
        QSignalSpy closed(&monitor, &MonitorChart::windowClosed);
        window->close();
        QCOMPARE(closed.count(), 1);
        monitor.beginRun("10.9.0.2");
        QCOMPARE(monitor.store().echoCount(), 0);
        QVERIFY(window->outageText().isEmpty());
    }

    void placedBesideTheMonitor() {
        const QRect screen(0, 0, 1920, 1080);
        struct Case {
            QRect monitor;
            QPoint expected;
        } cases[] = {
            {{100, 100, 800, 560}, {908, 100}},   // room on the right
            {{1000, 100, 800, 560}, {232, 100}},  // room on the left only
            {{300, 100, 1400, 560}, {1160, 100}}, // room on neither side
            {{100, 900, 800, 560}, {908, 580}},   // kept above the screen's foot
        };
        for (const Case& c : cases) QCOMPARE(BesideWindow(c.monitor, QSize(760, 500), screen), c.expected);
    }

    // Notices: none while off, none and no error without a service, and one when the
    // host goes down and one when it comes back once the service is there.
    void desktopNotices() {
        MonitorChart monitor;
        monitor.beginRun("10.9.0.2");
        const QString marks = "rxxxxr";
        auto run = [&](int64_t offset) {
            for (int i = 0; i < marks.size(); ++i) monitor.addEchoAt(offset + i * 1000, marks[i] == 'r', 3'000);
        };
        monitor.setNoticesOn(true);
        run(0); // no service on the bus yet

        StandInNotifications service;
        QDBusConnection standIn = QDBusConnection::connectToBus(busAddress_, "stand-in");
        QVERIFY(standIn.isConnected());
        QVERIFY(standIn.registerObject("/org/freedesktop/Notifications", &service, QDBusConnection::ExportAllSlots));
        QVERIFY(standIn.registerService("org.freedesktop.Notifications"));
        monitor.setNoticesOn(false);
        run(10000);
        monitor.setNoticesOn(true);
        run(20000);
        QTRY_COMPARE(service.summaries, QStringList({"10.9.0.2 is down", "10.9.0.2 is back"}));
        QCOMPARE(service.appName, QString("Vorlan"));
        QVERIFY(service.bodies[0].endsWith(", 3 echoes lost."));
        QCOMPARE(service.bodies[1], QString("Down for 4.0 s, 4 echoes lost."));
        QCoreApplication::processEvents();
        QCOMPARE(service.summaries.size(), 2); // nothing from the run while they were off
        standIn.unregisterService("org.freedesktop.Notifications");
        QDBusConnection::disconnectFromBus("stand-in");
    }
};

QTEST_MAIN(LatencyChartTest)
#include "latency_chart_test.moc"
