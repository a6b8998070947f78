#include "addressbook/AddressBook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>

#include <unistd.h>

namespace quorlet {

namespace {

// The layout of the tables; PRAGMA user_version holds it. A later layout raises it and converts the
// older one in prepare().
constexpr int kSchemaVersion = 1;
// A book another program is writing is waited for this long before the call gives up.
constexpr int kBusyTimeoutMs = 1000;

// SQLite's primary result codes that decide what happens (the driver may report extended codes,
// whose low byte is the primary one).
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;

int primaryCode(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

QString keyOf(const QString& callsign)
{
    return callsign.trimmed().toUpper();
}

QString quoted(const QString& path)
{
    return u'"' + QDir::toNativeSeparators(path) + u'"';
}

// What the user should read about a failed database call.
QString reasonOf(const QSqlError& error)
{
    switch (primaryCode(error)) {
    case kSqliteBusy:
    case kSqliteLocked:
        return QStringLiteral("the address book is in use by another program");
    case kSqliteCorrupt:
    case kSqliteNotADatabase:
        return QStringLiteral("the address book file is damaged");
    case kSqliteReadOnly:
    case kSqliteCantOpen:
        return QStringLiteral("the address book file cannot be written");
    case kSqliteFull:
        return QStringLiteral("the disk is full");
    default:
        break;
    }
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return QStringLiteral("the address book failed (%1)").arg(text);
}

const QString kBrokenPages = QStringLiteral("its pages are broken");
const QString kNotADatabase = QStringLiteral("it is not an SQLite database");

struct Problem
{
    enum class Kind { None, Busy, Damaged, Newer, Other };
    Kind kind = Kind::None;
    QString detail;
};

Problem problemOf(const QSqlError& error)
{
    switch (primaryCode(error)) {
    case kSqliteBusy:
    case kSqliteLocked:
        return {Problem::Kind::Busy, error.databaseText()};
    case kSqliteCorrupt:
        return {Problem::Kind::Damaged, kBrokenPages};
    case kSqliteNotADatabase:
        return {Problem::Kind::Damaged, kNotADatabase};
    default:
        return {Problem::Kind::Other, reasonOf(error)};
    }
}

const char* const kCreateTables[] = {
    // The last answer of each source per station. Times are milliseconds since 1970, UTC.
    "CREATE TABLE answer (callsign TEXT NOT NULL, source TEXT NOT NULL, name TEXT, address1 TEXT, address2 TEXT,"
    " country TEXT, has_qsl INTEGER NOT NULL, qsl_route TEXT, qsl_by_mail TEXT, qsl_by_eqsl TEXT, qsl_lotw TEXT,"
    " answered_at INTEGER, PRIMARY KEY (callsign, source))",
    // The user's corrected lines per station; `line` is the AddressLine.
    "CREATE TABLE correction (callsign TEXT NOT NULL, line INTEGER NOT NULL, text TEXT,"
    " corrected_at INTEGER NOT NULL, PRIMARY KEY (callsign, line))",
};

// Whether the file starts as every SQLite database does (an empty file is an empty database). Checked
// before SQLite opens it: SQLite would play or reset a journal or log beside a file it cannot read,
// which belongs to the damaged file kept aside.
bool looksLikeDatabase(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return true; // SQLite says why
    return file.size() == 0 || file.read(16) == QByteArray("SQLite format 3", 16);
}

// Checks the opened file and brings its tables to this program's layout.
Problem prepare(QSqlDatabase& db)
{
    QSqlQuery query(db);
    // Reading the whole file first: one that is not a database, or whose pages are broken, shows it here
    // rather than in a lookup later.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")))
        return problemOf(query.lastError());
    QStringList findings;
    while (query.next())
        findings.append(query.value(0).toString());
    if (findings != QStringList{QStringLiteral("ok")})
        return {Problem::Kind::Damaged, kBrokenPages};

    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return problemOf(query.lastError());
    const int version = query.value(0).toInt();
    if (version > kSchemaVersion)
        return {Problem::Kind::Newer, {}};
    if (version == 0) {
        if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
            return problemOf(query.lastError());
        if (query.value(0).toInt() > 0)
            return {Problem::Kind::Damaged, QStringLiteral("it holds another program's data")};
    }

    // The book is written on the window's thread, after every answer and correction: a sync to the disk
    // at each commit held the window up to a quarter of a second on a busy disk. With the write-ahead log
    // and NORMAL, a commit survives the program's crash and the file always stays whole; only a power
    // cut can take the last few saves back, and the log is synced to the book at each checkpoint.
    // Readers never wait for a writer.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
        !query.exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
        return problemOf(query.lastError());

    // Taking the write lock even when there is nothing to create: a book another program is writing
    // is found now, not at the first save.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return problemOf(query.lastError());
    const auto rolledBack = [&query] {
        const Problem problem = problemOf(query.lastError());
        query.exec(QStringLiteral("ROLLBACK"));
        return problem;
    };
    if (version == 0) {
        for (const char* statement : kCreateTables) {
            if (!query.exec(QString::fromLatin1(statement)))
                return rolledBack();
        }
        if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)))
            return rolledBack();
    }
    if (!query.exec(QStringLiteral("COMMIT")))
        return rolledBack();
    return {};
}

// Renames a damaged book, and the journal files SQLite keeps beside it, to the first free
// "<file>.damaged", "<file>.damaged-2", ... so that no earlier kept file is overwritten and the kept
// file still finds its journal. Returns the kept file's path, or empty with `error` set.
QString keepAside(const QString& filePath, QString* error)
{
    static const QStringList companions = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    const auto taken = [](const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); };
    for (int n = 1; n <= 1000; ++n) {
        const QString kept = filePath + (n == 1 ? QStringLiteral(".damaged") : QStringLiteral(".damaged-%1").arg(n));
        bool free = !taken(kept);
        for (const QString& companion : companions)
            free = free && !taken(kept + companion);
        if (!free)
            continue;
        // The journals first: a journal left behind would be played into the new book.
        for (const QString& companion : companions) {
            QFile file(filePath + companion);
            if (file.exists() && !file.rename(kept + companion)) {
                *error = file.errorString();
                return {};
            }
        }
        QFile file(filePath);
        if (!file.rename(kept)) {
            *error = file.errorString();
            return {};
        }
        return kept;
    }
    *error = QStringLiteral("too many damaged address books are kept there");
    return {};
}

// Makes the file, readable and writable by its owner alone from the start, when it is missing; takes
// those rights back from others when an existing file grants them. Returns an error text or empty.
// Makes `folder` when missing (with the folders above it), readable by its owner alone, as the book in
// it is. A folder that is there already is left as it is.
bool makeOwnFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    return QDir().mkpath(folder) &&
           QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString makeOwnFile(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!makeOwnFolder(folder))
        return QStringLiteral("The address book cannot be kept in %1: that folder cannot be made.").arg(quoted(folder));
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(filePath);
    if (!file.exists()) {
        // An empty file is an empty SQLite database; SQLite would create it with the umask's mode.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, own) && !file.exists())
            return QStringLiteral("The address book %1 cannot be created: %2.")
                .arg(quoted(filePath), file.errorString());
        file.close();
    } else if (file.permissions() & ~(own | QFileDevice::ReadUser | QFileDevice::WriteUser)) {
        file.setPermissions(own);
    }
    if (!QFileInfo(folder).isWritable() || !QFileInfo(filePath).isWritable())
        return QStringLiteral("The address book %1 cannot be written.").arg(quoted(filePath));
    return {};
}

std::atomic<quint64> connections{0};

QString connectionName()
{
    return QStringLiteral("quorlet-addressbook-%1").arg(++connections);
}

const QStringList kCompanions = {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

// When the book was last written: its file or its write-ahead log, whichever is newer.
QDateTime lastWritten(const QString& filePath)
{
    return std::max(QFileInfo(filePath).lastModified(), QFileInfo(filePath + QStringLiteral("-wal")).lastModified());
}

// Puts the file's data on the disk before it is renamed into place.
bool syncToDisk(const QString& path, QIODevice::OpenMode mode)
{
    QFile file(path);
    return file.open(mode) && ::fsync(file.handle()) == 0;
}

// Copies the book open on `db` into `to`, whole, then removes the book's files. `to` must not exist.
Problem copyThenRemove(QSqlDatabase& db, const QString& from, const QString& to)
{
    QSqlQuery query(db);
    // Nobody else may have the book open while it moves: what another program wrote to it afterwards
    // would go to a file that is gone. In exclusive locking mode the first write takes the file's
    // exclusive lock, which another connection's shared lock refuses, and keeps it until the close.
    if (!query.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")) ||
        !query.exec(QStringLiteral("BEGIN EXCLUSIVE")))
        return problemOf(query.lastError());
    if (!query.exec(QStringLiteral("COMMIT")))
        return problemOf(query.lastError());

    // A consistent copy of all the book holds, its write-ahead log included, into a part file made
    // readable by its owner alone, which becomes the book only once it is complete and on the disk.
    const QString part = to + QStringLiteral(".part");
    for (const QString& leftOver : {part, part + kCompanions[0], part + kCompanions[1], part + kCompanions[2]})
        QFile::remove(leftOver); // a move cut short
    QFile empty(part);
    if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {Problem::Kind::Other, empty.errorString()};
    empty.close();
    query.prepare(QStringLiteral("VACUUM INTO ?"));
    query.addBindValue(part);
    if (!query.exec()) {
        const Problem problem = problemOf(query.lastError());
        QFile::remove(part);
        return problem;
    }
    if (!syncToDisk(part, QIODevice::ReadWrite) || !QFile::rename(part, to)) {
        QFile::remove(part);
        return {Problem::Kind::Other, QStringLiteral("the copy cannot be written")};
    }
    syncToDisk(QFileInfo(to).absolutePath(), QIODevice::ReadOnly);

    // The book first: a log left without its book is never played into anything.
    QFile::remove(from);
    for (const QString& companion : kCompanions)
        QFile::remove(from + companion);
    return {};
}

Problem moveBook(const QString& from, const QString& to)
{
    const QString name = connectionName();
    Problem problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(from);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!looksLikeDatabase(from))
            problem = {Problem::Kind::Damaged, kNotADatabase};
        else if (!db.open())
            problem = problemOf(db.lastError());
        else
            problem = copyThenRemove(db, from, to);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

QString withoutBook(const QString& why)
{
    return why + QStringLiteral(" Lookups go on without it.");
}

} // namespace

QString AddressBook::pathInDataFolder(const QString& settingsFilePath)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QFileInfo(settingsFilePath).completeBaseName() + QStringLiteral("-addressbook.sqlite"));
}

AddressBook::Opening AddressBook::open(const QString& filePath, const QStringList& formerPaths)
{
    const QString here = QFileInfo(filePath).absoluteFilePath();
    QStringList found;
    for (const QString& path : formerPaths) {
        const QString former = QFileInfo(path).absoluteFilePath();
        if (former != here && !found.contains(former) && QFileInfo(former).isFile())
            found.append(former);
    }
    if (found.isEmpty() || QFileInfo::exists(here) || QFileInfo::exists(here + QStringLiteral("-wal")) ||
        !QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return open(filePath);

    std::stable_sort(found.begin(), found.end(),
                     [](const QString& a, const QString& b) { return lastWritten(a) > lastWritten(b); });
    const QString from = found.takeFirst();
    const QString folder = QFileInfo(here).absolutePath();
    if (!makeOwnFolder(folder) || !QFileInfo(folder).isWritable())
        return {nullptr,
                withoutBook(QStringLiteral("The address book %1 cannot be moved to %2: that folder cannot be "
                                           "made or written. It stays where it is until it can be.")
                                .arg(quoted(from), quoted(folder))),
                {}};
    QString note;
    const Problem problem = moveBook(from, here);
    switch (problem.kind) {
    case Problem::Kind::None:
        note = QStringLiteral("The address book was moved to %1, out of reach of a rebuild (it was %2).")
                   .arg(quoted(here), quoted(from));
        break;
    case Problem::Kind::Busy:
        return {nullptr,
                withoutBook(QStringLiteral("The address book %1 is in use by another program, so it cannot "
                                           "be moved to %2 now; it is moved once that program has ended.")
                                .arg(quoted(from), quoted(here))),
                {}};
    case Problem::Kind::Damaged:
        // As a damaged book always was: kept (here, where it is) and a new one started.
        note = QStringLiteral("The address book %1 could not be read (%2). It is left there, and a new, empty address "
                              "book was started in %3.")
                   .arg(quoted(from), problem.detail, quoted(here));
        break;
    default:
        return {nullptr,
                withoutBook(QStringLiteral("The address book %1 cannot be moved to %2: %3. It stays where it "
                                           "is until it can be.")
                                .arg(quoted(from), quoted(here), problem.detail)),
                {}};
    }
    for (const QString& other : std::as_const(found))
        note += QStringLiteral(" An older address book is left at %1.").arg(quoted(other));
    Opening opening = open(filePath);
    opening.note = note;
    return opening;
}

QString AddressBook::pathBeside(const QString& settingsFilePath)
{
    const QFileInfo settings(settingsFilePath);
    return QDir(settings.absolutePath()).filePath(settings.completeBaseName() + QStringLiteral("-addressbook.sqlite"));
}

AddressBook::Opening AddressBook::open(const QString& filePath)
{
    // After a damaged file was kept aside, the user learns that first, whatever follows.
    QString keptNote;
    const auto without = [&keptNote](const QString& why) {
        return Opening{nullptr,
                       (keptNote.isEmpty() ? QString() : keptNote + u' ') + why +
                           QStringLiteral(" Lookups go on without it."),
                       {}};
    };
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return without(QStringLiteral("The address book needs Qt's SQLite driver (Debian package libqt6sql6-sqlite), "
                                      "which is not installed."));
    const QString where = quoted(filePath);
    for (;;) {
        const QString fileError = makeOwnFile(filePath);
        if (!fileError.isEmpty())
            return without(fileError);

        std::unique_ptr<AddressBook> book(new AddressBook(filePath, connectionName()));
        Problem problem{Problem::Kind::Damaged, kNotADatabase};
        if (looksLikeDatabase(filePath))
            problem = book->m_db.open() ? prepare(book->m_db) : problemOf(book->m_db.lastError());
        switch (problem.kind) {
        case Problem::Kind::None:
            return {std::move(book), keptNote, {}};
        case Problem::Kind::Busy:
            return without(QStringLiteral("The address book %1 is in use by another program.").arg(where));
        case Problem::Kind::Newer:
            return without(QStringLiteral("The address book %1 was written by a newer version of Quorlet.").arg(where));
        case Problem::Kind::Other:
            return without(QStringLiteral("The address book %1 cannot be used: %2.").arg(where, problem.detail));
        case Problem::Kind::Damaged:
            break;
        }
        // The file just started is not kept aside again.
        if (!keptNote.isEmpty())
            return without(QStringLiteral("The new address book cannot be used either."));
        book.reset(); // SQLite lets go of the file before it is renamed
        QString error;
        const QString kept = keepAside(filePath, &error);
        if (kept.isEmpty())
            return without(
                QStringLiteral("The address book %1 could not be read (%2), and it cannot be kept aside: %3.")
                    .arg(where, problem.detail, error));
        keptNote = QStringLiteral("The address book could not be read (%1). It is kept as %2, and a new, empty address "
                                  "book was started.")
                       .arg(problem.detail, quoted(kept));
    }
}

AddressBook::AddressBook(const QString& filePath, const QString& connectionName)
    : m_filePath(filePath), m_connectionName(connectionName),
      m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName))
{
    m_db.setDatabaseName(filePath);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
}

AddressBook::~AddressBook()
{
    m_db.close();
    m_db = QSqlDatabase(); // the last handle must be gone before the connection is removed
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool AddressBook::failed(const QString& what, const QSqlError& error) const
{
    m_lastError = what + QStringLiteral(": ") + reasonOf(error) + u'.';
    return false;
}

bool AddressBook::storeAnswer(const QString& callsign, const StoredAnswer& answer)
{
    m_lastError.clear();
    const QString key = keyOf(callsign);
    if (key.isEmpty()) {
        m_lastError = QStringLiteral("There is no callsign to save an answer for.");
        return false;
    }
    const QslInfo qsl = answer.qsl.value_or(QslInfo{});
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO answer (callsign, source, name, address1, address2, country,"
                                 " has_qsl, qsl_route, qsl_by_mail, qsl_by_eqsl, qsl_lotw, answered_at)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(key);
    query.addBindValue(lookupSourceId(answer.source));
    query.addBindValue(answer.address.name);
    query.addBindValue(answer.address.address1);
    query.addBindValue(answer.address.address2);
    query.addBindValue(answer.address.country);
    query.addBindValue(answer.qsl.has_value() ? 1 : 0);
    query.addBindValue(qsl.route);
    query.addBindValue(qsl.byMail);
    query.addBindValue(qsl.byEqsl);
    query.addBindValue(qsl.lotw);
    query.addBindValue(answer.answeredAt.isValid() ? QVariant(answer.answeredAt.toMSecsSinceEpoch())
                                                   : QVariant(QMetaType::fromType<qint64>()));
    if (!query.exec())
        return failed(QStringLiteral("The answer for %1 was not saved").arg(key), query.lastError());
    return true;
}

std::optional<StoredAnswer> AddressBook::lastAnswer(const QString& callsign) const
{
    return readAnswer(callsign, std::nullopt);
}

std::optional<StoredAnswer> AddressBook::lastAnswer(const QString& callsign, LookupSource source) const
{
    return readAnswer(callsign, source);
}

std::optional<StoredAnswer> AddressBook::readAnswer(const QString& callsign,
                                                    const std::optional<LookupSource>& source) const
{
    m_lastError.clear();
    const QString columns = QStringLiteral("SELECT source, name, address1, address2, country, has_qsl, qsl_route,"
                                           " qsl_by_mail, qsl_by_eqsl, qsl_lotw, answered_at FROM answer");
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (source) {
        query.prepare(columns + QStringLiteral(" WHERE callsign = ? AND source = ?"));
        query.addBindValue(keyOf(callsign));
        query.addBindValue(lookupSourceId(*source));
    } else {
        // The newest answer; of two with the same time, the one written last.
        query.prepare(columns + QStringLiteral(" WHERE callsign = ? ORDER BY answered_at DESC, rowid DESC LIMIT 1"));
        query.addBindValue(keyOf(callsign));
    }
    if (!query.exec()) {
        failed(QStringLiteral("The stored answer for %1 cannot be read").arg(keyOf(callsign)), query.lastError());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    const std::optional<LookupSource> answeredBy = lookupSourceFromId(query.value(0).toString());
    if (!answeredBy)
        return std::nullopt;
    StoredAnswer answer;
    answer.source = *answeredBy;
    answer.address = StationAddress{query.value(1).toString(), query.value(2).toString(), query.value(3).toString(),
                                    query.value(4).toString()};
    if (query.value(5).toInt() != 0)
        answer.qsl = QslInfo{query.value(6).toString(), query.value(7).toString(), query.value(8).toString(),
                             query.value(9).toString()};
    if (!query.value(10).isNull())
        answer.answeredAt = QDateTime::fromMSecsSinceEpoch(query.value(10).toLongLong(), Qt::UTC);
    return answer;
}

bool AddressBook::storeCorrection(const QString& callsign, AddressLine line, const QString& text)
{
    m_lastError.clear();
    const QString key = keyOf(callsign);
    if (key.isEmpty()) {
        m_lastError = QStringLiteral("There is no callsign to save a correction for.");
        return false;
    }
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("INSERT OR REPLACE INTO correction (callsign, line, text, corrected_at) VALUES (?, ?, ?, ?)"));
    query.addBindValue(key);
    query.addBindValue(static_cast<int>(line));
    query.addBindValue(text);
    query.addBindValue(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch());
    if (!query.exec())
        return failed(QStringLiteral("The correction for %1 was not saved").arg(key), query.lastError());
    return true;
}

StationCorrection AddressBook::correction(const QString& callsign) const
{
    m_lastError.clear();
    StationCorrection result;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT line, text, corrected_at FROM correction WHERE callsign = ?"));
    query.addBindValue(keyOf(callsign));
    if (!query.exec()) {
        failed(QStringLiteral("The corrections for %1 cannot be read").arg(keyOf(callsign)), query.lastError());
        return result;
    }
    qint64 newest = 0;
    bool any = false;
    while (query.next()) {
        const int line = query.value(0).toInt();
        if (line < 0 || line >= kAddressLineCount)
            continue;
        result.lines[static_cast<size_t>(line)] = query.value(1).toString();
        newest = any ? qMax(newest, query.value(2).toLongLong()) : query.value(2).toLongLong();
        any = true;
    }
    if (any)
        result.correctedAt = QDateTime::fromMSecsSinceEpoch(newest, Qt::UTC);
    return result;
}

std::optional<QSet<QString>> AddressBook::stations() const
{
    m_lastError.clear();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT callsign FROM answer UNION SELECT callsign FROM correction"))) {
        failed(QStringLiteral("The stations of the address book cannot be read"), query.lastError());
        return std::nullopt;
    }
    QSet<QString> keys;
    while (query.next())
        keys.insert(query.value(0).toString());
    return keys;
}

bool AddressBook::forget(const QString& callsign)
{
    m_lastError.clear();
    const QString key = keyOf(callsign);
    const QString what = QStringLiteral("%1 was not forgotten").arg(key);
    if (!m_db.transaction())
        return failed(what, m_db.lastError());
    for (const QString& table : {QStringLiteral("answer"), QStringLiteral("correction")}) {
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE callsign = ?").arg(table));
        query.addBindValue(key);
        if (!query.exec()) {
            const QSqlError error = query.lastError();
            m_db.rollback();
            return failed(what, error);
        }
    }
    if (!m_db.commit()) {
        const QSqlError error = m_db.lastError();
        m_db.rollback();
        return failed(what, error);
    }
    return true;
}

} // namespace quorlet
