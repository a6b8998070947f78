/*
 * Matches country names and DXCC codes to postal countries through two hash tables, one by name
 * key and one by code. countryNameKey() makes the key both when fromText() fills the name table
 * and when find() searches it, so a change to its rules acts on both sides at once. builtIn()
 * reads the program's table, and the free functions at the end look things up in it. An empty
 * country stands in the tables for a place without a single postal country, so find() answers for
 * it as for an unknown name.
 */
#include "country/PostalCountry.h"

#include <QFile>
#include <QLoggingCategory>

namespace quorlet {

namespace {

Q_LOGGING_CATEGORY(lcCountry, "quorlet.country")

const QString kBuiltInTable = QStringLiteral(":/quorlet/postal-countries.tsv");

// The abbreviations of the DXCC list and the callbooks, each word as its key has it; "" drops a word.
const QHash<QString, QString>& wordForms()
{
    // Built on the first call. The abbreviations are looked up after case folding, so new ones
    // must be added in lower case and without their dot.
    static const QHash<QString, QString> forms = [] {
        QHash<QString, QString> f;
        const auto add = [&f](const QString& to, std::initializer_list<const char*> from) {
            for (const char* word : from)
                f.insert(QString::fromLatin1(word), to);
        };
        // One island or several: "Cocos I." (Costa Rica) is not "Cocos Is." (Australia).
        add(QStringLiteral("island"), {"i"});
        add(QStringLiteral("islands"), {"is", "isl", "isls"});
        add(QStringLiteral("saint"), {"st"});
        add(QStringLiteral("mount"), {"mt"});
        add(QStringLiteral("republic"), {"rep"});
        add(QStringLiteral("federal"), {"fed"});
        add(QStringLiteral("democratic"), {"dem"});
        add(QStringLiteral("sovereign"), {"sov"});
        add(QStringLiteral("military"), {"mil"});
        add(QStringLiteral("headquarters"), {"hq"});
        add(QStringLiteral("north"), {"n"});
        add(QStringLiteral("south"), {"s"});
        add(QStringLiteral("east"), {"e"});
        add(QStringLiteral("west"), {"w"});
        add(QStringLiteral("central"), {"c"});
        add(QString(), {"the"});
        return f;
    }();
    return forms;
}

bool isSingleLetter(const QString& word)
{
    return word.size() == 1 && word.at(0).isLetter();
}

// The digits of a DXCC code ("291", "001"), or -1.
int codeOf(QStringView text)
{
    // Spaces are cut before the length is checked. Six digits at most keep the int from
    // overflowing, the highest value being 999999.
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 6)
        return -1;
    int code = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        code = code * 10 + (c.unicode() - u'0');
    }
    return code;
}

} // namespace

QString countryNameKey(QStringView name)
{
    QString text = name.toString();
    text.replace(u'&', QStringLiteral(" and "));
    // Decomposition splits an accented letter into its base letter and a mark, and the loop below
    // skips the mark: "é" ends up as "e".
    text = text.normalized(QString::NormalizationForm_KD);

    QStringList words;
    QString word;
    const auto endWord = [&words, &word] {
        if (!word.isEmpty())
            words.append(word.toCaseFolded());
        word.clear();
    };
    for (const QChar c : std::as_const(text)) {
        // Accents go with their letters' marks; "People's" and "Cote d'Ivoire" keep their words whole.
        if (c.isMark() || c == u'\'' || c == u'\u2019')
            continue;
        if (c.isLetterOrNumber())
            word.append(c);
        else
            endWord();
    }
    // The last word has no separator after it to end it.
    endWord();

    // Words are joined without a space: "Fed. Rep. of Germany" gives "federalrepublicofgermany".
    QString key;
    const QHash<QString, QString>& forms = wordForms();
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Letters with a dot each ("U.S.A.", "U.K.") are one word; a letter alone is an abbreviation ("N. Cook").
        qsizetype end = i;
        while (end < words.size() && isSingleLetter(words.at(end)))
            ++end;
        // Two or more letters in a row are joined as they stand, past the abbreviations: "U.S.A."
        // gives "usa", while the lone "N." of "N. Cook" becomes "north".
        if (end - i >= 2) {
            for (qsizetype letter = i; letter < end; ++letter)
                key += words.at(letter);
            // The loop's own step then goes on to the first word after the run.
            i = end - 1;
            continue;
        }
        const auto form = forms.constFind(words.at(i));
        key += form == forms.cend() ? words.at(i) : *form;
    }
    return key;
}

// A row is checked completely before anything of it is stored, so a rejected row leaves no half
// entry behind. Of two rows that conflict, the earlier one stays.
PostalCountries PostalCountries::fromText(QStringView text, QStringList* problems)
{
    PostalCountries table;
    const auto problem = [problems](qsizetype line, const QString& what) {
        if (problems)
            problems->append(QStringLiteral("line %1: %2").arg(line).arg(what));
    };

    qsizetype lineNumber = 0;
    for (QStringView line : text.split(u'\n')) {
        // Counted before blank and comment lines are skipped, so that the numbers in the problems
        // match the text.
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;

        const QList<QStringView> columns = line.split(u'\t');
        if (columns.size() < 3 || columns.size() > 5) {
            problem(lineNumber, QStringLiteral("%1 columns, not 3 to 5").arg(columns.size()));
            continue;
        }
        const int code = codeOf(columns.at(0));
        const QString entity = columns.at(1).trimmed().toString();
        const QString postal = columns.at(2).trimmed().toString();
        // value() gives an empty view when there is no fourth column, where at() would be out of
        // range.
        const QStringView deleted = columns.value(3).trimmed();
        // codeOf() gives -1 for text that is no number; 0 is refused along with it.
        if (code <= 0) {
            problem(lineNumber, QStringLiteral("\"%1\" is no DXCC code").arg(columns.at(0)));
            continue;
        }
        if (entity.isEmpty() || postal.isEmpty()) {
            problem(lineNumber, QStringLiteral("the entity's name or postal country is missing"));
            continue;
        }
        if (!deleted.isEmpty() && deleted != u"deleted") {
            problem(lineNumber, QStringLiteral("\"%1\" in the deleted column").arg(deleted));
            continue;
        }
        if (table.m_byCode.contains(code)) {
            problem(lineNumber, QStringLiteral("code %1 comes twice").arg(code));
            continue;
        }

        // "-": no single state's post serves the place; its names are known, and kept as written.
        const QString country = postal == u"-" ? QString() : postal;
        QStringList names{entity};
        if (!country.isEmpty())
            names.append(country);
        if (columns.size() == 5) {
            for (QStringView other : columns.at(4).split(u';')) {
                if (!other.trimmed().isEmpty())
                    names.append(other.trimmed().toString());
            }
        }
        QStringList keys;
        QString clash;
        for (const QString& name : std::as_const(names)) {
            const QString key = countryNameKey(name);
            const auto known = table.m_byName.constFind(key);
            // A name may come again as long as it leads to the same country, which includes the
            // empty country of two "-" rows. The message below may read *known, because a name
            // that has a key gets there only when it was found.
            if (key.isEmpty() || (known != table.m_byName.cend() && *known != country)) {
                clash = key.isEmpty() ? QStringLiteral("\"%1\" has no letters").arg(name)
                                      : QStringLiteral("\"%1\" is already the name of %2")
                                            .arg(name, known->isEmpty() ? QStringLiteral("\"-\"") : *known);
                break;
            }
            keys.append(key);
        }
        if (!clash.isEmpty()) {
            problem(lineNumber, clash);
            continue;
        }
        table.m_byCode.insert(code, country);
        for (const QString& key : std::as_const(keys))
            table.m_byName.insert(key, country);
    }
    return table;
}

const PostalCountries& PostalCountries::builtIn()
{
    // A local static is set up once, even when several threads call at the same time. When the
    // file cannot be opened the table stays empty, and postalCountry() then returns its text
    // unchanged.
    static const PostalCountries table = [] {
        QFile file(kBuiltInTable);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcCountry) << "The table of postal countries cannot be read:" << file.errorString();
            return PostalCountries();
        }
        QStringList problems;
        PostalCountries read = fromText(QString::fromUtf8(file.readAll()), &problems);
        for (const QString& p : std::as_const(problems))
            qCWarning(lcCountry).noquote() << kBuiltInTable << p;
        return read;
    }();
    return table;
}

QString PostalCountries::find(const QString& text) const
{
    const int code = codeOf(text);
    // Text made of digits is looked up by code alone, never as a name. value() gives an empty
    // string for a code or key that is not there.
    return code >= 0 ? m_byCode.value(code) : m_byName.value(countryNameKey(text));
}

QString PostalCountries::postalCountry(const QString& text) const
{
    const QString country = find(text);
    return country.isEmpty() ? text : country;
}

QString PostalCountries::postalCountryOfDxcc(int code) const
{
    return m_byCode.value(code);
}

QString postalCountry(const QString& text)
{
    return PostalCountries::builtIn().postalCountry(text);
}

QString postalCountryOfQso(const QString& country, const QString& dxcc)
{
    const PostalCountries& table = PostalCountries::builtIn();
    // find() and not postalCountry(), because only an empty answer shows that the DXCC code has to
    // be tried. That includes a name the table knows but has no postal country for.
    QString postal = table.find(country);
    if (postal.isEmpty()) {
        const int code = codeOf(dxcc);
        if (code > 0)
            postal = table.postalCountryOfDxcc(code);
    }
    return postal.isEmpty() ? country : postal;
}

} // namespace quorlet
