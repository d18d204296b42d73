// Without any ICMP socket (run with no ping group and without the raw-socket
// capability) the window tells the user once how to allow ICMP, and the reply
// lines show the failure.
#include "monitor/form_main.hpp"
#include "monitor/reply_surface.hpp"
#include "periphery/program_state.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using vorlan::FormMain;

class IcmpHintTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { vorlan::Program() = {}; }

    void toldOnceWhenNoIcmpSocketOpens() {
        auto boxes = [] {
            QList<QMessageBox*> found;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) found << box;
            return found;
        };
        FormMain w;
        w.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
        w.pingCommand();
        QVERIFY(w.runActive());
        w.findChild<QTimer*>("Timer1")->stop();
        w.tick();
        QCOMPARE(boxes().size(), 1);
        QMessageBox* box = boxes().first();
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY2(box->text().contains("ping_group_range") && box->text().contains("cap_net_raw"),
                 qPrintable(box->text()));
        // The run goes on while the box is open, and the box comes only once.
        w.tick();
        box->close();
        w.tick();
        QCOMPARE(boxes().size(), 0);
        const QStringList lines = w.findChild<vorlan::ReplySurface*>("Text12")->lines();
        QCOMPARE(lines.size(), 6);
        QVERIFY2(lines[3].contains("  ip general failure  "), qPrintable(lines[3]));
        QCOMPARE(w.runStats().lost, 3.0);
    }
};

QTEST_MAIN(IcmpHintTest)
#include "icmp_hint_test.moc"
