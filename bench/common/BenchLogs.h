#pragma once

#include <QByteArray>

namespace quorlet::bench {

// One ADIF field with its length, as every logging program writes it.
inline QByteArray adifField(const char* name, const QByteArray& value)
{
    return '<' + QByteArray(name) + ':' + QByteArray::number(value.size()) + '>' + value + ' ';
}

// 100,000 QSOs with 10,000 stations, half of the QSOs owed a card (about 22 MB): a contester's
// log of many years, the size at which a slow step on the window's thread shows.
inline QByteArray contestLog()
{
    static const char* const bands[] = {"160m", "80m", "40m", "20m", "15m", "10m"};
    static const char* const modes[] = {"SSB", "CW", "FT8", "RTTY"};
    QByteArray log = "Generated for the benchmark\n" + adifField("ADIF_VER", "3.1.6") + "<EOH>\n";
    for (int i = 0; i < 100000; ++i) {
        const QByteArray n = QByteArray::number(i);
        log += adifField("CALL", "DL" + QByteArray::number(i % 10) + "A" + QByteArray::number(1000 + (i / 10) % 1000));
        log += adifField("QSO_DATE", "2024" + QByteArray::number(1001 + i % 1200).right(4));
        log += adifField("TIME_ON", QByteArray::number(100000 + i % 90000));
        log += adifField("BAND", bands[i % 6]);
        log += adifField("MODE", modes[i % 4]);
        log += adifField("RST_SENT", "59");
        log += adifField("ADDRESS", "Hans M\xC3\xBCller\nHauptstr. " + n + "\n10115 Berlin\nGermany");
        log += adifField("QSL_SENT", i % 2 ? "R" : "N");
        log += adifField("COMMENT", "Contest QSO, serial " + n);
        log += "<EOR>\n";
    }
    return log;
}

} // namespace quorlet::bench
