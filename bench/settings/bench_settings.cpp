#include "settings/StoredSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlet;

// Times one start-up read pass plus one close write pass, as the program runs them.
class BenchSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static bool readWord(WordWindow* into, QString*)
    {
        into->top = 10;
        return true;
    }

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
        out.close();
        passes(file);
    }
};

QTEST_GUILESS_MAIN(BenchSettings)
#include "bench_settings.moc"
