#pragma once

#include "addressbook/IAddressBook.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

class QSqlError;

namespace quorlet {

// The address book in an SQLite file (readable by its owner alone). Each instance has a database
// connection of its own; use it from the thread that opened it.
class AddressBook final : public IAddressBook
{
public:
    struct Opening
    {
        // None when the book cannot be used now (locked, not writable, made by a newer program):
        // lookups go on without it.
        std::unique_ptr<AddressBook> book;
        // What the user should know, in words: why there is no book, or that a damaged file was kept
        // aside (and where) and a new book was started. Empty when the book opened as it was.
        QString message;
        // A word that is no problem: the book was moved to its place (from where, and what was left).
        QString note;
    };

    // The book's file beside the settings file: "<settings file base name>-addressbook.sqlite".
    static QString pathBeside(const QString& settingsFilePath);
    // Opens the book in `filePath`, creating it (and its folder) when missing. A file that is not a
    // readable address book is renamed aside, never overwritten or deleted, and a new book is started.
    static Opening open(const QString& filePath);
    // The book's file in the user's data folder (QStandardPaths::AppDataLocation), named after the
    // settings file as pathBeside() names it: the ham's data, out of reach of a rebuild.
    static QString pathInDataFolder(const QString& settingsFilePath);
    // Opens the book in `filePath` as open() does. While there is none there, the book found at one of
    // `formerPaths` (the newest, when several are) is moved there first, with what its write-ahead log
    // holds, and `note` says so: the old file stays until the new one is whole, and a book another
    // program has open is not moved (nor is a new one started beside it). The folder made for the
    // book is readable by its owner alone, as the book is.
    static Opening open(const QString& filePath, const QStringList& formerPaths);

    ~AddressBook() override;
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    QString filePath() const { return m_filePath; }

    bool storeAnswer(const QString& callsign, const StoredAnswer& answer) override;
    std::optional<StoredAnswer> lastAnswer(const QString& callsign) const override;
    std::optional<StoredAnswer> lastAnswer(const QString& callsign, LookupSource source) const override;
    bool storeCorrection(const QString& callsign, AddressLine line, const QString& text) override;
    StationCorrection correction(const QString& callsign) const override;
    bool forget(const QString& callsign) override;
    std::optional<QSet<QString>> stations() const override;
    QString lastError() const override { return m_lastError; }

private:
    AddressBook(const QString& filePath, const QString& connectionName);
    std::optional<StoredAnswer> readAnswer(const QString& callsign, const std::optional<LookupSource>& source) const;
    bool failed(const QString& what, const QSqlError& error) const;

    QString m_filePath;
    QString m_connectionName;
    QSqlDatabase m_db;
    mutable QString m_lastError;
};

} // namespace quorlet
