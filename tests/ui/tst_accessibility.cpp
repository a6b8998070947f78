// What a screen reader hears of the windows: the real windows on fake sessions, under Xvfb, read
// through a private AT-SPI bus by a pyatspi client in a process of its own (atspi_reader.py).

#include "Harness.h"
#include "ui/QueueWindow.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace quorlet;
using namespace quorlet::test;

namespace {

// The screen reader's side: one reader process on the application, its lines as they come.
class Reader
{
public:
    ~Reader()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Starts reading this process; true once it listens.
    bool start()
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
        m_process.start(QStringLiteral(QUORLET_PYTHON),
                        {QStringLiteral(QUORLET_ATSPI_READER), QString::number(QCoreApplication::applicationPid())});
        // The application answers the reader's questions from its event loop: keep it turning.
        return QTest::qWaitFor([this] { return m_ready || m_process.state() == QProcess::NotRunning; }, 30000) &&
               m_ready;
    }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    // The changes heard so far of objects with this role and description (what the object is).
    QList<QJsonObject> heard(const QString& event, const QString& role, const QString& description = {}) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& line : m_events) {
            if (line.value("event").toString() == event && line.value("role").toString() == role &&
                (description.isEmpty() || line.value("description").toString() == description))
                found << line;
        }
        return found;
    }
    // The words read back at each change of the description of objects with this role and name.
    QStringList descriptionsHeard(const QString& role, const QString& name) const
    {
        QStringList words;
        for (const QJsonObject& line : m_events) {
            if (line.value("event").toString() == QLatin1String("object:property-change:accessible-description") &&
                line.value("role").toString() == role && line.value("name").toString() == name)
                words << line.value("description").toString();
        }
        return words;
    }
    // Every object of the application as the reader sees it now.
    QList<QJsonObject> tree()
    {
        m_tree.reset();
        m_process.write("dump\n");
        if (!QTest::qWaitFor([this] { return m_tree.has_value(); }, 10000))
            return {};
        return *m_tree;
    }

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            const QJsonObject line = QJsonDocument::fromJson(m_process.readLine()).object();
            if (line.contains("ready")) {
                m_ready = true;
            } else if (line.contains("tree")) {
                QList<QJsonObject> objects;
                for (const QJsonValue& object : line.value("tree").toArray())
                    objects << object.toObject();
                m_tree = objects;
            } else if (line.contains("event")) {
                m_events << line;
            }
        }
    }

    QProcess m_process;
    bool m_ready = false;
    QList<QJsonObject> m_events;
    std::optional<QList<QJsonObject>> m_tree;
};

QJsonObject object(const QString& role, const QString& name, const QString& description)
{
    return {{"role", role}, {"name", name}, {"description", description}};
}

QJsonObject heardAs(QJsonObject line)
{
    line.remove("event");
    return line;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageBox::answerInAdvance(true);
        // Only with the accessibility bus of the test fixture does Qt speak AT-SPI; it connects
        // to it once the event loop runs.
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "no accessibility bus: run the test through CTest", 10000);
    }

    void statusLineIsHeard()
    {
        Harness h;
        h.loggedIn = true;
        h.withBook = true;
        h.setupSite = [](FakeSite& site) { site.lookupResult = station(); };
        MainWindow& w = h.create();
        QVERIFY(showWithoutLogin(w));
        Reader reader;
        QVERIFY2(reader.start(), qPrintable(reader.errors()));

        lookUp(w, "W1AW");
        const QString found = statusLineOf(w);
        QCOMPARE(found, "QRZ page");
        // Announced as it changes, and there to read afterwards. (The reader reads the words when
        // it hears of a change, as a screen reader does: by then they may be newer.)
        const QString nameChange = QStringLiteral("object:property-change:accessible-name");
        QTRY_VERIFY_WITH_TIMEOUT(!reader.heard(nameChange, "label", "Status").isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(heardAs(reader.heard(nameChange, "label", "Status").constLast()),
                                  object("label", found, "Status"), 10000);
        QVERIFY(reader.tree().contains(object("label", found, "Status")));

        const qsizetype before = reader.heard(nameChange, "label", "Status").size();
        leaveBoxWith(w, "edtAddress1", "PO Box 7");
        QCOMPARE(statusLineOf(w), "W1AW: your correction is kept");
        QTRY_VERIFY_WITH_TIMEOUT(reader.heard(nameChange, "label", "Status").size() > before, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(heardAs(reader.heard(nameChange, "label", "Status").constLast()),
                                  object("label", "W1AW: your correction is kept", "Status"), 10000);
    }

    void queueProgressIsHeard()
    {
        Harness h;
        h.loggedIn = true;
        h.setupSite = [](FakeSite& site) { site.lookupResult = station(); };
        MainWindow& w = h.create();
        QVERIFY(showWithoutLogin(w));
        // Two stations owed a card, their addresses looked up.
        const QString log = h.dir.filePath("owed.adi");
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<ADIF_VER:5>3.1.4 <EOH>\n"
                   "<CALL:5>W1ABC <QSO_DATE:8>20240102 <QSL_SENT:1>R <EOR>\n"
                   "<CALL:5>K1XYZ <QSO_DATE:8>20240103 <QSL_SENT:1>R <EOR>\n");
        file.close();
        Reader reader;
        QVERIFY2(reader.start(), qPrintable(reader.errors()));

        w.openLog(log);
        QVERIFY(w.queueWindow());
        QSignalSpy finished(w.queueWindow(), &QueueWindow::lookupsFinished);
        QVERIFY(finished.wait(20000));
        QCOMPARE(h.rec.events.filter("lookup:").size(), 2);

        // Each step is announced with the bar's words; the last one is all done.
        QTRY_VERIFY_WITH_TIMEOUT(reader.descriptionsHeard("progress bar", "Address lookups").contains("100%"), 10000);
        const QStringList steps = reader.descriptionsHeard("progress bar", "Address lookups");
        QVERIFY2(steps.size() >= 2, qPrintable(steps.join(u' ')));
        for (const QString& step : steps)
            QVERIFY2(QRegularExpression("^(0|50|100)%$").match(step).hasMatch(), qPrintable(steps.join(u' ')));
        const auto* bar = child<QProgressBar>(w.queueWindow(), "pbLookups");
        QVERIFY(reader.tree().contains(object("progress bar", "Address lookups", bar->text())));

        // The count line beside the filter is read by its words.
        const QString counts = QStringLiteral("2 QSOs read: requested 2 · received 0 · unsent 0");
        QCOMPARE(child<QLabel>(w.queueWindow(), "lblCounts")->text(), counts);
        QVERIFY(reader.tree().contains(object("label", counts, "QSO counts")));
    }

    // Logged in nowhere, the queue says why its addresses stay missing, and a screen reader hears it.
    void queueNoticeIsHeard()
    {
        Harness h;
        MainWindow& w = h.create();
        QVERIFY(showWithoutLogin(w));
        const QString log = h.dir.filePath("owed.adi");
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<CALL:5>W1ABC <QSO_DATE:8>20240102 <QSL_SENT:1>R <EOR>\n");
        file.close();
        Reader reader;
        QVERIFY2(reader.start(), qPrintable(reader.errors()));

        w.openLog(log);
        QVERIFY(w.queueWindow());
        const QString notice = QStringLiteral("Not logged in: addresses are not looked up. Login… (Ctrl+L) lets your "
                                              "lookup sources fill in the incomplete rows.");
        QTRY_COMPARE(child<QLabel>(w.queueWindow(), "lblSources")->text(), notice);
        const QString nameChange = QStringLiteral("object:property-change:accessible-name");
        QTRY_VERIFY_WITH_TIMEOUT(!reader.heard(nameChange, "label", "Lookup sources").isEmpty(), 10000);
        QCOMPARE(heardAs(reader.heard(nameChange, "label", "Lookup sources").constLast()),
                 object("label", notice, "Lookup sources"));
        QVERIFY(reader.tree().contains(object("label", notice, "Lookup sources")));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
