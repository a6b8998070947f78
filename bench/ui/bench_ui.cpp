// Costs of the window's own work, on fake sessions: start-up (settings read included), one Find
// that fills the envelope, and reading the version record from the built program.

#include "../../tests/ui/Harness.h"
#include "ui/MessageBoxes.h"
#include "app/VersionInfo.h"

using namespace quorlet;
using namespace quorlet::test;

class BenchUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MessageBox::answerInAdvance(true); }

    void startUp()
    {
        Harness h;
        QBENCHMARK
        {
            h.create();
            h.window.reset();
        }
    }

    void findFillsTheEnvelope()
    {
        Harness h;
        h.setupSite = [](FakeSite& site) { site.lookupResult = station(); };
        TfrmMain& w = h.create();
        child<QLineEdit>(&w, "edtCallsign")->setText("W1AW");
        QAction* find = action(&w, "actFind");
        QBENCHMARK
        {
            find->trigger();
        }
        QCOMPARE(h.rec.rows[4], "United States");
    }

    void versionRecordOfTheProgram()
    {
        QString version;
        QBENCHMARK
        {
            version = GetVersionInfoString(QStringLiteral(QUORLET_BINARY_DIR "/quorlet"), 3);
        }
        QVERIFY(!version.isEmpty());
    }
};

QTEST_MAIN(BenchUi)
#include "bench_ui.moc"
