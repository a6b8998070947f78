#include "logger/TimeText.h"

namespace quorlet::logger {

namespace {

// The number the text's digits make; -1 when it is empty or holds anything else.
int number(QStringView digits)
{
    if (digits.isEmpty())
        return -1;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QDate dateOf(int year, int month, int day)
{
    return year >= 0 && month >= 0 && day >= 0 && QDate::isValid(year, month, day) ? QDate(year, month, day) : QDate();
}

QTime timeOf(int hour, int minute, int second)
{
    return hour >= 0 && minute >= 0 && second >= 0 && QTime::isValid(hour, minute, second) ? QTime(hour, minute, second)
                                                                                           : QTime();
}

} // namespace

QDate dateOfDigits(QStringView yyyymmdd)
{
    if (yyyymmdd.size() != 8)
        return {};
    return dateOf(number(yyyymmdd.first(4)), number(yyyymmdd.sliced(4, 2)), number(yyyymmdd.sliced(6, 2)));
}

QTime timeOfDigits(QStringView hhmmss)
{
    if (hhmmss.size() != 4 && hhmmss.size() != 6)
        return {};
    return timeOf(number(hhmmss.first(2)), number(hhmmss.sliced(2, 2)),
                  hhmmss.size() == 6 ? number(hhmmss.sliced(4, 2)) : 0);
}

bool readDateTime(QStringView text, QDate* date, QTime* time)
{
    *date = QDate();
    *time = QTime();
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':' ||
        text[16] != u':')
        return false;
    const QDate d = dateOf(number(text.first(4)), number(text.sliced(5, 2)), number(text.sliced(8, 2)));
    const QTime t = timeOf(number(text.sliced(11, 2)), number(text.sliced(14, 2)), number(text.sliced(17, 2)));
    if (!d.isValid() || !t.isValid())
        return false;
    *date = d;
    *time = t;
    return true;
}

} // namespace quorlet::logger
