#pragma once

#include "core/WordWindow.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

namespace quorlet {

// Your own station: the envelope's sender block and the return address labels.
struct MyStation
{
    QString call;
    QString name;
    QString address1;
    QString address2;
    QString country;
};

// Everything the program keeps from one run to the next. The password is deliberately absent.
// A fresh value holds the defaults of a first run, taken from the table of settings.
struct StoredSettings
{
    StoredSettings();

    // Main window's top-left corner in screen pixels; -1 when never stored.
    int top;
    int left;
    QString userName;
    bool showPassword;
    bool printCallsign;
    // The order the lookup sources are asked in: comma-separated source ids.
    QString lookupSources;
    // The account names of the XML services; `userName` is the QRZ page's.
    QString qrzXmlUserName;
    QString hamQthUserName;
    // The label sheet last chosen ("Avery L7160", or "Custom"), and the numbers of the Custom sheet.
    QString labelSheet;
    QString customLabelSheet;
    // Listening to a logging program over UDP (off on a first run): the protocol ("wsjtx" or "n1mm"),
    // the address listened on and the port, and a multicast group joined instead (empty: unicast) on
    // the interface named (empty: the one the system picks). Follow: the main window's callsign box
    // takes the DX call the logging program works.
    bool loggerListen;
    QString loggerProtocol;
    QString loggerAddress;
    int loggerPort;
    QString loggerMulticastGroup;
    QString loggerInterface;
    bool loggerFollow;
    MyStation myStation;
    QString docFileName;
    WordWindow word;
};

// Whether `folder` lies in a CMake build tree: it or a folder above it holds CMakeCache.txt. A clean
// rebuild removes such a folder with everything in it.
bool isBuildTree(const QString& folder);

// The settings file beside the program, "<exe dir>/<app name>.XML", whether it is used or not.
QString settingsFileBesideProgram(const QString& appFilePath);

// Where the settings file lives, and what was done to put it there.
struct SettingsPlace
{
    QString file;
    // For the user, once: a settings file left in a build tree was taken over into the config folder,
    // or could not be and is still used where it is. Empty otherwise.
    QString note;
};

// Beside the program when its folder can be written and is no build tree (a copy the user placed
// there on purpose), otherwise "<app name>.XML" in the per-user config folder. A settings file that an
// earlier version left beside a program in a build tree is moved into the config folder once, while
// that holds none, so that My station and the accounts survive the next clean rebuild.
SettingsPlace settingsPlace(const QString& appFilePath);

// settingsPlace(appFilePath).file.
QString settingsFilePath(const QString& appFilePath);

// The executable's base name without its extension; names the settings section and file.
QString appNameOf(const QString& appFilePath);

// The envelope template used when none is stored: beside the executable, or the installed copy.
QString defaultDocumentPath(const QString& appFilePath);

// Where the main window goes: the stored top-left when the whole window (outer size) fits on
// `screen`, else centred on it. Returns the top-left corner.
QPoint placeWindow(int top, int left, QSize outerSize, QRect screen);

struct ReadPassResult
{
    StoredSettings values;
    // Empty on success. Otherwise one text for the user: the values that could not be read kept
    // their defaults, and the unreadable file was kept aside as "<file>.bad".
    QString error;
};

// Reads the settings; defaults for what is missing or unreadable. `defaultDocument` is the
// fileName default. A missing file is created with an empty root.
ReadPassResult readStoredSettings(const QString& xmlFile, const QString& appName, const QString& defaultDocument);

// Reads the word processor's window at close into `window` (which holds the values read at start);
// false with an error when it cannot be reached.
using WordWindowReader = std::function<bool(WordWindow* window, QString* error)>;

// Writes the settings; the main section is on disk before the word processor is asked for its
// window. Returns an empty text on success, else what went wrong.
QString writeStoredSettings(const QString& xmlFile, const QString& appName, const StoredSettings& values,
                            const WordWindowReader& readWordWindow);

} // namespace quorlet
