#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace quorlet {

// What a log or a lookup source gives as the country ("SARDINIA", "Fed. Rep. of Germany", "291"), as
// the post needs it on the envelope ("Italy", "Germany", "United States"): the DXCC entities and their
// postal countries of data/postal-countries.tsv.
class PostalCountries
{
public:
    // The table built into the program.
    static const PostalCountries& builtIn();

    // A table read from a text in the format of data/postal-countries.tsv. A row that cannot be taken
    // is left out and named in `problems` ("line 12: …"): a wrong number of columns, a code that is not
    // a number or comes twice, a name already given to another postal country.
    static PostalCountries fromText(QStringView text, QStringList* problems = nullptr);

    // The postal country for `text`: a DXCC entity name or another spelling of it the table knows, in
    // any case; an ADIF DXCC code; a postal country in another case. Any other text, and a name whose
    // place no single state's post serves, is returned as it was.
    QString postalCountry(const QString& text) const;
    // The same, but empty for text the table has no postal country for.
    QString find(const QString& text) const;
    // The postal country of an ADIF DXCC code; empty when the table has none for it.
    QString postalCountryOfDxcc(int code) const;

    qsizetype entityCount() const { return m_byCode.size(); }

private:
    // By the key of each name (see nameKey()): the postal country, empty for "-".
    QHash<QString, QString> m_byName;
    QHash<int, QString> m_byCode;
};

// The key a country name is matched by: letter case, accents, punctuation, "the" and the usual
// abbreviations ("Is.", "St.", "Rep." …) do not count. "FED. REP. OF GERMANY" and "Federal Republic of
// Germany" have one key.
QString countryNameKey(QStringView name);

// PostalCountries::builtIn().postalCountry(text).
QString postalCountry(const QString& text);

// The country line of a QSO from its COUNTRY and DXCC fields: the postal country of COUNTRY when the
// table knows that name, else that of the DXCC code, else COUNTRY as written.
QString postalCountryOfQso(const QString& country, const QString& dxcc);

} // namespace quorlet
