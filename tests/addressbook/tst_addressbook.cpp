/*
 * Tests the address book against real SQLite files: what it stores and gives back, who may read
 * its files, and what opening does with a file that is damaged, locked, newer or in a former
 * place. Every test function, and every data row, gets a temporary folder of its own, made in init
 * and removed in cleanup. Tests that need only a working book take it from openBook, while those
 * about messages call AddressBook::open and look at the whole result. A second SQLite connection
 * plays the part of another program, and raw file contents are compared to show that a file was
 * left untouched or kept aside unchanged.
 */
#include "addressbook/AddressBook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorlet;

namespace {

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole contents, so a shorter text leaves no tail of the old one. False also when
// fewer bytes were taken than given.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The permission bits of a file, as ls shows them (0600).
int modeOf(const QString& path)
{
    // The mask 07777 drops the file type and keeps the permission bits with setuid, setgid and
    // sticky. A file that cannot be examined gives -1, which equals no expected mode.
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QDateTime utc(const char* text)
{
    // Text without an offset is parsed as local time. Setting the spec afterwards keeps the clock
    // reading and only declares it UTC, so 10:00 stays 10:00 in whatever zone the tests run.
    QDateTime at = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    at.setTimeSpec(Qt::UTC);
    return at;
}

// Makes an answer whose address lines are the same each time, so that tests tell answers apart by
// name, source and time. The letters ß and ö show whether text outside ASCII survives storage.
StoredAnswer answer(LookupSource source, const QString& name, const QDateTime& at, bool withQsl = true)
{
    StoredAnswer a;
    a.source = source;
    a.address = {name, QStringLiteral("Hauptstraße 1, Hinterhaus"), QStringLiteral("12345 Köln"),
                 QStringLiteral("Germany")};
    // Without this the optional stays unset, which stands for an answer that brought no QSL
    // details. One of the four texts is left null on purpose of having a field without a value.
    if (withQsl)
        a.qsl = QslInfo{QStringLiteral("via EA5XX"), QStringLiteral("Yes"), QString(), QStringLiteral("No")};
    a.answeredAt = at;
    return a;
}

void compareAnswers(const std::optional<StoredAnswer>& actual, const StoredAnswer& expected)
{
    // A failed check returns from this function only; the calling test is marked as failed but
    // runs on.
    QVERIFY(actual.has_value());
    QCOMPARE(actual->source, expected.source);
    QCOMPARE(actual->address.name, expected.address.name);
    QCOMPARE(actual->address.address1, expected.address.address1);
    QCOMPARE(actual->address.address2, expected.address.address2);
    QCOMPARE(actual->address.country, expected.address.country);
    // Compared before the fields, so that the dereferences below find a value on both sides.
    QCOMPARE(actual->qsl.has_value(), expected.qsl.has_value());
    if (expected.qsl) {
        QCOMPARE(actual->qsl->route, expected.qsl->route);
        QCOMPARE(actual->qsl->byMail, expected.qsl->byMail);
        QCOMPARE(actual->qsl->byEqsl, expected.qsl->byEqsl);
        QCOMPARE(actual->qsl->lotw, expected.qsl->lotw);
    }
    QCOMPARE(actual->answeredAt, expected.answeredAt);
    // Two QDateTime values are equal when they name the same instant, whatever their time spec, so
    // the spec needs a check of its own. An undated answer has none to check.
    if (actual->answeredAt.isValid())
        QCOMPARE(actual->answeredAt.timeSpec(), Qt::UTC);
}

// A connection of another program to the same file, for locking it or writing it behind the book's back.
class OtherProgram
{
public:
    // Qt keeps connections by name, so the counter gives each object a new one: "other-1", then
    // "other-2". With a busy timeout of 0 a statement that meets a lock fails at once instead of
    // waiting.
    explicit OtherProgram(const QString& path)
        : m_name(QStringLiteral("other-%1").arg(++s_count)),
          m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name))
    {
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        m_db.open();
    }
    ~OtherProgram()
    {
        // The order matters: removeDatabase warns about a connection still in use while a
        // QSqlDatabase refers to it, so the member is replaced by an empty one first. Closing also
        // gives up the locks, which lets a test free the file by ending a scope.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    // The query ends with this call, but the connection stays open, and with it a transaction
    // begun by the statement.
    bool exec(const QString& statement)
    {
        QSqlQuery query(m_db);
        if (query.exec(statement))
            return true;
        qWarning() << statement << query.lastError().text();
        return false;
    }

private:
    static inline int s_count = 0;
    // Must stay declared before m_db, whose initializer uses the name.
    QString m_name;
    QSqlDatabase m_db;
};

} // namespace

// Holds the temporary folder of the running test and the umask to give back at the end. Qt Test
// calls init and cleanup around each test function and data row, and initTestCase and
// cleanupTestCase once around them all.
class TestAddressBook : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The umask found at the start, put back by cleanupTestCase.
    mode_t m_umask = 0;

    QString path(const QString& name = QStringLiteral("quorlet-addressbook.sqlite")) const
    {
        return m_dir->filePath(name);
    }

    // Returns null when the book could not be opened, with the reason in the test log. A message
    // that comes along with a usable book is logged as well and does not fail the test by itself.
    static std::unique_ptr<AddressBook> openBook(const QString& file)
    {
        AddressBook::Opening opening = AddressBook::open(file);
        if (!opening.message.isEmpty())
            qWarning() << opening.message;
        return std::move(opening.book);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The usual desktop umask: SQLite alone would make the files readable by everyone.
        m_umask = ::umask(022);
    }
    void cleanupTestCase() { ::umask(m_umask); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        // A folder made unwritable by a test is given back so that it can be removed.
        QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_dir.reset();
    }

    void pathBesideSettings_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("book");
        QTest::newRow("installed") << "/home/ham/.config/quorlet/quorlet.XML"
                                   << "/home/ham/.config/quorlet/quorlet-addressbook.sqlite";
        // Only the last suffix goes: "qsl.v2.XML" keeps "qsl.v2" as its base.
        QTest::newRow("renamed program, dots in name") << "/opt/q/qsl.v2.XML"
                                                       << "/opt/q/qsl.v2-addressbook.sqlite";
        // The dot in "Co.d" belongs to the folder and must not be taken for the start of a suffix.
        QTest::newRow("folder with spaces and a dot") << "/home/ham/QSL & Co.d/quorlet.XML"
                                                      << "/home/ham/QSL & Co.d/quorlet-addressbook.sqlite";
    }
    void pathBesideSettings()
    {
        QFETCH(QString, settings);
        QFETCH(QString, book);
        QCOMPARE(AddressBook::pathBeside(settings), book);
    }

    // What one instance wrote, a new instance on the same file reads, and so does one open beside it.
    void keepsAnswersAndCorrectionsAcrossInstances()
    {
        // The apostrophe would break a statement put together without quoting or binding, and the
        // 123 milliseconds would be lost in a time stored by the second.
        const StoredAnswer page =
            answer(LookupSource::QrzPage, QStringLiteral("Jürgen O'Brien"), utc("2026-11-02T10:00:00.123"));
        // The opposite case: no time and no QSL details, which must come back as missing and not
        // as made-up values.
        const StoredAnswer hamqth = answer(LookupSource::HamQth, QStringLiteral("J. O'Brien"), QDateTime(), false);
        {
            auto book = openBook(path());
            QVERIFY(book);
            QVERIFY2(book->storeAnswer(QStringLiteral("DL1ABC"), page), qPrintable(book->lastError()));
            QVERIFY(book->storeAnswer(QStringLiteral("DL1ABC"), hamqth));
            QVERIFY(
                book->storeCorrection(QStringLiteral("DL1ABC"), AddressLine::Address2, QStringLiteral("D-12345 Köln")));
            // Opened while the first book is still open, so the answer must be visible to others
            // before its writer closes.
            auto beside = openBook(path());
            QVERIFY(beside);
            compareAnswers(beside->lastAnswer(QStringLiteral("DL1ABC"), LookupSource::QrzPage), page);
        }
        // Both earlier books were closed at the end of the scope, so what is read now comes from
        // the files alone.
        auto book = openBook(path());
        QVERIFY(book);
        compareAnswers(book->lastAnswer(QStringLiteral("DL1ABC"), LookupSource::QrzPage), page);
        compareAnswers(book->lastAnswer(QStringLiteral("DL1ABC"), LookupSource::HamQth), hamqth);
        // Neither a source that never answered nor an unknown station counts as an error: the
        // result is empty, and lastError stays empty as well.
        QVERIFY(!book->lastAnswer(QStringLiteral("DL1ABC"), LookupSource::QrzXml));
        QCOMPARE(book->correction(QStringLiteral("DL1ABC")).lines[2], QStringLiteral("D-12345 Köln"));
        QVERIFY(!book->lastAnswer(QStringLiteral("W1AW")));
        QCOMPARE(book->lastError(), QString());
    }

    void newestAnswerOfAnySource()
    {
        auto book = openBook(path());
        QVERIFY(book);
        const QString call = QStringLiteral("EA5XX");
        QVERIFY(book->storeAnswer(call,
                                  answer(LookupSource::HamQth, QStringLiteral("hamqth"), utc("2026-11-02T10:00:00"))));
        QVERIFY(
            book->storeAnswer(call, answer(LookupSource::QrzXml, QStringLiteral("xml"), utc("2026-11-03T10:00:00"))));
        QVERIFY(
            book->storeAnswer(call, answer(LookupSource::QrzPage, QStringLiteral("page"), utc("2026-11-01T10:00:00"))));
        // Takes the place of the answer of 1 November from the same source, though it has no time.
        // It must not rank above dated answers, so the one of 3 November is still the newest.
        QVERIFY(book->storeAnswer(call, answer(LookupSource::QrzPage, QStringLiteral("undated"), QDateTime())));
        QCOMPARE(book->lastAnswer(call)->address.name, QStringLiteral("xml"));

        // A source's new answer replaces its old one, and may become the newest of all.
        QVERIFY(book->storeAnswer(
            call, answer(LookupSource::HamQth, QStringLiteral("hamqth 2"), utc("2026-11-04T10:00:00"))));
        QCOMPARE(book->lastAnswer(call)->address.name, QStringLiteral("hamqth 2"));
        QCOMPARE(book->lastAnswer(call, LookupSource::HamQth)->address.name, QStringLiteral("hamqth 2"));
        // Asked for by its source, the undated answer is found, and the one it replaced is gone.
        QCOMPARE(book->lastAnswer(call, LookupSource::QrzPage)->address.name, QStringLiteral("undated"));

        // Of two answers given at the same time, the one written last.
        QVERIFY(
            book->storeAnswer(call, answer(LookupSource::QrzXml, QStringLiteral("xml 2"), utc("2026-11-04T10:00:00"))));
        // Both answers carry 4 November, 10:00, so the time alone cannot decide between them.
        QCOMPARE(book->lastAnswer(call)->address.name, QStringLiteral("xml 2"));
    }

    void correctionsLineByLine()
    {
        auto book = openBook(path());
        QVERIFY(book);
        const QString call = QStringLiteral("G3SWH");
        QVERIFY(book->correction(call).isEmpty());
        // The lower bound for the time of the correction, checked at the end with one millisecond
        // of slack.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QVERIFY(book->storeCorrection(call, AddressLine::Address1, QStringLiteral("1 Old Road")));
        QVERIFY(book->storeCorrection(call, AddressLine::Country, QStringLiteral("England")));
        // The second correction of the same line replaces the first, while Country, corrected in
        // between, must stay as it is.
        QVERIFY(book->storeCorrection(call, AddressLine::Address1, QStringLiteral("2 New Road")));
        // A line the user emptied is a correction too: the empty text, not a line never corrected.
        QVERIFY(book->storeCorrection(call, AddressLine::Name, QString()));
        // A new answer leaves the corrections alone.
        QVERIFY(book->storeAnswer(call, answer(LookupSource::HamQth, QStringLiteral("Fresh"), before)));

        const StationCorrection c = book->correction(call);
        // Tells the emptied line from one never corrected, as lines[2] is below: the first holds
        // an empty text, the second holds nothing. The comparison after it needs the value to be
        // there.
        QVERIFY(c.lines[0].has_value());
        QCOMPARE(*c.lines[0], QString());
        QCOMPARE(c.lines[1], QStringLiteral("2 New Road"));
        QVERIFY(!c.lines[2].has_value());
        QCOMPARE(c.lines[3], QStringLiteral("England"));
        QVERIFY(c.correctedAt >= before.addMSecs(-1));
        QVERIFY(c.correctedAt <= QDateTime::currentDateTimeUtc());
        QCOMPARE(c.correctedAt.timeSpec(), Qt::UTC);
    }

    void forgetRemovesOneStation()
    {
        auto book = openBook(path());
        QVERIFY(book);
        const QDateTime at = utc("2026-11-02T10:00:00");
        // The two callsigns differ in their last letter only, so a deletion that matched too
        // loosely would show. Each gets two answers and a correction, because forgetting has to
        // reach all of them.
        for (const QString& call : {QStringLiteral("DL1ABC"), QStringLiteral("DL1ABD")}) {
            QVERIFY(book->storeAnswer(call, answer(LookupSource::QrzPage, call, at)));
            QVERIFY(book->storeAnswer(call, answer(LookupSource::HamQth, call, at)));
            QVERIFY(book->storeCorrection(call, AddressLine::Name, call));
        }
        // Written in lower case with spaces around it, to show that forget brings the callsign to
        // the same key as storing does.
        QVERIFY(book->forget(QStringLiteral(" dl1abc ")));
        QVERIFY(!book->lastAnswer(QStringLiteral("DL1ABC")));
        QVERIFY(!book->lastAnswer(QStringLiteral("DL1ABC"), LookupSource::HamQth));
        QVERIFY(book->correction(QStringLiteral("DL1ABC")).isEmpty());
        // The neighbour keeps both its answer and its correction.
        QCOMPARE(book->lastAnswer(QStringLiteral("DL1ABD"))->address.name, QStringLiteral("DL1ABD"));
        QCOMPARE(book->correction(QStringLiteral("DL1ABD")).lines[0], QStringLiteral("DL1ABD"));
        // Forgetting a station the book does not know is no failure.
        QVERIFY(book->forget(QStringLiteral("DL1ABC")));
        QCOMPARE(book->lastError(), QString());
    }

    // The stations held, read at once: those with an answer or a correction, as keys.
    void stationsHeld()
    {
        auto book = openBook(path());
        QVERIFY(book);
        // A set without entries, not a missing one: the optional has to hold a value for a new
        // book too.
        QCOMPARE(book->stations(), std::optional<QSet<QString>>(QSet<QString>{}));
        const QDateTime at = utc("2026-11-02T10:00:00");
        QVERIFY(book->storeAnswer(QStringLiteral("dl1abc"), answer(LookupSource::QrzPage, QStringLiteral("A"), at)));
        QVERIFY(book->storeAnswer(QStringLiteral("DL1ABC"), answer(LookupSource::HamQth, QStringLiteral("A"), at)));
        QVERIFY(book->storeCorrection(QStringLiteral(" k1a "), AddressLine::Name, QStringLiteral("Bob")));
        QVERIFY(book->storeCorrection(QStringLiteral("DL1ABC"), AddressLine::Name, QStringLiteral("Ann")));
        // Two answers and a correction under different spellings make one entry for DL1ABC. K1A is
        // listed although it has a correction only, and its spaces and lower case are gone.
        QCOMPARE(book->stations(), std::optional<QSet<QString>>(QSet<QString>{"DL1ABC", "K1A"}));
        QVERIFY(book->forget(QStringLiteral("DL1ABC")));
        QCOMPARE(book->stations(), std::optional<QSet<QString>>(QSet<QString>{"K1A"}));
    }

    // The rows marked true are spellings of one station; the rows marked false have to stay two
    // stations.
    void keysIgnoreCaseAndSpaces_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("same");
        QTest::newRow("lower and upper case") << "dl1abc"
                                              << "DL1ABC" << true;
        QTest::newRow("mixed case, portable") << "Dl1Abc/p"
                                              << "DL1ABC/P" << true;
        // Tabs and line breaks at either end are dropped like spaces.
        QTest::newRow("spaces, tab, line break") << "  DL1ABC\t"
                                                 << "\nDL1ABC " << true;
        QTest::newRow("portable is another station") << "DL1ABC"
                                                     << "DL1ABC/P" << false;
        // White space is dropped at the ends only, so "DL 1ABC" remains a key of its own.
        QTest::newRow("inner space is kept") << "DL 1ABC"
                                             << "DL1ABC" << false;
    }
    void keysIgnoreCaseAndSpaces()
    {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        QFETCH(bool, same);
        auto book = openBook(path());
        QVERIFY(book);
        QVERIFY(book->storeAnswer(stored,
                                  answer(LookupSource::QrzXml, QStringLiteral("Name"), utc("2026-11-02T10:00:00"))));
        QVERIFY(book->storeCorrection(stored, AddressLine::Country, QStringLiteral("Germany")));
        QCOMPARE(book->lastAnswer(asked).has_value(), same);
        QCOMPARE(book->lastAnswer(asked, LookupSource::QrzXml).has_value(), same);
        QCOMPARE(!book->correction(asked).isEmpty(), same);
        // Stored again under the other spelling, it replaces the answer instead of adding one.
        QVERIFY(book->storeAnswer(asked,
                                  answer(LookupSource::QrzXml, QStringLiteral("Name 2"), utc("2026-11-01T10:00:00"))));
        QCOMPARE(book->lastAnswer(stored)->address.name, same ? QStringLiteral("Name 2") : QStringLiteral("Name"));
    }

    // No moment in which another user could read the book or its journal.
    void filesAreTheOwnersAlone()
    {
        auto book = openBook(path());
        QVERIFY(book);
        // Holds although the umask set in initTestCase would allow 0644.
        QCOMPARE(modeOf(path()), 0600);

        // The write-ahead log and its index, there while the book is open and holding every recent write.
        QVERIFY(book->storeCorrection(QStringLiteral("DL1ABC"), AddressLine::Name, QStringLiteral("Private")));
        // Existence is checked first, so that a missing companion is reported by its name and not
        // as a wrong mode.
        for (const char* companion : {"-wal", "-shm"}) {
            QVERIFY2(QFileInfo::exists(path() + QLatin1String(companion)), companion);
            QCOMPARE(modeOf(path() + QLatin1String(companion)), 0600);
        }

        // A file another program made readable by everyone is taken back.
        book.reset();
        // Owner read and write plus read for group and others is 0644. The book is closed before,
        // so it is the next opening that has to set 0600 again.
        QVERIFY(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
        book = openBook(path());
        QVERIFY(book);
        QCOMPARE(modeOf(path()), 0600);
    }

    void damagedFileIsKeptAside_data()
    {
        // Each row names a way to spoil the file, and the test below prepares it. After that the
        // same checks hold for all four.
        QTest::addColumn<QString>("damage");
        QTest::newRow("not a database") << "text";
        QTest::newRow("pages overwritten") << "pages";
        QTest::newRow("cut short") << "truncated";
        QTest::newRow("another program's database") << "foreign";
    }
    void damagedFileIsKeptAside()
    {
        QFETCH(QString, damage);
        if (damage == QLatin1String("text")) {
            // 32 bytes repeated 200 times make 6400 bytes of plain text without a database header.
            QVERIFY(writeAll(path(), QByteArray("Name;Address\nDL1ABC;Hauptstr. 1\n").repeated(200)));
        } else if (damage == QLatin1String("foreign")) {
            // A sound SQLite file, but with a table that is not the book's. It is closed at the
            // end of this branch, before its bytes are read.
            OtherProgram other(path());
            QVERIFY(other.exec(QStringLiteral("CREATE TABLE qso (call TEXT, band TEXT)")));
        } else {
            {
                auto book = openBook(path());
                QVERIFY(book);
                // Long names: a few writes fill several pages.
                for (int i = 0; i < 30; ++i)
                    QVERIFY(book->storeAnswer(
                        QStringLiteral("DL%1ABC").arg(i),
                        answer(LookupSource::HamQth, QStringLiteral("Name %1 ").arg(i).repeated(100), QDateTime())));
            }
            // The book was closed by the scope above, and SQLite moves the write-ahead log into
            // the main file when the last connection closes, so these bytes are the whole book.
            QByteArray bytes = readAll(path());
            // The names alone take 10 × 700 + 20 × 800 = 23000 characters, more than the 20480
            // bytes asked for here. So the overwritten range below lies inside the file.
            QVERIFY(bytes.size() > 5 * 4096);
            // Overwriting starts at 4096 and ends before 16384. The first 4096 bytes with the
            // database header stay as they were, so the file still begins like a proper database.
            // Cutting it in half keeps the header too.
            if (damage == QLatin1String("pages"))
                bytes.replace(4096, 3 * 4096, QByteArray(3 * 4096, '\x5a'));
            else
                bytes.truncate(bytes.size() / 2);
            QVERIFY(writeAll(path(), bytes));
        }
        // Taken before opening, because afterwards the path belongs to a new book.
        const QByteArray damagedBytes = readAll(path());

        AddressBook::Opening opening = AddressBook::open(path());
        QVERIFY(opening.book);
        const QString kept = path() + QStringLiteral(".damaged");
        // The user has to learn where the old file went, so the message must name it.
        QVERIFY2(opening.message.contains(QDir::toNativeSeparators(kept)), qPrintable(opening.message));
        QCOMPARE(readAll(kept), damagedBytes);
        QCOMPARE(modeOf(path()), 0600);
        QVERIFY(opening.book->storeCorrection(QStringLiteral("DL1ABC"), AddressLine::Name, QStringLiteral("Fresh")));
        QCOMPARE(opening.book->correction(QStringLiteral("DL1ABC")).lines[0], QStringLiteral("Fresh"));
        // Unless the file was text or foreign, the damaged book had an answer for this station,
        // written in the round with i = 1. Its absence shows that a new book was begun.
        QVERIFY(!opening.book->lastAnswer(QStringLiteral("DL1ABC")));
    }

    // A second damaged book goes beside the first kept one, never over it. Its log and journal go with it,
    // as they were: left beside the new book, SQLite would delete the one and play the other into it.
    void earlierKeptFileIsNeverOverwritten()
    {
        const QString first = path() + QStringLiteral(".damaged");
        QVERIFY(writeAll(first, "first damaged book"));
        // The name with 2 is taken by a log only. Moving the damaged book there would give it
        // someone else's log or overwrite that one, so the test expects the number 2 to be passed
        // over and 3 to be used.
        QVERIFY(writeAll(path() + QStringLiteral(".damaged-2-wal"), "someone's file"));
        QVERIFY(writeAll(path(), "second damaged book"));
        // Neither text is a real log or journal; only their unchanged arrival beside the kept file
        // matters.
        QVERIFY(writeAll(path() + QStringLiteral("-wal"), "its log"));
        QVERIFY(writeAll(path() + QStringLiteral("-journal"), "its journal"));

        AddressBook::Opening opening = AddressBook::open(path());
        QVERIFY(opening.book);
        const QString kept = path() + QStringLiteral(".damaged-3");
        QVERIFY2(opening.message.contains(kept), qPrintable(opening.message));
        QCOMPARE(readAll(first), QByteArray("first damaged book"));
        QCOMPARE(readAll(path() + QStringLiteral(".damaged-2-wal")), QByteArray("someone's file"));
        QCOMPARE(readAll(kept), QByteArray("second damaged book"));
        QCOMPARE(readAll(kept + QStringLiteral("-wal")), QByteArray("its log"));
        QCOMPARE(readAll(kept + QStringLiteral("-journal")), QByteArray("its journal"));
        // Only the journal is checked for absence: the new book is open and has a write-ahead log
        // of its own under the name the old one had.
        QVERIFY(!QFileInfo::exists(path() + QStringLiteral("-journal")));
        QVERIFY(opening.book->storeCorrection(QStringLiteral("DL1ABC"), AddressLine::Name, QStringLiteral("Fresh")));
    }

    // A book another program holds is no damaged book: nothing is kept aside, nothing is lost.
    void lockedFileIsLeftAlone()
    {
        auto book = openBook(path());
        QVERIFY(book);
        QVERIFY(book->storeCorrection(QStringLiteral("DL1ABC"), AddressLine::Name, QStringLiteral("Mine")));
        {
            // The connection lives in this scope only, while the first book stays open throughout
            // and is used again after it.
            OtherProgram other(path());
            QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            // Read while the lock is held, so the comparison below covers just the refused opening
            // and the refused write.
            const QByteArray bytes = readAll(path());

            AddressBook::Opening opening = AddressBook::open(path());
            QVERIFY(!opening.book);
            QVERIFY2(opening.message.contains(QStringLiteral("in use by another program")),
                     qPrintable(opening.message));
            QVERIFY(opening.message.contains(path()));

            // An open book meets the lock as well: the write must be refused and say why, without
            // harm to what was stored before.
            QVERIFY(!book->storeCorrection(QStringLiteral("DL1ABC"), AddressLine::Name, QStringLiteral("Lost?")));
            QVERIFY2(book->lastError().contains(QStringLiteral("in use by another program")),
                     qPrintable(book->lastError()));
            QVERIFY(!QFileInfo::exists(path() + QStringLiteral(".damaged")));
            QCOMPARE(readAll(path()), bytes);
            QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        }
        // The refused "Lost?" left no trace, and the same book object can write again without
        // being reopened.
        QCOMPARE(book->correction(QStringLiteral("DL1ABC")).lines[0], QStringLiteral("Mine"));
        QVERIFY(book->storeCorrection(QStringLiteral("DL1ABC"), AddressLine::Name, QStringLiteral("Again")));
        QVERIFY(openBook(path()));
    }

    void newerBookIsLeftAlone()
    {
        {
            // Closed at the end of the scope, so the file is complete before its bytes are read.
            OtherProgram newer(path());
            QVERIFY(newer.exec(QStringLiteral("CREATE TABLE answer (callsign TEXT, more TEXT)")));
            // The version number is what marks the file as newer. Its table alone could pass for
            // that of a damaged or foreign book, which would be kept aside, and the checks below
            // rule that out.
            QVERIFY(newer.exec(QStringLiteral("PRAGMA user_version = 99")));
        }
        const QByteArray bytes = readAll(path());
        AddressBook::Opening opening = AddressBook::open(path());
        QVERIFY(!opening.book);
        QVERIFY2(opening.message.contains(QStringLiteral("newer version")), qPrintable(opening.message));
        // Refusing must not change a byte, so that the newer program can go on using its book.
        QCOMPARE(readAll(path()), bytes);
        QVERIFY(!QFileInfo::exists(path() + QStringLiteral(".damaged")));
    }

    void unwritablePlaceGivesNoBook_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("folder is a file") << "file";
        QTest::newRow("read-only folder, new book") << "readonly-new";
        QTest::newRow("read-only folder, existing book") << "readonly-existing";
    }
    void unwritablePlaceGivesNoBook()
    {
        QFETCH(QString, place);
        QString file;
        // The parent of the path is a plain file, so neither the folder nor the book can be made.
        // This holds for root too, so the row needs no skip.
        if (place == QLatin1String("file")) {
            QVERIFY(writeAll(path(QStringLiteral("settings")), "not a folder"));
            file = path(QStringLiteral("settings/quorlet-addressbook.sqlite"));
        } else {
            // Permission bits do not stop root, so the opening would succeed there and the test
            // would fail without a cause in the book.
            if (::geteuid() == 0)
                QSKIP("root writes into read-only folders");
            file = path();
            // The book is made and closed while the folder can still be written. Its file stays
            // writable afterwards, but no log or journal can be created beside it.
            if (place == QLatin1String("readonly-existing"))
                QVERIFY(openBook(file));
            // Mode 0500: files can be found and read, but none can be added. The cleanup function
            // gives the write permission back.
            QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        AddressBook::Opening opening = AddressBook::open(file);
        QVERIFY(!opening.book);
        // The message has to tell the user that lookups work without the book.
        QVERIFY2(opening.message.contains(QStringLiteral("Lookups go on without it")), qPrintable(opening.message));
    }

    // The book moves out of the folder it was kept in (beside the settings, or in a build tree) to the
    // user's data folder, once: with what its write-ahead log holds, in a folder and a file of the
    // owner's alone, and the old files go only after the new one is whole.
    void movedOnceIntoTheDataFolder()
    {
        // Sends the data folder into the temporary one, so that the test never touches the user's
        // own. The variable stays set after this test, which is why each test that needs it sets
        // it anew.
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toLocal8Bit());
        // The folder of the settings path plays no part in the result, only the base name
        // "quorlet" does.
        const QString target = AddressBook::pathInDataFolder(QStringLiteral("/anywhere/quorlet.XML"));
        QCOMPARE(target, path(QStringLiteral("data/tst_addressbook/quorlet-addressbook.sqlite")));

        // A book as a crash leaves it: the last save still in its write-ahead log. And an older one.
        QVERIFY(QDir().mkpath(path(QStringLiteral("old"))) && QDir().mkpath(path(QStringLiteral("build"))));
        const QString former = path(QStringLiteral("old/quorlet-addressbook.sqlite"));
        const QString older = path(QStringLiteral("build/quorlet-addressbook.sqlite"));
        const StoredAnswer page = answer(LookupSource::QrzPage, QStringLiteral("Jürgen"), utc("2026-11-02T10:00:00"));
        {
            // The files are copied while the book is open, because closing it would empty the log
            // into the main file. The copies are then in the state a crash leaves.
            auto live = openBook(path(QStringLiteral("live.sqlite")));
            QVERIFY(live && live->storeAnswer(QStringLiteral("DL1ABC"), page));
            QVERIFY(live->storeCorrection(QStringLiteral("DL1ABC"), AddressLine::Name, QStringLiteral("Jürgen M.")));
            // Without a log there would be nothing to recover, and the test would pass without
            // testing that.
            QVERIFY(QFile::exists(path(QStringLiteral("live.sqlite-wal"))));
            QVERIFY(QFile::copy(path(QStringLiteral("live.sqlite")), former));
            QVERIFY(QFile::copy(path(QStringLiteral("live.sqlite-wal")), former + QStringLiteral("-wal")));
        }
        QVERIFY(openBook(older));
        QFile olderFile(older);
        // The file time can only be set on an open file. Thirty days back makes this book clearly
        // the older one.
        QVERIFY(olderFile.open(QIODevice::ReadWrite) &&
                olderFile.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
        olderFile.close();

        // The older book stands first in the list, and yet the other one is expected to move: the
        // choice must follow the age and not the order.
        AddressBook::Opening opening = AddressBook::open(target, {older, former});
        QVERIFY2(opening.book, qPrintable(opening.message));
        // A successful move is told in the note; the message stays empty, as nothing went wrong.
        QCOMPARE(opening.message, QString());
        QCOMPARE(opening.note, QStringLiteral("The address book was moved to \"%1\", out of reach of a rebuild (it was "
                                              "\"%2\"). An older address book is left at \"%3\".")
                                   .arg(target, former, older));
        // The answer and the correction were saved just before the copy, so finding them shows
        // that the log was taken along.
        compareAnswers(opening.book->lastAnswer(QStringLiteral("DL1ABC")), page);
        QCOMPARE(opening.book->correction(QStringLiteral("DL1ABC")).lines[0], QStringLiteral("Jürgen M."));
        QCOMPARE(modeOf(target), 0600);
        // The new folder must be closed to others as well, not only the file in it.
        QCOMPARE(modeOf(QFileInfo(target).absolutePath()), 0700);
        for (const char* gone : {"", "-wal", "-shm", "-journal"})
            QVERIFY2(!QFileInfo::exists(former + QLatin1String(gone)), gone);
        // No file under the temporary name may remain once the move is done.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
        QVERIFY(QFileInfo::exists(older));
        // Closes the book, so that the next opening is like a new start of the program.
        opening.book.reset();

        // Said once: the next start finds the book in its place and moves nothing.
        AddressBook::Opening next = AddressBook::open(target, {older, former});
        QVERIFY(next.book);
        QCOMPARE(next.note, QString());
        QCOMPARE(next.book->correction(QStringLiteral("DL1ABC")).lines[0], QStringLiteral("Jürgen M."));
        // The older book is not taken up later either; it stays where the note said.
        QVERIFY(QFileInfo::exists(older));
    }

    // A book another program has open is neither moved nor doubled; once that program is gone, it moves.
    void bookInUseStaysUntilFree()
    {
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toLocal8Bit());
        const QString target = AddressBook::pathInDataFolder(QStringLiteral("quorlet.XML"));
        {
            // Stored and closed in a scope of its own, so that the other program below is the only
            // one with the book open.
            auto book = openBook(path());
            QVERIFY(book && book->storeCorrection(QStringLiteral("W1AW"), AddressLine::Name, QStringLiteral("Hiram")));
        }
        {
            OtherProgram other(path());
            // SQLite touches the file only with the first statement, so an opened connection alone
            // would not count as use.
            QVERIFY(other.exec(QStringLiteral("SELECT count(*) FROM correction")));
            AddressBook::Opening opening = AddressBook::open(target, {path()});
            QVERIFY(!opening.book);
            // Both paths must be in the message, so that the user knows which book is meant and
            // where it is to go.
            QVERIFY2(opening.message.startsWith(QStringLiteral("The address book \"%1\" is in use by another program, "
                                                               "so it cannot be moved to \"%2\" now")
                                                    .arg(path(), target)),
                     qPrintable(opening.message));
            QVERIFY(opening.message.endsWith(QStringLiteral("Lookups go on without it.")));
            // A copy at the target would leave two books, and later changes would reach only one
            // of them.
            QVERIFY(!QFileInfo::exists(target));
        }
        // The other connection ended with the scope, so the same call now succeeds and takes the
        // book away from its old place.
        AddressBook::Opening opening = AddressBook::open(target, {path()});
        QVERIFY2(opening.book, qPrintable(opening.message));
        QCOMPARE(opening.book->correction(QStringLiteral("W1AW")).lines[0], QStringLiteral("Hiram"));
        QVERIFY(!QFileInfo::exists(path()));
    }

    // A data folder that cannot be made is said, the book stays where it was, untouched, and lookups go on.
    void noDataFolderLeavesTheBook()
    {
        // A plain file where the data folder should be makes it impossible to create a folder
        // below it.
        QVERIFY(writeAll(path(QStringLiteral("data")), "not a folder"));
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toLocal8Bit());
        const QString target = AddressBook::pathInDataFolder(QStringLiteral("quorlet.XML"));
        // Makes a book and closes it at once, so the bytes read next are its settled state.
        QVERIFY(openBook(path()));
        const QByteArray bytes = readAll(path());
        AddressBook::Opening opening = AddressBook::open(target, {path()});
        QVERIFY(!opening.book);
        QCOMPARE(opening.message,
                 QStringLiteral("The address book \"%1\" cannot be moved to \"%2\": that folder cannot be made or "
                                "written. It stays where it is until it can be. Lookups go on without it.")
                     .arg(path(), QFileInfo(target).absolutePath()));
        // The move must be given up before anything in the old book is changed.
        QCOMPARE(readAll(path()), bytes);
    }
};

// Runs on a QCoreApplication, so no display is needed. Unless it is set, the application name is
// that of the executable, and the target path expected in movedOnceIntoTheDataFolder contains
// "tst_addressbook", so the program has to keep that name.
QTEST_GUILESS_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
