#include "ui/PrintFile.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QStandardPaths>

namespace quorlet {

void suggestPrintFile(QPrinter& printer, const QString& name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QPrinter::OutputFormat format = printer.outputFormat();
    const QString printerName = printer.printerName();
    // Naming a PDF file turns the printer into a PDF writer; turned back, it keeps the name, which the
    // dialog shows as the file to print to.
    printer.setOutputFileName(QDir(folder).filePath(name));
    if (format == QPrinter::NativeFormat) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!printerName.isEmpty())
            printer.setPrinterName(printerName);
    }
}

} // namespace quorlet
