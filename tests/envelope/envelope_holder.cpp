// A stand-in for a Quorlet run that is killed while it has the envelope open: attaches to the office
// on the given pipe and profile, opens the envelope, says "open" and waits to be killed.
// Usage: envelope_holder <pipe> <profile dir> <document>

#include "envelope/LibreOfficeSession.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    quorlet::LibreOfficeSession::Options options;
    options.pipeName = arguments.at(1);
    options.userProfile = arguments.at(2);
    options.headless = qEnvironmentVariableIsEmpty("DISPLAY");
    quorlet::LibreOfficeSession session(options);
    QTextStream out(stdout);
    if (session.start().status != quorlet::EnvelopeStart::Status::Started) {
        out << "no office\n";
        return 1;
    }
    const quorlet::EnvelopeOpen opened = session.openDocument(arguments.at(3));
    out << (opened.status == quorlet::EnvelopeOpen::Status::Opened ? "open" : "not open") << Qt::endl;
    return app.exec();
}
