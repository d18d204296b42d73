// The result table's widgets on their own: the "No." column keeps the layout's
// place for the numbers that fit it and grows for those that do not, up to the
// 32,768 entries of the largest scan. The tooltips show the texts that hosts and
// files supply as they stand.
#include "hardware_vendors/ieee_csv.hpp"
#include "scanner/ui/result_grid.hpp"
#include "shown_text.hpp"
#include "ui_kit/qt_text.hpp"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QtTest>

#include <chrono>
#include <future>

using vorlan::ResultGrid;
using vorlan::RowView;

namespace {

// The rows for entries first..first + 25, numbered from first + 1.
std::vector<RowView> RowsFrom(int first) {
    std::vector<RowView> rows;
    for (int entry = first; entry < first + vorlan::TableRows; ++entry)
        rows.push_back(vorlan::EntryRow(vorlan::HostRecordOf({"10.0.0.1", "1", "", "", "", "64"}), entry));
    return rows;
}

// The layout's place of the "No." labels, in pixels: 45 twips from the box's left
// edge, 475 wide; the IP column starts at 565.
constexpr int LayoutLeft = 45 / 15, LayoutRight = 45 / 15 + 475 / 15, IpLeft = 565 / 15;

} // namespace

class ResultGridTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void numberColumn() {
        ResultGrid grid(nullptr);
        const struct {
            const char* name;
            int first;
        } rows[] = {
            {"numbers 1 to 26", 0},         {"four digits", 9973},
            {"four and five digits", 9980}, {"the last entries of 32,768", 32742},
            {"numbers 1 to 26 again", 0},
        };
        for (const auto& row : rows) {
            const std::vector<RowView> shown = RowsFrom(row.first);
            grid.showRows(shown);
            const QFontMetrics metrics(grid.rowLabel(0, 0)->font());
            int widest = 0;
            for (const RowView& view : shown) widest = std::max(widest, metrics.horizontalAdvance(view.number.c_str()));
            for (int r = 0; r < vorlan::TableRows; ++r) {
                const QLabel* number = grid.rowLabel(0, r);
                QCOMPARE(number->text(), QString::fromStdString(shown[size_t(r)].number));
                QVERIFY2(metrics.horizontalAdvance(number->text()) <= number->width(), row.name); // shown whole
                if (widest <= LayoutRight - LayoutLeft) {
                    QVERIFY2(number->x() == LayoutLeft && number->width() == LayoutRight - LayoutLeft, row.name);
                } else {
                    // Grown only as much as needed, into the margin on its left first, so that
                    // the numbers keep their right edge while the margin lasts; never into the
                    // IP column.
                    const int right = number->x() + number->width();
                    QVERIFY2(number->width() == widest && number->x() >= 0, row.name);
                    QVERIFY2(right == std::max(LayoutRight, widest) && right <= IpLeft, row.name);
                }
                QCOMPARE(number->y(), grid.rowLabel(1, r)->y());
            }
        }
        grid.clearRows();
        QCOMPARE(grid.rowLabel(0, 25)->geometry().left(), LayoutLeft);
        QCOMPARE(grid.rowLabel(0, 25)->width(), LayoutRight - LayoutLeft);
    }

    // Each row's Host Name label (sHOST) carries its tip, the rows beyond the tips
    // none; the other labels never get one.
    // The vendor list loads on a thread of its own: a tooltip asked for meanwhile
    // says so at once, and the vendor comes in once the list is there.
    void vendorTipsDoNotWaitForTheList() {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        vorlan::VendorLookup vendors([released] {
            released.wait_for(std::chrono::seconds(10)); // bounded: a grid that waits still ends
            vorlan::VendorList list;
            list.add(vorlan::ParseIeeeCsv("MA-L,002272,Slow Corp.,\r\n"));
            return list;
        });
        ResultGrid grid(nullptr, std::move(vendors));
        std::vector<RowView> rows;
        rows.push_back(vorlan::EntryRow(vorlan::HostRecordOf({"10.0.0.1", "1", "", "00-22-72-01-02-03", "", "64"}), 0));
        grid.showRows(rows);
        QLabel* mac = grid.findChild<QLabel*>("sMAC0");
        QVERIFY(mac);
        QCOMPARE(mac->text(), QString("00-22-72-01-02-03"));
        QElapsedTimer waited;
        waited.start();
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), mac->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(mac, &hover);
        QVERIFY2(waited.elapsed() < 5000, "the tooltip waited for the list");
        QCOMPARE(mac->toolTip(), QString("Loading the vendor list..."));
        release.set_value();
        QTRY_COMPARE_WITH_TIMEOUT(mac->toolTip(), QString("Slow Corp."), 10000);
    }

    void hostNameTips() {
        ResultGrid grid(nullptr);
        grid.showRows(RowsFrom(0), {"Name from DNS", "", "Name from mDNS: box7.local\nModel: Box"});
        QCOMPARE(grid.findChild<QLabel*>("sHOST0")->toolTip(), QString("Name from DNS"));
        QCOMPARE(grid.rowLabel(ResultGrid::HostColumn, 1)->toolTip(), QString());
        QCOMPARE(grid.rowLabel(ResultGrid::HostColumn, 2)->toolTip(),
                 QString("Name from mDNS: box7.local\nModel: Box"));
        QCOMPARE(grid.rowLabel(ResultGrid::HostColumn, 3)->toolTip(), QString());
        for (int c = 0; c < ResultGrid::Columns; ++c)
            if (c != ResultGrid::HostColumn) QCOMPARE(grid.rowLabel(c, 0)->toolTip(), QString());
        grid.showRows(RowsFrom(0));
        QCOMPARE(grid.rowLabel(ResultGrid::HostColumn, 0)->toolTip(), QString());
        grid.showRows(RowsFrom(0), {"Name from DNS"});
        grid.clearRows();
        QCOMPARE(grid.rowLabel(ResultGrid::HostColumn, 0)->toolTip(), QString());
    }

    // A host's name and model, a vendor's name and a name from an earlier scan
    // that look like HTML show as text: no heading, no colour, no picture.
    void outsideTextsShowAsTheyStand_data() {
        using vorlan::testing::HostileText;
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("host name") << int(ResultGrid::HostColumn) << "Name from mDNS: " + HostileText;
        QTest::newRow("host model") << int(ResultGrid::HostColumn)
                                    << "Name from mDNS: box.local\nModel: " + HostileText + "\n  two blanks";
        QTest::newRow("escaped text") << int(ResultGrid::HostColumn) << "Name from DNS &lt;b&gt; &amp;";
        QTest::newRow("plain name") << int(ResultGrid::HostColumn) << "Name from LLMNR: a<b & c>d";
        QTest::newRow("history mark") << 1 << HostileText + "\nFirst seen: 2024-01-02 03:04:05";
        QTest::newRow("vendor") << 4 << HostileText;
    }
    void outsideTextsShowAsTheyStand() {
        QFETCH(int, column);
        QFETCH(QString, text);
        const std::string outside = text.toStdString();
        std::string quoted; // as an RFC 4180 field
        for (char c : outside) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        ResultGrid grid(nullptr, vorlan::VendorLookup([quoted] {
                            vorlan::VendorList list;
                            list.add(
                                vorlan::ParseIeeeCsv("Registry,Assignment,Organization Name,Organization Address\r\n"
                                                     "MA-L,00163E,\"" +
                                                     quoted + "\",\r\n"));
                            return list;
                        }));
        std::vector<RowView> rows = RowsFrom(0);
        rows[0].macAddress = "00-16-3E-00-00-01";
        grid.showRows(rows, {column == ResultGrid::HostColumn ? outside : ""},
                      {vorlan::RowMark{column == 1 ? text : "", false}});
        grid.show();
        if (column == 4) { // the vendor list loads off the window's thread first
            vorlan::testing::HoverAndShow(grid.rowLabel(column, 0));
            QTRY_VERIFY_WITH_TIMEOUT(grid.rowLabel(column, 0)->toolTip() != QString("Loading the vendor list..."),
                                     10000);
            // The tip put in once the list is there shows as it stands, too.
            QCOMPARE(grid.rowLabel(column, 0)->toolTip(), vorlan::LiteralText(text));
        }
        QCOMPARE(vorlan::testing::HoverAndShow(grid.rowLabel(column, 0)), text);
    }
};

QTEST_MAIN(ResultGridTest)
#include "result_grid_test.moc"
