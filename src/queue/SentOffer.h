#pragma once

#include "log/LogModel.h"
#include "log/LogWriter.h"
#include "queue/Destinations.h"

#include <QList>
#include <QString>

namespace quorlet::queue {

// What the queue printed or wrote and has not marked sent yet: the offer to mark the QSOs of exactly
// the rows made. It stays until the user answers it (a cancelled or failed output, another filter or
// the log changing on disk leave it as it is); what is made later adds to it, each QSO once, so that
// the record of what went into the post is never dropped unasked.
class SentOffer
{
public:
    enum class Output {
        EnvelopesPrinted,
        EnvelopesWritten, // to a PDF file
        Labels,           // printed or written by the labels dialog
    };

    bool isEmpty() const { return m_destinations.isEmpty(); }
    // The rows made, each destination once, with the QSOs of every output that made it.
    const QList<Destination>& destinations() const { return m_destinations; }
    // The log records of their QSOs, in log order, each once.
    QList<qsizetype> records() const;

    // `count` envelopes or labels were made of `made`, whose record indexes point into the log as read now.
    void add(Output output, qsizetype count, const QList<Destination>& made);
    // The log was read again: the QSOs are pointed into `after`'s records. Those no longer in the log,
    // and those marked sent or ignored meanwhile (by the user's Mark sent, or the logging program),
    // leave the offer; so do the outputs once no QSO is left.
    void follow(const QList<adif::LogRecord>& before, const QList<adif::LogRecord>& after);
    void clear();

    // "Mark these 48 sent…", with the button's shortcut letter.
    QString buttonText() const;
    // "270 envelopes were printed and their 301 QSOs are not marked sent: mark them sent direct now?"
    QString question(adif::SentVia via) const;

private:
    QList<Destination> m_destinations;
    qsizetype m_printed = 0; // envelopes
    qsizetype m_written = 0; // envelopes
    qsizetype m_labels = 0;
};

} // namespace quorlet::queue
