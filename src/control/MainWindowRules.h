#pragma once

// The main window's rules that need no window: the envelope lines and what goes into the rows of
// the envelope table, the caption, the about line and which printer a name stands for.

#include "labels/AddressLabel.h"
#include "settings/StoredSettings.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

namespace quorlet {

// The program's name as the user sees it, in captions and message boxes.
QString programDisplayName();

// The four envelope lines, as the edit boxes hold them, and whether row 1 carries the callsign.
struct EnvelopeLines
{
    enum Line { DestName, Address1, Address2, Country };
    static constexpr int Count = 4;

    std::array<QString, Count> text;
    bool printCallsign = false;

    // The envelope table's row of a line (1-4).
    static int tableRow(Line line) { return int(line) + 1; }
    // What goes into the line's row: the line itself, except that row 1 gets two spaces and
    // `callsign` after the name while the callsign is printed.
    QString rowText(Line line, const QString& callsign) const;
    // Rows 1-4 in order.
    QStringList rows(const QString& callsign) const;
};

// The main window's caption: the program's name, then " - " when logged in or a document is
// open, the user name when logged in, and the document's file name in brackets when one is open.
QString captionText(bool loggedIn, const QString& userName, bool documentOpen, const QString& docName);

// "Ver " and the version, with the company in brackets straight after it when there is one.
QString aboutLine(const QString& version, const QString& companyName);

// My station as the envelope's sender block: call, name, address lines and country, each trimmed, the
// empty ones left out (none at all for an empty My station).
QStringList senderLines(const MyStation& station);
// My station on a return address label: the name with the call after it, then the address.
labels::AddressLines returnAddressLabel(const MyStation& station);

// Where the print dialog sends the output: a printer (its system queue name), or the PDF file of
// "Print to File (PDF)". Neither when the dialog was cancelled.
struct PrintTarget
{
    QString printer;
    QString pdfPath;
};

// Position of `name` in `printers`, letter case ignored; -1 when it is not there.
int printerIndex(const QStringList& printers, const QString& name);

// Where the envelope's address table shows inside the word processor's window `office`, as far as
// can be told without asking the document: the page of a landscape envelope at 100 % centred under
// the toolbars, the address in its lower right part.
QRect envelopeAddressArea(const QRect& office);

// The top-left corner for a window of outer size `outer` that has no place of its own yet: beside
// the word processor's window `office` where it fits on `screen` (right, left, below, above), else
// over that window but clear of the address table, else where it covers least of the table. Centred
// on `screen` when there is no office window (an empty rectangle).
QPoint placeBesideEnvelope(const QRect& office, const QSize& outer, const QRect& screen);

} // namespace quorlet
