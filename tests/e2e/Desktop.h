#pragma once

// Drives the built program as a user would: a copy of it in a folder of its own, started as a
// process on the test display, windows found by name and typed into with xdotool. Shared by the
// end-to-end test and the program benchmark.

#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quorlet::test::desktop {

// Runs xdotool on the current display; its standard output.
QString xdo(const QStringList& args);
// The id of the first visible window whose name matches `pattern`, waiting up to `timeoutMs` with
// the event loop running (a site stand-in may live in the calling process). Empty when none came.
QString waitForWindow(const QString& pattern, int timeoutMs);
bool windowVisible(const QString& pattern);
void keys(const QString& window, const QStringList& keyNames);
void type(const QString& window, const QString& text);
// Saves a window (or, for window "0", the part `area` of the screen) into the build's
// screenshots folder; false when it could not.
bool screenshot(const QString& window, const QString& name, const QRect& area = QRect(0, 0, -1, -1));
// Waits with the event loop running.
bool waitForExit(QProcess& process, int timeoutMs);
// Whether an office listens on the program's own pipe.
bool officeOnOurPipeRuns();

// A copy of the program with the shipped template beside it and a home folder of its own, so that
// its settings and its office profile are the caller's.
struct Installation
{
    QTemporaryDir dir;
    QString program() const { return dir.filePath(QStringLiteral("quorlet")); }
    QString document() const { return dir.filePath(QStringLiteral("Envelope D2U.docx")); }
    QString settings() const { return dir.filePath(QStringLiteral("quorlet.XML")); }
    QString home() const { return dir.filePath(QStringLiteral("home")); }

    // Copies `executable` and the shipped template in; `settingsXml` (when not empty) becomes the
    // settings file.
    bool prepare(const QString& executable, const QByteArray& settingsXml = {});
    QProcessEnvironment environment(const QString& path = QStringLiteral("/usr/bin:/bin")) const;
    std::unique_ptr<QProcess> start(const QString& path = QStringLiteral("/usr/bin:/bin")) const;
    // Starts the office on the program's pipe with this home's profile, as the user would have it
    // running before Quorlet starts; waits until it answers.
    std::unique_ptr<QProcess> startOffice(QString* error) const;
};

} // namespace quorlet::test::desktop
