// The monitor window on the offscreen platform.
#include "monitor/form_main.hpp"

#include <QtTest>

class FormMainTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowSizeAndName() {
        vorlan::FormMain window;
        window.show();
        QCOMPARE(window.objectName(), QString("FormMain"));
        QCOMPARE(window.size(), QSize(11940 / 15, 8130 / 15));
    }
};

QTEST_MAIN(FormMainTest)
#include "form_main_test.moc"
