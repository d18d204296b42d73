// The latency chart in the monitor window, pinging inside the test network: its menu
// items at the end of the Operate menu, both off at the start, the echoes of a run
// feeding it whether shown or not, its window beside the monitor, and a new run
// starting a new series.
#include "monitor/ui/chart_window.hpp"
#include "monitor/ui/form_main.hpp"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using vorlan::FormMain;

class ChartMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chartFollowsTheRun() {
        FormMain w;
        auto* operate = w.findChild<QMenu*>("mnuOperate");
        QStringList items;
        for (QAction* a : operate->actions()) items << (a->isSeparator() ? QString("-") : a->objectName());
        QCOMPARE(items, QStringList({"mnuPing", "mnuStop", "-", "mnuIPconfig", "-", "mnuChart", "mnuNotify"}));
        auto* chartItem = w.findChild<QAction*>("mnuChart");
        auto* noticeItem = w.findChild<QAction*>("mnuNotify");
        QCOMPARE(chartItem->text(), QString("Latency Chart"));
        QCOMPARE(noticeItem->text(), QString("Desktop Notice When the Host Goes Down or Comes Back"));
        QVERIFY(chartItem->isCheckable() && !chartItem->isChecked());
        QVERIFY(noticeItem->isCheckable() && !noticeItem->isChecked());
        QVERIFY(!w.chart().window());
        QVERIFY(!w.chart().noticesOn());

        w.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
        w.pingCommand();
        QVERIFY(w.runActive());
        w.findChild<QTimer*>("Timer1")->stop();
        for (int i = 0; i < 3; ++i) w.tick();
        QCOMPARE(w.chart().store().echoCount(), 3);
        QCOMPARE(w.chart().store().cells().back().replies, 1);

        w.show();
        chartItem->trigger();
        vorlan::ChartWindow* window = w.chart().window();
        QVERIFY(window && window->isVisible());
        QVERIFY(window->isWindow() && window->windowType() == Qt::Tool);
        QCOMPARE(window->pos(), vorlan::BesideWindow(w.frameGeometry(), window->frameGeometry().size(),
                                                     w.screen()->availableGeometry()));
        QCOMPARE(w.size(), QSize(11940 / 15, w.size().height())); // the monitor as it was
        w.tick();
        QCOMPARE(w.chart().store().echoCount(), 4);
        window->close();
        QVERIFY(!chartItem->isChecked());
        noticeItem->trigger();
        QVERIFY(w.chart().noticesOn());

        w.stopCommand();
        w.pingCommand();
        QCOMPARE(w.chart().store().echoCount(), 0);
        w.findChild<QTimer*>("Timer1")->stop();
        w.stopCommand();
    }
};

QTEST_MAIN(ChartMenuTest)
#include "chart_menu_test.moc"
