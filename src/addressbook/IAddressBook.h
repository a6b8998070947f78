#pragma once

#include "core/ISiteSession.h"
#include "core/LookupSource.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace quorlet {

// The four envelope lines a correction can hold, in envelope order.
enum class AddressLine { Name = 0, Address1 = 1, Address2 = 2, Country = 3 };
constexpr int kAddressLineCount = 4;

// A source's last answer for a callsign, as it was given.
struct StoredAnswer
{
    LookupSource source = LookupSource::QrzPage;
    StationAddress address;
    std::optional<QslInfo> qsl;
    QDateTime answeredAt; // UTC
};

// The lines the user corrected by hand for a callsign; a line never corrected is empty (nullopt).
struct StationCorrection
{
    std::array<std::optional<QString>, kAddressLineCount> lines;
    QDateTime correctedAt; // UTC, of the latest line
    bool isEmpty() const
    {
        for (const auto& line : lines) {
            if (line)
                return false;
        }
        return true;
    }
};

// Lays the corrected lines over `address`; true when at least one line is the user's.
inline bool applyCorrection(StationAddress& address, const StationCorrection& correction)
{
    QString* texts[kAddressLineCount] = {&address.name, &address.address1, &address.address2, &address.country};
    bool any = false;
    for (int i = 0; i < kAddressLineCount; ++i) {
        if (const auto& line = correction.lines[static_cast<size_t>(i)]) {
            *texts[i] = *line;
            any = true;
        }
    }
    return any;
}

// What the program remembers per station: every source's last answer and the user's corrections.
// Callsigns are keys as the user typed them, compared without regard to case or surrounding spaces.
// Every write is durable when it returns true; false leaves the book as it was and lastError() says
// why in words fit for the user.
class IAddressBook
{
public:
    virtual ~IAddressBook() = default;

    virtual bool storeAnswer(const QString& callsign, const StoredAnswer& answer) = 0;
    // The newest stored answer of any source, or of `source` alone.
    virtual std::optional<StoredAnswer> lastAnswer(const QString& callsign) const = 0;
    virtual std::optional<StoredAnswer> lastAnswer(const QString& callsign, LookupSource source) const = 0;

    // Sets one corrected line; the others keep what they hold.
    virtual bool storeCorrection(const QString& callsign, AddressLine line, const QString& text) = 0;
    virtual StationCorrection correction(const QString& callsign) const = 0;

    // Removes the station: its answers and its corrections.
    virtual bool forget(const QString& callsign) = 0;

    // Every station the book holds an answer or a correction for, as keys (trimmed, upper case), read
    // at once: whoever asks about thousands of stations asks only about these. None when the book
    // cannot tell; then each station is to be asked about.
    virtual std::optional<QSet<QString>> stations() const { return std::nullopt; }

    virtual QString lastError() const = 0;
};

} // namespace quorlet
