#include "addressbook/AddressBook.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlet;

// What the address book costs, in a book of 10,000 stations: the reads that fill the fields at once
// on Enter, opening the book at start-up, and the durable write of a source's answer.
class BenchAddressBook : public QObject
{
    Q_OBJECT

    static constexpr int kStations = 10000;
    QTemporaryDir m_dir;
    std::unique_ptr<AddressBook> m_book;

    static QString callsign(int n) { return QStringLiteral("DL%1ABC").arg(n); }

    static StoredAnswer answer(LookupSource source, int n)
    {
        StoredAnswer a;
        a.source = source;
        a.address = {QStringLiteral("Station %1").arg(n), QStringLiteral("Hauptstraße %1").arg(n),
                     QStringLiteral("12345 Köln"), QStringLiteral("Germany")};
        a.qsl = QslInfo{QStringLiteral("via EA5XX"), QStringLiteral("Yes"), QString(), QStringLiteral("No")};
        a.answeredAt = QDateTime::currentDateTimeUtc().addSecs(n);
        return a;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString file = m_dir.filePath(QStringLiteral("quorlet-addressbook.sqlite"));
        {
            // The book makes its tables; one station is written through it, every source and a correction.
            AddressBook::Opening opening = AddressBook::open(file);
            QVERIFY2(opening.book, qPrintable(opening.message));
            for (LookupSource source : allLookupSources())
                QVERIFY(opening.book->storeAnswer(callsign(0), answer(source, 0)));
            QVERIFY(opening.book->storeCorrection(callsign(0), AddressLine::Address1, QStringLiteral("Corrected")));
        }
        {
            // The other stations are copies of it, made in one transaction: ten thousand durable writes
            // one by one would take minutes.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery query(db);
            const QString numbers =
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
                    .arg(kStations - 1);
            QVERIFY(db.transaction());
            QVERIFY2(
                query.exec(numbers +
                           QStringLiteral("INSERT INTO answer SELECT 'DL' || i || 'ABC', source, name || i, address1,"
                                          " address2, country, has_qsl, qsl_route, qsl_by_mail, qsl_by_eqsl,"
                                          " qsl_lotw, answered_at + i FROM n, answer")),
                qPrintable(query.lastError().text()));
            QVERIFY(query.exec(numbers + QStringLiteral("INSERT INTO correction SELECT 'DL' || i || 'ABC', line, text,"
                                                        " corrected_at FROM n, correction WHERE i % 10 = 0")));
            QVERIFY(db.commit());
            QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM answer")) && query.next());
            QCOMPARE(query.value(0).toInt(), kStations * 3);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
        AddressBook::Opening opening = AddressBook::open(file);
        QVERIFY2(opening.book, qPrintable(opening.message));
        m_book = std::move(opening.book);
    }

    void cleanupTestCase() { m_book.reset(); }

    // What the window reads on Enter before any source answers: the newest answer and the corrections
    // of the station, a different one each time.
    void readStoredAnswer()
    {
        int n = 0;
        QBENCHMARK
        {
            n = (n + 7919) % kStations;
            const std::optional<StoredAnswer> stored = m_book->lastAnswer(callsign(n));
            const StationCorrection corrected = m_book->correction(callsign(n));
            if (!stored ||
                stored->address.name != QStringLiteral("Station 0%1").arg(n ? QString::number(n) : QString()))
                QFAIL(qPrintable(QStringLiteral("no answer for %1: %2").arg(callsign(n), m_book->lastError())));
            Q_UNUSED(corrected);
        }
    }

    // Opening at start-up, which reads the whole file once to find damage early.
    void openBook()
    {
        const QString file = m_book->filePath();
        QBENCHMARK
        {
            AddressBook::Opening opening = AddressBook::open(file);
            if (!opening.book)
                QFAIL(qPrintable(opening.message));
        }
    }

    // A source's answer saved, as after every lookup, on the window's thread.
    void storeAnswer()
    {
        int n = 0;
        QBENCHMARK
        {
            n = (n + 7919) % kStations;
            if (!m_book->storeAnswer(callsign(n), answer(LookupSource::HamQth, n)))
                QFAIL(qPrintable(m_book->lastError()));
        }
    }
};

QTEST_GUILESS_MAIN(BenchAddressBook)
#include "bench_addressbook.moc"
