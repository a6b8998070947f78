#pragma once

#include "log/LogWriter.h"
#include "log/QslSelection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorlet {

// What the command line asks for. With an output option the program runs without a window and
// without the single-instance lock; `--log FILE` alone opens the log in the window.
struct CommandLine
{
    enum class Action {
        Window,  // the window, with logPath opened once it is up when given
        Batch,   // the outputs, no window
        Help,    // print helpText()
        Version, // print the version
        Error,   // print `error`, exit 2
    };
    enum class LabelKind { Address, Qso };

    Action action = Action::Window;
    QString error;
    QString logPath;
    adif::QsoSelection selection;
    QString csvPath;
    QString pdfPath;
    // Marking QSOs sent in the log: those of the envelopes or labels the run made (--mark-sent), or
    // every selected one, whether a card was made or not (--mark-selected-sent).
    std::optional<adif::SentVia> markSent;
    bool markEverySelected = false;
    QString sheetName; // --labels: the PDF holds labels on this sheet instead of envelopes
    LabelKind labelKind = LabelKind::Address;
    int startAt = 1;

    bool labels() const { return !sheetName.isEmpty(); }
};

// Reads the program's arguments (arguments[0] is the program). Checks what can be checked
// without reading a file: the values of the options and which options go together.
CommandLine parseCommandLine(const QStringList& arguments);

// The text --help prints.
QString commandLineHelp();

} // namespace quorlet
