// The preferences dialog on its own: the lookup order in, edited by ticks and Up/Down, out.

#include "Harness.h"
#include "ui/uPreferences.h"

#include <QListWidget>

using namespace quorlet;
using namespace quorlet::test;

Q_DECLARE_METATYPE(quorlet::LookupSource)

namespace {

// The list as the user sees it: "[x] QRZ page", "[ ] HamQTH", ...
QStringList Shown(const QListWidget* list)
{
    QStringList rows;
    for (int row = 0; row < list->count(); ++row)
        rows << (list->item(row)->checkState() == Qt::Checked ? "[x] " : "[ ] ") + list->item(row)->text();
    return rows;
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

private slots:
    void opening_data();
    void opening();
    void reorderAndTick();
    void lastTickedSourceStays();
};

void TestPreferences::opening_data()
{
    QTest::addColumn<QList<LookupSource>>("order");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QList<LookupSource>>("out"); // order() before any change

    using S = LookupSource;

    QTest::newRow("default") << QList<S>{S::QrzPage} << QStringList{"[x] QRZ page", "[ ] QRZ XML", "[ ] HamQTH"}
                             << QList<S>{S::QrzPage};
    QTest::newRow("HamQTH, then the QRZ page")
        << QList<S>{S::HamQth, S::QrzPage} << QStringList{"[x] HamQTH", "[x] QRZ page", "[ ] QRZ XML"}
        << QList<S>{S::HamQth, S::QrzPage};
    QTest::newRow("all three") << QList<S>{S::QrzXml, S::HamQth, S::QrzPage}
                               << QStringList{"[x] QRZ XML", "[x] HamQTH", "[x] QRZ page"}
                               << QList<S>{S::QrzXml, S::HamQth, S::QrzPage};
    QTest::newRow("repeated source") << QList<S>{S::HamQth, S::HamQth}
                                     << QStringList{"[x] HamQTH", "[ ] QRZ page", "[ ] QRZ XML"} << QList<S>{S::HamQth};
    QTest::newRow("empty order: the QRZ page")
        << QList<S>{} << QStringList{"[x] QRZ page", "[ ] QRZ XML", "[ ] HamQTH"} << QList<S>{S::QrzPage};
}

void TestPreferences::opening()
{
    QFETCH(QList<LookupSource>, order);
    QFETCH(QStringList, shown);
    QFETCH(QList<LookupSource>, out);

    TfrmPreferences dialog(order);
    auto* list = child<QListWidget>(&dialog, "lstSources");
    QCOMPARE(list->accessibleName(), "Lookup Sources");
    QCOMPARE(Shown(list), shown);
    QCOMPARE(dialog.order(), out);
}

void TestPreferences::reorderAndTick()
{
    TfrmPreferences dialog({LookupSource::QrzPage});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* list = child<QListWidget>(&dialog, "lstSources");
    auto* up = child<QPushButton>(&dialog, "btnUp");
    auto* down = child<QPushButton>(&dialog, "btnDown");
    QCOMPARE(list->currentRow(), 0);
    QVERIFY(!up->isEnabled());
    QVERIFY(down->isEnabled());

    // HamQTH ticked with the keyboard and moved to the top.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(dialog.order(), (QList<LookupSource>{LookupSource::QrzPage, LookupSource::HamQth}));
    QVERIFY(!down->isEnabled());
    up->click();
    up->click();
    QCOMPARE(Shown(list), (QStringList{"[x] HamQTH", "[x] QRZ page", "[ ] QRZ XML"}));
    QCOMPARE(list->currentRow(), 0); // the moved source stays selected
    QVERIFY(!up->isEnabled());
    QCOMPARE(dialog.order(), (QList<LookupSource>{LookupSource::HamQth, LookupSource::QrzPage}));

    // An unticked source moved between them is still not asked.
    list->setCurrentRow(2);
    up->click();
    QCOMPARE(Shown(list), (QStringList{"[x] HamQTH", "[ ] QRZ XML", "[x] QRZ page"}));
    QCOMPARE(dialog.order(), (QList<LookupSource>{LookupSource::HamQth, LookupSource::QrzPage}));
    down->click();
    down->click(); // at the bottom already: nothing moves
    QCOMPARE(Shown(list), (QStringList{"[x] HamQTH", "[x] QRZ page", "[ ] QRZ XML"}));
}

void TestPreferences::lastTickedSourceStays()
{
    TfrmPreferences dialog({LookupSource::QrzPage, LookupSource::QrzXml});
    auto* list = child<QListWidget>(&dialog, "lstSources");
    list->item(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(dialog.order(), QList<LookupSource>{LookupSource::QrzXml});
    // The last one cannot go.
    list->item(1)->setCheckState(Qt::Unchecked);
    QCOMPARE(list->item(1)->checkState(), Qt::Checked);
    QCOMPARE(dialog.order(), QList<LookupSource>{LookupSource::QrzXml});
    // Once another is ticked, it can.
    list->item(2)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Unchecked);
    QCOMPARE(dialog.order(), QList<LookupSource>{LookupSource::HamQth});
}

QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
