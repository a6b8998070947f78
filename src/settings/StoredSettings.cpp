#include "settings/StoredSettings.h"

#include "settings/XmlIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace quorlet {

namespace {

const QString kTemplateName = QStringLiteral("Envelope D2U.docx");

enum class Section { Main, Logger, MyStation, Word };

QString sectionPath(const QString& appName, Section section)
{
    switch (section) {
    case Section::Main:
        break;
    case Section::Logger:
        return u'/' + appName + QStringLiteral("/Logger");
    case Section::MyStation:
        return u'/' + appName + QStringLiteral("/MyStation");
    case Section::Word:
        return u'/' + appName + QStringLiteral("/Word");
    }
    return u'/' + appName;
}

// One stored value: its section and key, the member it is kept in, and its value on a first run.
template <class Owner, class T> struct Setting
{
    // Kept in the word processor's window, which only the word processor knows at close.
    static constexpr bool fromWord = std::is_same_v<Owner, WordWindow>;
    Section section;
    const char* key;
    T Owner::*member;
    T firstRun;
};

using AnySetting =
    std::variant<Setting<StoredSettings, int>, Setting<StoredSettings, bool>, Setting<StoredSettings, QString>,
                 Setting<MyStation, QString>, Setting<WordWindow, int>, Setting<WordWindow, quint32>>;

template <class Owner, class T> AnySetting Row(Section section, const char* key, T Owner::*member, T firstRun)
{
    return Setting<Owner, T>{section, key, member, firstRun};
}

// The settings in the order both passes take them; the word processor's window (the WordWindow
// rows) is asked for only when the write pass comes to it, so our own sections come first: a word
// processor that cannot be asked costs only its window. The document's default on a first run is
// found at run time (defaultDocumentPath). Made on first use, so a StoredSettings made while
// statics are initialised finds it ready.
const std::vector<AnySetting>& settings()
{
    static const WordWindow firstWordWindow;
    static const std::vector<AnySetting> rows = {
        Row(Section::Main, "Top", &StoredSettings::top, -1),
        Row(Section::Main, "Left", &StoredSettings::left, -1),
        Row(Section::Main, "UserName", &StoredSettings::userName, QString()),
        Row(Section::Main, "ShowPassword", &StoredSettings::showPassword, false),
        Row(Section::Main, "PrintCallsign", &StoredSettings::printCallsign, false),
        Row(Section::Main, "LookupSources", &StoredSettings::lookupSources, QStringLiteral("qrzpage")),
        Row(Section::Main, "QrzXmlUserName", &StoredSettings::qrzXmlUserName, QString()),
        Row(Section::Main, "HamQthUserName", &StoredSettings::hamQthUserName, QString()),
        Row(Section::Main, "LabelSheet", &StoredSettings::labelSheet, QString()),
        Row(Section::Main, "CustomLabelSheet", &StoredSettings::customLabelSheet, QString()),
        // The listener's own defaults: WSJT-X's protocol and port, on this computer only.
        Row(Section::Logger, "Listen", &StoredSettings::loggerListen, false),
        Row(Section::Logger, "Protocol", &StoredSettings::loggerProtocol, QStringLiteral("wsjtx")),
        Row(Section::Logger, "Address", &StoredSettings::loggerAddress, QStringLiteral("127.0.0.1")),
        Row(Section::Logger, "Port", &StoredSettings::loggerPort, 2237),
        Row(Section::Logger, "MulticastGroup", &StoredSettings::loggerMulticastGroup, QString()),
        Row(Section::Logger, "Interface", &StoredSettings::loggerInterface, QString()),
        Row(Section::Logger, "Follow", &StoredSettings::loggerFollow, false),
        Row(Section::MyStation, "Call", &MyStation::call, QString()),
        Row(Section::MyStation, "Name", &MyStation::name, QString()),
        Row(Section::MyStation, "Address1", &MyStation::address1, QString()),
        Row(Section::MyStation, "Address2", &MyStation::address2, QString()),
        Row(Section::MyStation, "Country", &MyStation::country, QString()),
        Row(Section::Word, "FileName", &StoredSettings::docFileName, QString()),
        Row(Section::Word, "WindowState", &WordWindow::state, firstWordWindow.state),
        Row(Section::Word, "Top", &WordWindow::top, firstWordWindow.top),
        Row(Section::Word, "Left", &WordWindow::left, firstWordWindow.left),
        Row(Section::Word, "Height", &WordWindow::height, firstWordWindow.height),
        Row(Section::Word, "Width", &WordWindow::width, firstWordWindow.width),
    };
    return rows;
}

template <class T> T& fieldOf(StoredSettings& values, T StoredSettings::*member)
{
    return values.*member;
}

template <class T> T& fieldOf(StoredSettings& values, T MyStation::*member)
{
    return values.myStation.*member;
}

template <class T> T& fieldOf(StoredSettings& values, T WordWindow::*member)
{
    return values.word.*member;
}

// Each value type with the store's reader and writer for it; `current` is the default on read.
int readAs(const XmlIniFile& ini, const QString& key, int current)
{
    return ini.readInteger(key, current);
}

quint32 readAs(const XmlIniFile& ini, const QString& key, quint32 current)
{
    return static_cast<quint32>(ini.readInteger(key, static_cast<int>(current)));
}

bool readAs(const XmlIniFile& ini, const QString& key, bool current)
{
    return ini.readBool(key, current);
}

QString readAs(const XmlIniFile& ini, const QString& key, const QString& current)
{
    return ini.readString(key, current);
}

void writeAs(XmlIniFile& ini, const QString& key, int value)
{
    ini.writeInteger(key, value);
}

void writeAs(XmlIniFile& ini, const QString& key, quint32 value)
{
    ini.writeInteger(key, static_cast<int>(value));
}

void writeAs(XmlIniFile& ini, const QString& key, bool value)
{
    ini.writeBool(key, value);
}

void writeAs(XmlIniFile& ini, const QString& key, const QString& value)
{
    ini.writeString(key, value);
}

void openSection(XmlIniFile& ini, const QString& path)
{
    if (!ini.openNode(path, true))
        throw XmlIniError(QStringLiteral("%1: the section \"%2\" cannot be made (the program's name is not an "
                                         "XML name)")
                              .arg(QDir::toNativeSeparators(ini.fileName()), path));
}

QString badFileName(const QString& xmlFile)
{
    return xmlFile + QStringLiteral(".bad");
}

// Keeps the user's unreadable file as "<file>.bad" (replacing an older one). A file that cannot
// be parsed at all is moved away so the next write starts afresh; a parsable one is copied, so
// the write keeps whatever else it holds.
bool keepAside(const QString& xmlFile, bool move)
{
    if (!QFileInfo::exists(xmlFile))
        return false;
    const QString bad = badFileName(xmlFile);
    QFile::remove(bad);
    return move ? QFile::rename(xmlFile, bad) : QFile::copy(xmlFile, bad);
}

// Opens the store; a file that cannot be parsed is moved aside and a fresh one started, so the
// settings are written rather than lost. `note` says what happened.
std::unique_ptr<XmlIniFile> openForWrite(const QString& xmlFile, QString* note)
{
    try {
        return std::make_unique<XmlIniFile>(xmlFile);
    } catch (const XmlIniError& e) {
        if (!QFileInfo::exists(xmlFile) || !keepAside(xmlFile, true))
            throw;
        *note = QStringLiteral("%1\nThe unreadable file was kept as %2 and a new one written.")
                    .arg(e.message(), QDir::toNativeSeparators(badFileName(xmlFile)));
        return std::make_unique<XmlIniFile>(xmlFile);
    }
}

} // namespace

StoredSettings::StoredSettings()
{
    for (const AnySetting& setting : settings())
        std::visit([this](const auto& s) { fieldOf(*this, s.member) = s.firstRun; }, setting);
}

QString appNameOf(const QString& appFilePath)
{
    return QFileInfo(appFilePath).completeBaseName();
}

bool isBuildTree(const QString& folder)
{
    // Every folder up to the root: CMake puts programs in subfolders of the build folder as the
    // project's layout or CMAKE_RUNTIME_OUTPUT_DIRECTORY has it.
    for (QDir dir(QFileInfo(folder).absoluteFilePath());;) {
        if (QFileInfo(dir.filePath(QStringLiteral("CMakeCache.txt"))).isFile())
            return true;
        if (!dir.cdUp())
            return false;
    }
}

QString settingsFileBesideProgram(const QString& appFilePath)
{
    return QFileInfo(appFilePath).absolutePath() + u'/' + appNameOf(appFilePath) + QStringLiteral(".XML");
}

namespace {

// Copies `from` to `to` through a temporary file beside `to` that is renamed into place once it is
// complete and on the disk, then removes `from`: a crash leaves `from`, or both, never a part.
QString moveWhole(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    const QByteArray content = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return source.errorString();
    QSaveFile target(to);
    target.setDirectWriteFallback(false);
    if (!target.open(QIODevice::WriteOnly) || target.write(content) != content.size() || !target.commit())
        return target.errorString();
    QFile::setPermissions(to, source.permissions());
    if (!source.remove())
        return QStringLiteral("%1 cannot be removed: %2").arg(QDir::toNativeSeparators(from), source.errorString());
    return {};
}

} // namespace

SettingsPlace settingsPlace(const QString& appFilePath)
{
    const QString beside = settingsFileBesideProgram(appFilePath);
    const QFileInfo dir(QFileInfo(appFilePath).absolutePath());
    const QFileInfo file(beside);
    const bool buildTree = isBuildTree(dir.absoluteFilePath());
    if (!buildTree && dir.isWritable() && (!file.exists() || file.isWritable()))
        return {beside, {}};
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    const QString inConfig = config + u'/' + file.fileName();
    if (!buildTree || !file.isFile() || QFileInfo::exists(inConfig))
        return {inConfig, {}};
    // Left there by a version that kept its settings in the build tree.
    if (const QString error = moveWhole(beside, inConfig); !error.isEmpty()) {
        if (QFileInfo::exists(inConfig))
            return {inConfig, QStringLiteral("The settings were moved out of the build folder to %1, but %2 could "
                                             "not be removed: %3.")
                                  .arg(QDir::toNativeSeparators(inConfig), QDir::toNativeSeparators(beside), error)};
        return {beside, QStringLiteral("The settings stay in the build folder, %1, where a clean rebuild deletes "
                                       "them: they cannot be moved to %2: %3.")
                            .arg(QDir::toNativeSeparators(beside), QDir::toNativeSeparators(inConfig), error)};
    }
    return {inConfig, QStringLiteral("The settings were moved out of the build folder, where a clean rebuild "
                                     "deletes them, to %1.")
                          .arg(QDir::toNativeSeparators(inConfig))};
}

QString settingsFilePath(const QString& appFilePath)
{
    return settingsPlace(appFilePath).file;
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
    std::unique_ptr<XmlIniFile> ini;
    try {
        ini = std::make_unique<XmlIniFile>(xmlFile);
    } catch (const XmlIniError& e) {
        problems << e.message();
        unreadable = true;
    }
    if (ini) {
        // Each value is read on its own: one bad hand edit costs that value, not the others.
        const auto read = [&problems](const auto& step) {
            try {
                step();
            } catch (const XmlIniError& e) {
                problems << e.message();
            }
        };
        read([&] {
            std::optional<Section> open;
            for (const AnySetting& setting : settings()) {
                std::visit(
                    [&](const auto& s) {
                        if (open != s.section)
                            openSection(*ini, sectionPath(appName, s.section));
                        open = s.section;
                        read([&] {
                            auto& field = fieldOf(v, s.member);
                            field = readAs(*ini, QLatin1String(s.key), field);
                        });
                    },
                    setting);
            }
        });
        // Account names are callsigns, typed in upper case.
        v.userName = v.userName.toUpper();
        v.qrzXmlUserName = v.qrzXmlUserName.toUpper();
        v.hamQthUserName = v.hamQthUserName.toUpper();
        v.myStation.call = v.myStation.call.toUpper();
        // The sections added in memory are not saved: reading never changes the file.
        ini.reset();
    }
    if (problems.isEmpty())
        return result;

    result.error = QStringLiteral("The settings could not all be read; Quorlet uses its defaults for what could "
                                  "not be read.\n\n") +
                   problems.join(u'\n');
    if (keepAside(xmlFile, unreadable))
        result.error +=
            QStringLiteral("\n\nYour file was kept as %1.").arg(QDir::toNativeSeparators(badFileName(xmlFile)));
    return result;
}

QString writeStoredSettings(const QString& xmlFile, const QString& appName, const StoredSettings& values,
                            const WordWindowReader& readWordWindow)
{
    QString note;
    const auto withNote = [&note](const QString& error) { return note.isEmpty() ? error : note + u'\n' + error; };
    try {
        const std::unique_ptr<XmlIniFile> ini = openForWrite(xmlFile, &note);
        StoredSettings written = values;
        std::optional<Section> open;
        bool wordAsked = false;
        QString wordError;
        for (const AnySetting& setting : settings()) {
            const bool goOn = std::visit(
                [&](const auto& s) {
                    if (open != s.section) {
                        if (open) {
                            // Each section is on disk before the next one is begun.
                            ini->closeNode();
                            ini->updateFile();
                        }
                        openSection(*ini, sectionPath(appName, s.section));
                        open = s.section;
                    }
                    if (s.fromWord && !wordAsked) {
                        wordAsked = true;
                        if (readWordWindow && !readWordWindow(&written.word, &wordError))
                            return false;
                    }
                    writeAs(*ini, QLatin1String(s.key), fieldOf(written, s.member));
                    return true;
                },
                setting);
            if (!goOn)
                break;
        }
        ini->closeNode();
        ini->updateFile();
        // Without the word processor the document path is still saved (it is ours), and the
        // stored window is left as it was.
        if (!wordError.isEmpty())
            return withNote(
                QStringLiteral("The word processor's window could not be read, so its place was not saved: %1")
                    .arg(wordError));
    } catch (const XmlIniError& e) {
        return withNote(e.message());
    }
    return note;
}

} // namespace quorlet
