#pragma once

#include <QString>

class QPrinter;

namespace quorlet {

// The file the print dialog's "Print to File (PDF)" offers: `name` in the user's documents folder, or
// in the home folder when there is none. Left to itself the dialog offers the folder the program was
// started in, which for a program started from its source tree is that tree. The printer and its kind
// stay as they were, so the dialog still opens on the printer; call before the dialog is made.
void suggestPrintFile(QPrinter& printer, const QString& name);

} // namespace quorlet
