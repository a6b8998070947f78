/*
 * Benchmarks settings storage along two routes. The file-based cases put a file into the shared
 * temporary directory and hand its path to one helper, which times reading it and writing it back.
 * The shape cases touch no disk: a data function builds XML in memory, and the timed body parses
 * it and checks whether it was accepted or refused.
 */
#include "settings/StoredSettings.h"
#include "settings/XmlIniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlet;

// Times one start-up read pass plus one close write pass, as the program runs them, and loading
// files of odd shapes: the time should grow with the size alone, whatever the shape.
class BenchSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Callback handed to the write pass; it reports success with a fixed position, so no running
    // Word is needed.
    static bool readWord(WordWindow* into, QString*)
    {
        into->top = 10;
        return true;
    }

    // Each iteration writes back the values it has just read to the same file, so from the second
    // iteration on the input is the previous one's output. QFAIL returns from this helper only, so
    // callers should do nothing after it that relies on success.
    void passes(const QString& file)
    {
        StoredSettings values;
        values.userName = QStringLiteral("DL1ABC");
        values.docFileName = QStringLiteral("/home/ham/Envelope D2U.docx");
        QBENCHMARK
        {
            const ReadPassResult r = readStoredSettings(file, QStringLiteral("quorlet"), QString());
            if (!r.error.isEmpty())
                QFAIL(qPrintable(r.error));
            const QString error = writeStoredSettings(file, QStringLiteral("quorlet"), r.values, &readWord);
            if (!error.isEmpty())
                QFAIL(qPrintable(error));
        }
    }

private Q_SLOTS:
    void realisticFile()
    {
        const QString file = m_dir.filePath(QStringLiteral("real.XML"));
        StoredSettings values;
        // The file has to exist before timing, so that the first read finds a complete one.
        QCOMPARE(writeStoredSettings(file, QStringLiteral("quorlet"), values, &readWord), QString());
        passes(file);
    }

    void tenThousandForeignElements()
    {
        const QString file = m_dir.filePath(QStringLiteral("foreign.XML"));
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n\t<Logbook>\n";
        for (int i = 0; i < 10000; ++i)
            xml += "\t\t<Qso" + QByteArray::number(i) + " Type=\"10\">DL" + QByteArray::number(i) + " 14.074 FT8</Qso" +
                   QByteArray::number(i) + ">\n";
        xml += "\t</Logbook>\n</root>\n";
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(xml);
        // Closing flushes the buffered bytes before the passes open the file by name.
        out.close();
        passes(file);
    }

    void loadByShape_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("loads");
        const auto wide = [](int kilobytes) {
            const QByteArray item = "<Item Type=\"9\">12345</Item>";
            // Whole items only: 175 KB is 179200 bytes, and at 27 bytes an item that gives 6637
            // copies.
            return "<root>" + item.repeated(kilobytes * 1024 / item.size()) + "</root>";
        };
        // Chains of elements as deep as a file may nest, one after the other.
        const auto deepest = [](int kilobytes) {
            // The root element takes one level itself, hence one less for the chain.
            const int depth = XmlIniFile::MaxDepth - 1;
            const QByteArray chain = QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
            return "<root>" + chain.repeated(kilobytes * 1024 / chain.size()) + "</root>";
        };
        QTest::newRow("wide, 175 KB") << wide(175) << true;
        QTest::newRow("wide, 700 KB") << wide(700) << true;
        QTest::newRow("deepest allowed, 175 KB") << deepest(175) << true;
        QTest::newRow("deepest allowed, 700 KB") << deepest(700) << true;
        QTest::newRow("40000 levels, 273 KB (refused)")
            << "<root>" + QByteArray("<a>").repeated(40000) + QByteArray("</a>").repeated(40000) + "</root>" << false;
    }
    void loadByShape()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, loads);
        QBENCHMARK
        {
            try {
                XmlIniFile ini(QString(), xml);
                QVERIFY(loads);
            } catch (const XmlIniError&) {
                // A refusal counts as a pass only for rows expected not to load.
                QVERIFY(!loads);
            }
        }
    }
};

QTEST_GUILESS_MAIN(BenchSettings)
#include "bench_settings.moc"
