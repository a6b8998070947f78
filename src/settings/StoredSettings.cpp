#include "settings/StoredSettings.h"

#include "settings/XMLInifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

namespace quorlet {

namespace {

const QString kTemplateName = QStringLiteral("Envelope D2U.docx");

QString Section(const QString& appName)
{
    return u'/' + appName;
}

QString WordSection(const QString& appName)
{
    return u'/' + appName + QStringLiteral("/Word");
}

void OpenSection(TXMLIniFile& ini, const QString& path)
{
    if (!ini.OpenNode(path, true))
        throw EXmlIniError(QStringLiteral("%1: the section \"%2\" cannot be made (the program's name is not an "
                                          "XML name)")
                               .arg(QDir::toNativeSeparators(ini.FileName()), path));
}

QString BadFileName(const QString& xmlFile)
{
    return xmlFile + QStringLiteral(".bad");
}

// Keeps the user's unreadable file as "<file>.bad" (replacing an older one). A file that cannot
// be parsed at all is moved away so the next write starts afresh; a parsable one is copied, so
// the write keeps whatever else it holds.
bool KeepAside(const QString& xmlFile, bool move)
{
    if (!QFileInfo::exists(xmlFile))
        return false;
    const QString bad = BadFileName(xmlFile);
    QFile::remove(bad);
    return move ? QFile::rename(xmlFile, bad) : QFile::copy(xmlFile, bad);
}

// Opens the store; a file that cannot be parsed is moved aside and a fresh one started, so the
// settings are written rather than lost. `note` says what happened.
std::unique_ptr<TXMLIniFile> OpenForWrite(const QString& xmlFile, QString* note)
{
    try {
        return std::make_unique<TXMLIniFile>(xmlFile);
    } catch (const EXmlIniError& e) {
        if (!QFileInfo::exists(xmlFile) || !KeepAside(xmlFile, true))
            throw;
        *note = QStringLiteral("%1\nThe unreadable file was kept as %2 and a new one written.")
                    .arg(e.message(), QDir::toNativeSeparators(BadFileName(xmlFile)));
        return std::make_unique<TXMLIniFile>(xmlFile);
    }
}

} // namespace

QString appNameOf(const QString& appFilePath)
{
    return QFileInfo(appFilePath).completeBaseName();
}

QString settingsFilePath(const QString& appFilePath)
{
    const QFileInfo exe(appFilePath);
    const QString name = appNameOf(appFilePath) + QStringLiteral(".XML");
    const QString beside = exe.absolutePath() + u'/' + name;
    const QFileInfo dir(exe.absolutePath());
    const QFileInfo file(beside);
    if (dir.isWritable() && (!file.exists() || file.isWritable()))
        return beside;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    return config + u'/' + name;
}

QString defaultDocumentPath(const QString& appFilePath)
{
    const QString dir = QFileInfo(appFilePath).absolutePath();
    const QString beside = dir + u'/' + kTemplateName;
    if (QFileInfo::exists(beside))
        return beside;
    // An installed program: <prefix>/bin/quorlet and <prefix>/share/quorlet/<template>.
    const QString installed = QDir::cleanPath(dir + QStringLiteral("/../share/quorlet/") + kTemplateName);
    if (QFileInfo::exists(installed))
        return installed;
    const QString located =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("quorlet/") + kTemplateName);
    return located.isEmpty() ? beside : located;
}

QPoint placeWindow(int top, int left, QSize outerSize, QRect screen)
{
    const bool fits = top >= screen.top() && top + outerSize.height() <= screen.top() + screen.height() &&
                      left >= screen.left() && left + outerSize.width() <= screen.left() + screen.width();
    if (fits)
        return {left, top};
    return {screen.left() + (screen.width() - outerSize.width()) / 2,
            screen.top() + (screen.height() - outerSize.height()) / 2};
}

ReadPassResult readStoredSettings(const QString& xmlFile, const QString& appName, const QString& defaultDocument)
{
    ReadPassResult result;
    StoredSettings& v = result.values;
    v.docFileName = defaultDocument;
    QStringList problems;
    bool unreadable = false;
    std::unique_ptr<TXMLIniFile> ini;
    try {
        ini = std::make_unique<TXMLIniFile>(xmlFile);
    } catch (const EXmlIniError& e) {
        problems << e.message();
        unreadable = true;
    }
    if (ini) {
        // Each value is read on its own: one bad hand edit costs that value, not the others.
        const auto read = [&problems](const auto& step) {
            try {
                step();
            } catch (const EXmlIniError& e) {
                problems << e.message();
            }
        };
        read([&] {
            OpenSection(*ini, Section(appName));
            read([&] { v.top = ini->ReadInteger(QStringLiteral("Top"), -1); });
            read([&] { v.left = ini->ReadInteger(QStringLiteral("Left"), -1); });
            read([&] { v.userName = ini->ReadString(QStringLiteral("UserName"), QString()).toUpper(); });
            read([&] { v.showPassword = ini->ReadBool(QStringLiteral("ShowPassword"), false); });
            read([&] { v.printCallsign = ini->ReadBool(QStringLiteral("PrintCallsign"), false); });
            OpenSection(*ini, WordSection(appName));
            read([&] { v.docFileName = ini->ReadString(QStringLiteral("FileName"), defaultDocument); });
            read([&] { v.wordState = static_cast<quint32>(ini->ReadInteger(QStringLiteral("WindowState"), 0)); });
            read([&] { v.wordTop = ini->ReadInteger(QStringLiteral("Top"), 0); });
            read([&] { v.wordLeft = ini->ReadInteger(QStringLiteral("Left"), 0); });
            read([&] { v.wordHeight = ini->ReadInteger(QStringLiteral("Height"), 550); });
            read([&] { v.wordWidth = ini->ReadInteger(QStringLiteral("Width"), 1000); });
        });
        // The sections added in memory are not saved: reading never changes the file.
        ini.reset();
    }
    if (problems.isEmpty())
        return result;

    result.error = QStringLiteral("The settings could not all be read; Quorlet uses its defaults for what could "
                                  "not be read.\n\n") +
                   problems.join(u'\n');
    if (KeepAside(xmlFile, unreadable))
        result.error +=
            QStringLiteral("\n\nYour file was kept as %1.").arg(QDir::toNativeSeparators(BadFileName(xmlFile)));
    return result;
}

QString writeStoredSettings(const QString& xmlFile, const QString& appName, const StoredSettings& values,
                            const WordWindowReader& readWordWindow)
{
    QString note;
    try {
        const std::unique_ptr<TXMLIniFile> ini = OpenForWrite(xmlFile, &note);
        OpenSection(*ini, Section(appName));
        ini->WriteInteger(QStringLiteral("Top"), values.top);
        ini->WriteInteger(QStringLiteral("Left"), values.left);
        ini->WriteString(QStringLiteral("UserName"), values.userName);
        ini->WriteBool(QStringLiteral("ShowPassword"), values.showPassword);
        ini->WriteBool(QStringLiteral("PrintCallsign"), values.printCallsign);
        ini->CloseNode();
        ini->UpdateFile();

        OpenSection(*ini, WordSection(appName));
        ini->WriteString(QStringLiteral("FileName"), values.docFileName);
        StoredSettings word = values;
        QString wordError;
        if (readWordWindow && !readWordWindow(word, &wordError)) {
            // The document path is ours, not the word processor's: keep it, and leave the stored
            // window as it was.
            ini->CloseNode();
            ini->UpdateFile();
            const QString error =
                QStringLiteral("The word processor's window could not be read, so its place was not saved: %1")
                    .arg(wordError);
            return note.isEmpty() ? error : note + u'\n' + error;
        }
        ini->WriteInteger(QStringLiteral("WindowState"), static_cast<int>(word.wordState));
        ini->WriteInteger(QStringLiteral("Top"), word.wordTop);
        ini->WriteInteger(QStringLiteral("Left"), word.wordLeft);
        ini->WriteInteger(QStringLiteral("Height"), word.wordHeight);
        ini->WriteInteger(QStringLiteral("Width"), word.wordWidth);
        ini->CloseNode();
        ini->UpdateFile();
    } catch (const EXmlIniError& e) {
        return note.isEmpty() ? e.message() : note + u'\n' + e.message();
    }
    return note;
}

} // namespace quorlet
