#pragma once

// An address book in memory, for the window tests: what the window and its lookup chain keep in it
// can be read back, and a write can be made to fail.

#include "addressbook/IAddressBook.h"

#include <QMap>

namespace quorlet::test {

class FakeBook : public IAddressBook
{
public:
    QMap<QString, StoredAnswer> answers; // by callsign key, the newest answer only
    QMap<QString, StationCorrection> corrections;
    QString failWith; // when set, every write fails with it

    static QString key(const QString& callsign) { return callsign.trimmed().toUpper(); }

    bool storeAnswer(const QString& callsign, const StoredAnswer& answer) override
    {
        if (!failWith.isEmpty())
            return false;
        answers.insert(key(callsign), answer);
        return true;
    }
    std::optional<StoredAnswer> lastAnswer(const QString& callsign) const override
    {
        const auto it = answers.constFind(key(callsign));
        return it == answers.cend() ? std::nullopt : std::optional(*it);
    }
    std::optional<StoredAnswer> lastAnswer(const QString& callsign, LookupSource source) const override
    {
        const std::optional<StoredAnswer> answer = lastAnswer(callsign);
        return answer && answer->source == source ? answer : std::nullopt;
    }
    bool storeCorrection(const QString& callsign, AddressLine line, const QString& text) override
    {
        if (!failWith.isEmpty())
            return false;
        StationCorrection& correction = corrections[key(callsign)];
        correction.lines[static_cast<size_t>(line)] = text;
        correction.correctedAt = QDateTime::currentDateTimeUtc();
        return true;
    }
    StationCorrection correction(const QString& callsign) const override { return corrections.value(key(callsign)); }
    bool forget(const QString& callsign) override
    {
        if (!failWith.isEmpty())
            return false;
        answers.remove(key(callsign));
        corrections.remove(key(callsign));
        return true;
    }
    QString lastError() const override { return failWith; }
};

} // namespace quorlet::test
