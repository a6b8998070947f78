// The preferences dialog on its own: the lookup order in, edited by ticks and Up/Down, out.

#include "Harness.h"
#include "settings/StoredSettings.h"
#include "ui/PreferencesDialog.h"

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
    void initTestCase() { MessageBox::answerInAdvance(true); }
    void init() { MessageBox::clearShown(); }
    void opening_data();
    void opening();
    void reorderAndTick();
    void lastTickedSourceStays();
    void myStationFillsTheSenderBlock();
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

    PreferencesDialog dialog(order);
    auto* list = child<QListWidget>(&dialog, "lstSources");
    QCOMPARE(list->accessibleName(), "Lookup Sources");
    QCOMPARE(Shown(list), shown);
    QCOMPARE(dialog.order(), out);
}

void TestPreferences::reorderAndTick()
{
    PreferencesDialog dialog({LookupSource::QrzPage});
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
    PreferencesDialog dialog({LookupSource::QrzPage, LookupSource::QrzXml});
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

void TestPreferences::myStationFillsTheSenderBlock()
{
    // Kept in the settings file: handed to the envelope session before the envelope opens.
    Harness h;
    StoredSettings stored;
    stored.myStation = {"DL1ABC", "Jörg Müller", "Hauptstraße 1", "", "Germany"};
    stored.docFileName = h.defaultDocument();
    QCOMPARE(writeStoredSettings(h.settingsFile(), "quorlet", stored, {}), QString());
    MainWindow& w = h.create();
    QCOMPARE(h.rec.events.mid(0, 3),
             QStringList({"start", "sender:DL1ABC|Jörg Müller|Hauptstraße 1|Germany", "open:Envelope D2U.docx"}));

    // Changed in Preferences (the call typed in lower case): into the envelope, and into the settings
    // file at once, where a run from the command line finds it.
    h.rec.events.clear();
    const auto change = [](const QString& call, const QString& address2, bool ok) {
        whenModal<PreferencesDialog>([=](PreferencesDialog* dialog) {
            auto* edit = child<QLineEdit>(dialog, "edtMyCall");
            QCOMPARE(edit->text(), "DL1ABC");
            edit->clear();
            QTest::keyClicks(edit, call);
            child<QLineEdit>(dialog, "edtMyAddress2")->setText(address2);
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
    };
    change("dl2xyz", "12345 Köln", false);
    action(&w, "actPreferences")->trigger();
    QVERIFY(h.rec.events.filter("sender:").isEmpty());
    change("dl1abc", "12345 Köln", true);
    action(&w, "actPreferences")->trigger();
    QCOMPARE(h.rec.events.filter("sender:"), QStringList{"sender:DL1ABC|Jörg Müller|Hauptstraße 1|12345 Köln|Germany"});
    const MyStation saved = readStoredSettings(h.settingsFile(), "quorlet", {}).values.myStation;
    QCOMPARE(QStringList({saved.call, saved.address2}), QStringList({"DL1ABC", "12345 Köln"}));
    QVERIFY(MessageBox::shown().isEmpty());

    // A sender block the office does not take: the user is told, and My station is kept all the same.
    h.envelope->writeError = QStringLiteral("the office said no");
    change("dl1abc", "54321 Bonn", true);
    action(&w, "actPreferences")->trigger();
    QCOMPARE(shownTexts(),
             QStringList{"Your address could not be written into the envelope's sender block: the office said no"});
    QCOMPARE(w.myStation().address2, "54321 Bonn");
    QCOMPARE(readStoredSettings(h.settingsFile(), "quorlet", {}).values.myStation.address2, "54321 Bonn");
}

QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
