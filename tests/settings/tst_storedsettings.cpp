/*
 * Checks how settings travel from memory to an XML file and back, where that file and the document
 * template are looked for, and where the main window lands on a screen. The file tests write with
 * writeStoredSettings, read with readStoredSettings and compare raw bytes or single values;
 * sample() supplies the values and wordAt() plays the word processor. They share one temporary
 * folder, from which init() removes the settings file and its .bad copy before each test, so no
 * test builds on another's file. initTestCase() has to redirect the home and data folders first,
 * because the place tests create and delete the per-user config folder.
 */
#include "settings/StoredSettings.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlet;

namespace {

// A file that cannot be opened gives empty bytes, the same as an empty file; comparing with
// non-empty expected bytes therefore also proves that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Truncates first, so nothing of a longer earlier text stays behind, and counts a short write as
// failure. Opening creates the file but not its folder: callers make the folder beforehand.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Values picked to strain the round trip: left is 0, which must not be taken for the -1 of a place
// never stored, the names and street hold non-ASCII letters, and the document path has spaces and
// an ampersand that XML must escape. The full-write fixture holds these values, so a change here
// needs the same change there.
StoredSettings sample()
{
    StoredSettings s;
    s.top = 120;
    s.left = 0;
    s.userName = QStringLiteral("DL1ABC");
    s.showPassword = true;
    s.printCallsign = false;
    s.lookupSources = QStringLiteral("hamqth,qrzpage");
    s.qrzXmlUserName = QStringLiteral("DL1ABC");
    s.hamQthUserName = QStringLiteral("DL2XYZ");
    s.labelSheet = QStringLiteral("Avery L7163");
    s.customLabelSheet = QStringLiteral("100 100 2 2 40 40 5 5 50 50 0");
    s.loggerListen = true;
    s.loggerProtocol = QStringLiteral("n1mm");
    s.loggerAddress = QStringLiteral("0.0.0.0");
    s.loggerPort = 12060;
    s.loggerMulticastGroup = QStringLiteral("239.255.0.1");
    s.loggerInterface = QStringLiteral("lo");
    s.loggerFollow = true;
    s.myStation = {QStringLiteral("DL1ABC"), QStringLiteral("Jörg Müller"), QStringLiteral("Hauptstraße 1"),
                   QStringLiteral("12345 Köln"), QStringLiteral("Germany")};
    s.docFileName = QStringLiteral("/home/ham/QSL & Co/Envelope D2U.docx");
    return s;
}

// The reader a write pass calls to learn the word processor's window; this one succeeds and leaves
// the error string alone. The arguments run top, left, height, width, whereas QRect takes left,
// top, width, height: wordAt(0, 10, 20, 550, 1000) is read back as QRect(20, 10, 1000, 550). The
// values are captured by copy because the returned function outlives this call.
WordWindowReader wordAt(quint32 state, int top, int left, int height, int width)
{
    return [=](WordWindow* into, QString*) {
        *into = WordWindow{state, top, left, height, width};
        return true;
    };
}

// The program name given to the read and write passes, which is also the name of its section in
// the XML, as the hand-written files below show.
const QString kApp = QStringLiteral("quorlet");
// Compared as a path only; no test creates this file.
const QString kDefaultDoc = QStringLiteral("/opt/q/Envelope D2U.docx");

} // namespace

class TestStoredSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of a file in the shared temporary folder, by default the settings file. It only builds
    // the path and creates nothing.
    QString file(const QString& name = QStringLiteral("quorlet.XML")) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Qt Test runs this once before the other tests, so the environment is in place before any of
    // them asks for a standard location.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // In test mode QStandardPaths hands out locations apart from the user's real ones. That
        // matters because settingsOutOfTheBuildTree() deletes the whole config folder.
        QStandardPaths::setTestModeEnabled(true);
        // The test's config folder is in a home of its own.
        qputenv("HOME", m_dir.filePath(QStringLiteral("home")).toLocal8Bit());
        // An installed copy of the program (the package test installs one) must not decide where
        // the template is found.
        qputenv("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("no-data")).toLocal8Bit());
    }
    // Runs before each test function and before each data row, so each starts as a first run.
    // Removing a file that is not there just returns false. Other files made in the shared folder,
    // such as those of filePlaces(), stay.
    void init()
    {
        QFile::remove(file());
        QFile::remove(file() + QStringLiteral(".bad"));
    }

    // With no file present the read reports no error and creates one, but with the bare root
    // alone: the defaults are given back in the result and are not written.
    void firstRunCreatesEmptyRootAndGivesDefaults()
    {
        const ReadPassResult r = readStoredSettings(file(), kApp, kDefaultDoc);
        QCOMPARE(r.error, QString());
        QCOMPARE(readAll(file()), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root/>\n"));
        const StoredSettings& v = r.values;
        // -1 means no place was stored; placeWindow() answers it by centring the window.
        QCOMPARE(v.top, -1);
        QCOMPARE(v.left, -1);
        QCOMPARE(v.userName, QString());
        QCOMPARE(v.showPassword, false);
        QCOMPARE(v.printCallsign, false);
        QCOMPARE(v.lookupSources, QStringLiteral("qrzpage"));
        QCOMPARE(v.qrzXmlUserName, QString());
        QCOMPARE(v.hamQthUserName, QString());
        QCOMPARE(v.docFileName, kDefaultDoc);
        // Not listening to a logging program until asked; then WSJT-X's protocol and port, on this computer.
        QCOMPARE(v.loggerListen, false);
        QCOMPARE((QStringList{v.loggerProtocol, v.loggerAddress, v.loggerMulticastGroup, v.loggerInterface}),
                 (QStringList{QStringLiteral("wsjtx"), QStringLiteral("127.0.0.1"), QString(), QString()}));
        QCOMPARE(v.loggerFollow, false);
        QCOMPARE(v.loggerPort, 2237);
        QCOMPARE(v.word.state, 0u);
        // One QRect compares four numbers at once. Mind its order of left, top, width, height.
        QCOMPARE(QRect(v.word.left, v.word.top, v.word.width, v.word.height), QRect(0, 0, 1000, 550));
    }

    // Compares the written file with the fixture byte for byte, so the order of keys, the
    // indentation and the type attributes are all pinned, not just the values. The read afterwards
    // shows that the same bytes give the values back.
    void writePassMatchesFixtureAndReadsBack()
    {
        // The window numbers are part of the fixture. The tests for a malformed and for a deeply
        // nested file compare with the same fixture and so pass the same ones.
        QCOMPARE(writeStoredSettings(file(), kApp, sample(), wordAt(0, 10, 20, 550, 1000)), QString());
        QCOMPARE(readAll(file()), readAll(QStringLiteral(QUORLET_TEST_DATA_DIR "/settings-full-write.XML")));

        const ReadPassResult r = readStoredSettings(file(), kApp, kDefaultDoc);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.values.top, 120);
        QCOMPARE(r.values.left, 0);
        QCOMPARE(r.values.userName, QStringLiteral("DL1ABC"));
        QCOMPARE(r.values.showPassword, true);
        QCOMPARE(r.values.lookupSources, QStringLiteral("hamqth,qrzpage"));
        QCOMPARE(r.values.qrzXmlUserName, QStringLiteral("DL1ABC"));
        QCOMPARE(r.values.hamQthUserName, QStringLiteral("DL2XYZ"));
        QCOMPARE(r.values.labelSheet, sample().labelSheet);
        QCOMPARE(r.values.customLabelSheet, sample().customLabelSheet);
        QCOMPARE(r.values.docFileName, sample().docFileName);
        QCOMPARE(r.values.loggerListen, true);
        QCOMPARE((QStringList{r.values.loggerProtocol, r.values.loggerAddress, r.values.loggerMulticastGroup,
                              r.values.loggerInterface}),
                 (QStringList{QStringLiteral("n1mm"), QStringLiteral("0.0.0.0"), QStringLiteral("239.255.0.1"),
                              QStringLiteral("lo")}));
        QCOMPARE(r.values.loggerFollow, true);
        QCOMPARE(r.values.loggerPort, 12060);
        const MyStation mine = sample().myStation;
        QCOMPARE(QStringList({r.values.myStation.call, r.values.myStation.name, r.values.myStation.address1,
                              r.values.myStation.address2, r.values.myStation.country}),
                 QStringList({mine.call, mine.name, mine.address1, mine.address2, mine.country}));
        QCOMPARE(QRect(r.values.word.left, r.values.word.top, r.values.word.width, r.values.word.height),
                 QRect(20, 10, 1000, 550));

        // A second close rewrites the same keys in place.
        StoredSettings changed = sample();
        // Differs from both sample() and the default, which are false, so reading true can only
        // come from the second write.
        changed.printCallsign = true;
        QCOMPARE(writeStoredSettings(file(), kApp, changed, wordAt(1, 0, 0, 300, 400)), QString());
        const ReadPassResult again = readStoredSettings(file(), kApp, kDefaultDoc);
        QCOMPARE(again.values.printCallsign, true);
        QCOMPARE(again.values.word.state, 1u);
        // Two such opening tags belong in the file after one write; a second pass that appended
        // its keys instead of replacing them would raise the count.
        QCOMPARE(readAll(file()).count("<Top "), 2);
    }

    // Each name is written with lower-case letters, one of them mixed, and must come back in
    // capitals: "Dl3abc" gives "DL3ABC". The reading side does this, since a hand-edited "g4xyz"
    // further down is also read as "G4XYZ".
    void userNamesAreReadInUpperCase()
    {
        StoredSettings s = sample();
        s.userName = QStringLiteral("dl1abc");
        s.qrzXmlUserName = QStringLiteral("dl2abc");
        s.hamQthUserName = QStringLiteral("Dl3abc");
        s.myStation.call = QStringLiteral("dl4abc");
        QCOMPARE(writeStoredSettings(file(), kApp, s, wordAt(0, 0, 0, 550, 1000)), QString());
        const StoredSettings read = readStoredSettings(file(), kApp, kDefaultDoc).values;
        QCOMPARE(read.userName, QStringLiteral("DL1ABC"));
        QCOMPARE(read.qrzXmlUserName, QStringLiteral("DL2ABC"));
        QCOMPARE(read.hamQthUserName, QStringLiteral("DL3ABC"));
        QCOMPARE(read.myStation.call, QStringLiteral("DL4ABC"));
    }

    // The section is looked up by program name, so a renamed copy sharing the file sees the
    // defaults rather than the first program's values.
    void anotherProgramNameUsesItsOwnSection()
    {
        QCOMPARE(writeStoredSettings(file(), kApp, sample(), wordAt(0, 0, 0, 550, 1000)), QString());
        const ReadPassResult other = readStoredSettings(file(), QStringLiteral("quorlet-copy"), kDefaultDoc);
        QCOMPARE(other.error, QString());
        QCOMPARE(other.values.userName, QString());
        QCOMPARE(other.values.docFileName, kDefaultDoc);
        // Reading never writes: the section the read added in memory is not on disk.
        QVERIFY(!readAll(file()).contains("quorlet-copy"));
    }

    // Covers two kinds of foreign content: a whole section of another name, and an unknown key
    // inside the program's own section. The write pass has to change the existing document;
    // building a new one from the known settings would lose both.
    void valuesOfOthersSurviveTheWritePass()
    {
        QVERIFY(writeAll(file(), "<?xml version=\"1.0\"?><root><Logbook><Path>x</Path></Logbook>"
                                 "<quorlet><Theme Type=\"10\">dark</Theme></quorlet></root>"));
        QCOMPARE(writeStoredSettings(file(), kApp, sample(), wordAt(0, 0, 0, 550, 1000)), QString());
        const QByteArray saved = readAll(file());
        QVERIFY(saved.contains("<Path>x</Path>"));
        QVERIFY(saved.contains("<Theme Type=\"10\">dark</Theme>"));
    }

    void malformedFileGivesDefaultsAndIsKeptAside()
    {
        // The quorlet element is still open when the root is closed on the fourth line, which is
        // the line the message must name. The 5 in Top, though it comes before the error, is not
        // salvaged: top is expected to be -1.
        const QByteArray broken = "<?xml version=\"1.0\"?>\n<root>\n<quorlet><Top>5</Top>\n</root>\n";
        QVERIFY(writeAll(file(), broken));
        const ReadPassResult r = readStoredSettings(file(), kApp, kDefaultDoc);
        QVERIFY(r.error.contains(QStringLiteral("quorlet.XML")));
        QVERIFY2(r.error.contains(QStringLiteral("line 4")), qPrintable(r.error));
        QVERIFY(r.error.contains(QStringLiteral("quorlet.XML.bad")));
        QCOMPARE(r.values.top, -1);
        QCOMPARE(r.values.docFileName, kDefaultDoc);
        QCOMPARE(readAll(file() + QStringLiteral(".bad")), broken);

        // The close pass then writes a fresh file; the user's text stays in the .bad file.
        QCOMPARE(writeStoredSettings(file(), kApp, sample(), wordAt(0, 10, 20, 550, 1000)), QString());
        QCOMPARE(readAll(file()), readAll(QStringLiteral(QUORLET_TEST_DATA_DIR "/settings-full-write.XML")));
        QCOMPARE(readAll(file() + QStringLiteral(".bad")), broken);
    }

    // The XML itself is well formed, but "up" is no number and the empty ShowPassword is no truth
    // value. Those two fall back to -1 and false, while Left still gives 33 and the user name is
    // still read. One error string names both problems, and the text as edited is kept in the .bad
    // file.
    void valueThatDoesNotConvertCostsOnlyThatValue()
    {
        const QByteArray handEdited = "<?xml version=\"1.0\"?><root><quorlet><Top Type=\"9\">up</Top>"
                                      "<Left Type=\"9\">33</Left><ShowPassword Type=\"2\"></ShowPassword>"
                                      "<UserName Type=\"10\">g4xyz</UserName></quorlet></root>";
        QVERIFY(writeAll(file(), handEdited));
        const ReadPassResult r = readStoredSettings(file(), kApp, kDefaultDoc);
        QVERIFY2(r.error.contains(QStringLiteral("\"up\"")), qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("ShowPassword")), qPrintable(r.error));
        QCOMPARE(r.values.top, -1);
        QCOMPARE(r.values.left, 33);
        QCOMPARE(r.values.showPassword, false);
        QCOMPARE(r.values.userName, QStringLiteral("G4XYZ"));
        QCOMPARE(readAll(file() + QStringLiteral(".bad")), handEdited);
    }

    // Writing goes on when the word processor cannot be asked: the main section and the document
    // path are saved, the stored window place is left as it was.
    void wordWindowUnreadableKeepsWhatCanBeSaved()
    {
        // Stores a window top of 10 first, so that the last check can tell a kept place from the
        // default of 0.
        QCOMPARE(writeStoredSettings(file(), kApp, sample(), wordAt(0, 10, 20, 550, 1000)), QString());
        StoredSettings s = sample();
        s.userName = QStringLiteral("K1ABC");
        // Neither the 12060 already in the file nor the default 2237, so reading it back proves
        // that this pass saved it.
        s.loggerPort = 2238;
        s.docFileName = QStringLiteral("/tmp/other.docx");
        // The reader's own message comes back inside the returned error although the rest has been
        // saved: a non-empty result does not mean that nothing was written.
        const QString error = writeStoredSettings(file(), kApp, s, [](WordWindow*, QString* e) {
            *e = QStringLiteral("office gone");
            return false;
        });
        QVERIFY2(error.contains(QStringLiteral("office gone")), qPrintable(error));
        const ReadPassResult r = readStoredSettings(file(), kApp, kDefaultDoc);
        QCOMPARE(r.values.userName, QStringLiteral("K1ABC"));
        QCOMPARE(r.values.loggerPort, 2238);
        QCOMPARE(r.values.docFileName, QStringLiteral("/tmp/other.docx"));
        QCOMPARE(r.values.word.top, 10);
    }

    // A file nested far deeper than settings are: kept aside as unreadable, and the close writes a
    // fresh one instead of running out of stack.
    void deeplyNestedFileIsKeptAside()
    {
        // Each of the 12000 opening tags has its closing tag, so the text is well formed and only
        // its depth can be the reason for refusing it.
        const QByteArray deep = "<?xml version=\"1.0\"?><root>" + QByteArray("<a>").repeated(12000) +
                                QByteArray("</a>").repeated(12000) + "</root>";
        QVERIFY(writeAll(file(), deep));
        const ReadPassResult r = readStoredSettings(file(), kApp, kDefaultDoc);
        QVERIFY2(r.error.contains(QStringLiteral("quorlet.XML.bad")), qPrintable(r.error));
        QCOMPARE(r.values.top, -1);
        QCOMPARE(readAll(file() + QStringLiteral(".bad")), deep);
        QCOMPARE(writeStoredSettings(file(), kApp, sample(), wordAt(0, 10, 20, 550, 1000)), QString());
        QCOMPARE(readAll(file()), readAll(QStringLiteral(QUORLET_TEST_DATA_DIR "/settings-full-write.XML")));
    }

    // The section is named after the program: a name XML cannot carry is refused, so the file
    // written stays readable.
    void programNameThatIsNoXmlName()
    {
        // The micro sign counts as a letter in Unicode, yet XML does not allow it to start a name,
        // so a check for letters alone would let it through.
        const QString app = QStringLiteral(u"\u00B5QSL");
        const QString error = writeStoredSettings(file(), app, sample(), wordAt(0, 0, 0, 550, 1000));
        QVERIFY2(error.contains(QStringLiteral("cannot be made")), qPrintable(error));
        const ReadPassResult r = readStoredSettings(file(), app, kDefaultDoc);
        QVERIFY2(r.error.contains(QStringLiteral("cannot be made")), qPrintable(r.error));
        // A line number would mean the file failed to parse. Here the name is at fault, and the
        // read under the usual program name below finds the file in order.
        QVERIFY2(!r.error.contains(QStringLiteral("line ")), qPrintable(r.error));
        QCOMPARE(r.values.userName, QString());
        QCOMPARE(readStoredSettings(file(), kApp, kDefaultDoc).error, QString());
    }

    // A missing folder makes the write fail even when the tests run as root, which taking away
    // permissions would not. The message must carry the full path.
    void writeIntoUnwritablePlaceReportsIt()
    {
        const QString error =
            writeStoredSettings(QStringLiteral("/nonexistent-dir/quorlet.XML"), kApp, sample(), wordAt(0, 0, 0, 1, 1));
        QVERIFY2(error.contains(QStringLiteral("/nonexistent-dir/quorlet.XML")), qPrintable(error));
    }

    void placeWindow_data()
    {
        // The columns give top before left, while the expected QPoint is x before y: top 100 and
        // left 200 become QPoint(200, 100).
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("placed");
        const QRect screen(0, 0, 1920, 1080);
        // The window's outer size is 480 x 250 in every row.
        QTest::newRow("fits") << 100 << 200 << screen << QPoint(200, 100);
        QTest::newRow("top-left corner 0,0 is kept") << 0 << 0 << screen << QPoint(0, 0);
        // The edges may touch: 1440 + 480 is 1920 and 830 + 250 is 1080, exactly the screen's
        // size.
        QTest::newRow("touches bottom-right") << 830 << 1440 << screen << QPoint(1440, 830);
        // 831 + 250 is 1081, one more than the screen has. The window is then centred both ways,
        // although its left would still fit: (1920 - 480) / 2 is 720 and (1080 - 250) / 2 is 415.
        QTest::newRow("one pixel too low") << 831 << 1440 << screen << QPoint(720, 415);
        QTest::newRow("partly off to the right") << 100 << 1800 << screen << QPoint(720, 415);
        QTest::newRow("never stored (-1)") << -1 << -1 << screen << QPoint(720, 415);
        // Half of 1025 - 480 is 272.5 and half of 769 - 250 is 259.5; both lose the fraction.
        QTest::newRow("odd remainder truncates") << -1 << -1 << QRect(0, 0, 1025, 769) << QPoint(272, 259);
        // Left 100 lies outside a screen that begins at 1920. Centring has to add the screen's
        // origin: 1920 + (1280 - 480) / 2 is 2320, and (1024 - 250) / 2 is 387.
        QTest::newRow("screen not at origin") << 100 << 100 << QRect(1920, 0, 1280, 1024) << QPoint(2320, 387);
    }
    void placeWindow()
    {
        QFETCH(int, top);
        QFETCH(int, left);
        QFETCH(QRect, screen);
        QFETCH(QPoint, placed);
        // The qualifier is needed: inside the class the plain name finds this test slot, which
        // hides the function under test.
        QCOMPARE(quorlet::placeWindow(top, left, QSize(480, 250), screen), placed);
    }

    void filePlaces()
    {
        const QString exe = m_dir.filePath(QStringLiteral("bin/quorlet"));
        // The folder must exist before settingsFilePath() is asked, or it would count as one that
        // cannot be written and the answer would be the config folder.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("bin"))));
        QCOMPARE(appNameOf(exe), QStringLiteral("quorlet"));
        // Only the last suffix is dropped; earlier dots belong to the name.
        QCOMPARE(appNameOf(QStringLiteral("/x/my.quorlet.bin")), QStringLiteral("my.quorlet"));
        QCOMPARE(settingsFilePath(exe), m_dir.filePath(QStringLiteral("bin/quorlet.XML")));
        // A folder that cannot be written: the per-user config folder, same file name.
        const QString elsewhere = settingsFilePath(QStringLiteral("/nonexistent-dir/bin/quorlet"));
        QCOMPARE(elsewhere,
                 QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/quorlet.XML"));

        // The template: beside the executable, else the installed copy, else the path beside.
        const QString beside = m_dir.filePath(QStringLiteral("bin/Envelope D2U.docx"));
        // Neither copy exists yet, so this is the fallback. The order of the next steps matters:
        // the installed copy is made first and wins while it is alone, then the one beside the
        // executable is added and takes over.
        QCOMPARE(defaultDocumentPath(exe), beside);
        // The installed copy is found relative to the executable, in the share folder next to bin.
        const QString installed = m_dir.filePath(QStringLiteral("share/quorlet/Envelope D2U.docx"));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("share/quorlet"))));
        QVERIFY(writeAll(installed, "x"));
        QCOMPARE(defaultDocumentPath(exe), installed);
        QVERIFY(writeAll(beside, "x"));
        QCOMPARE(defaultDocumentPath(exe), beside);
    }

    // A clean rebuild removes the build folder with all in it: the settings of a program run from there
    // go to the config folder, and a file an earlier version left there is moved over once. A copy the
    // user placed in a folder of their own keeps its settings beside it.
    void settingsOutOfTheBuildTree_data()
    {
        QTest::addColumn<QString>("program");   // below the test's folder
        QTest::addColumn<QByteArray>("beside"); // the settings file beside the program before; empty: none
        QTest::addColumn<QByteArray>("inConfig");
        QTest::addColumn<bool>("configFolderIsAFile");
        QTest::addColumn<bool>("used"); // true: the config folder's file, false: the one beside
        QTest::addColumn<QString>("note");
        const QByteArray mine = "<?xml version=\"1.0\"?><root><quorlet><UserName>DL1ABC</UserName></quorlet></root>";
        QTest::newRow("placed copy") << "portable/quorlet" << mine << QByteArray() << false << false << "";
        // The program sits two folders below the one holding CMakeCache.txt, so the search has to
        // go upwards. There are no settings to move, hence no note.
        QTest::newRow("build tree") << "build/src/app/quorlet" << QByteArray() << QByteArray() << false << true << "";
        QTest::newRow("build tree, settings left there")
            << "build/quorlet" << mine << QByteArray() << false << true
            << "The settings were moved out of the build folder, where a clean rebuild deletes them, to {config}.";
        // Settings already in the config folder win and are not overwritten; the file in the build
        // folder stays where it is, and no note is given.
        QTest::newRow("build tree, config folder has its own")
            << "build/quorlet" << mine << QByteArray("<root/>") << false << true << "";
        // A plain file stands where the config folder should be, so the folder cannot be made. The
        // expected note ends with a colon because the reason follows it, which is why the test
        // compares only the beginning.
        QTest::newRow("build tree, no config folder to be had")
            << "build/quorlet" << mine << QByteArray() << true << false
            << "The settings stay in the build folder, {beside}, where a clean rebuild deletes them: they cannot be "
               "moved to {config}: ";
    }
    // Sets up one row's files, asks settingsPlace() twice, and checks the chosen file, the note,
    // the contents and what remains beside the program.
    void settingsOutOfTheBuildTree()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, beside);
        QFETCH(QByteArray, inConfig);
        QFETCH(bool, configFolderIsAFile);
        QFETCH(bool, used);
        QFETCH(QString, note);
        QTemporaryDir dir;
        const QString exe = dir.filePath(program);
        QVERIFY(QDir().mkpath(QFileInfo(exe).absolutePath()));
        // An empty CMakeCache.txt is enough, as its presence marks a build tree. The portable row
        // gets none.
        if (program.startsWith(QLatin1String("build/")))
            QVERIFY(writeAll(dir.filePath(QStringLiteral("build/CMakeCache.txt")), ""));
        const QString besideFile = QFileInfo(exe).absolutePath() + QStringLiteral("/quorlet.XML");
        if (!beside.isEmpty())
            QVERIFY(writeAll(besideFile, beside));
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        const QString configFile = folder + QStringLiteral("/quorlet.XML");
        // The config folder is the same for each row and init() does not clear it. Two removals
        // are needed because a row may leave either a folder or a plain file at this path. The
        // parent is then made so that either kind can be created.
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        if (configFolderIsAFile)
            QVERIFY(writeAll(folder, "not a folder"));
        else if (!inConfig.isEmpty())
            QVERIFY(QDir().mkpath(folder) && writeAll(configFile, inConfig));
        // A failed QVERIFY or QCOMPARE returns from the function at once; the guard still clears
        // the config folder then, so a plain file left in its place cannot upset later tests.
        const auto cleanUp = qScopeGuard([folder] {
            QDir(folder).removeRecursively();
            QFile::remove(folder);
        });

        const SettingsPlace place = settingsPlace(exe);
        QCOMPARE(place.file, used ? configFile : besideFile);
        // An empty note must be matched exactly, since any text starts with an empty string.
        if (note.isEmpty())
            QCOMPARE(place.note, QString());
        else
            QVERIFY2(place.note.startsWith(note.replace("{config}", configFile).replace("{beside}", besideFile)),
                     qPrintable(place.note));
        // The ham's settings are where they are used, nothing lost, and a file moved is moved once.
        const QByteArray expected = inConfig.isEmpty() ? beside : inConfig;
        if (!expected.isEmpty())
            QCOMPARE(readAll(place.file), expected);
        // A move is expected only when the config folder is used, had no file of its own and there
        // was one beside the program. Then the old file must be gone; in the other rows it must
        // exist just as it did before.
        const bool moved = used && inConfig.isEmpty() && !beside.isEmpty();
        QCOMPARE(QFileInfo::exists(besideFile), !beside.isEmpty() && !moved);
        // The second call must settle on the same file, and after a move it has nothing left to
        // report.
        const SettingsPlace again = settingsPlace(exe);
        QCOMPARE(again.file, place.file);
        if (moved)
            QCOMPARE(again.note, QString());
    }

    // The folder asked about counts as a build tree if it or a folder above it holds
    // CMakeCache.txt; one in a neighbouring folder does not count.
    void buildTreeFound_data()
    {
        QTest::addColumn<QString>("cache"); // where CMakeCache.txt is, below the test's folder
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("buildTree");
        QTest::newRow("the folder itself") << "b/CMakeCache.txt"
                                           << "b" << true;
        QTest::newRow("a folder above") << "b/CMakeCache.txt"
                                        << "b/tests/app" << true;
        QTest::newRow("beside, not above") << "b/CMakeCache.txt"
                                           << "c" << false;
        // Here CMakeCache.txt is itself a folder, with x inside it. Testing only that the name
        // exists would wrongly answer true.
        QTest::newRow("a folder of that name") << "b/CMakeCache.txt/x"
                                               << "b" << false;
    }
    void buildTreeFound()
    {
        QFETCH(QString, cache);
        QFETCH(QString, folder);
        QFETCH(bool, buildTree);
        QTemporaryDir dir;
        // Makes the folder asked about and the one the cache goes into, since writeAll() creates
        // no folders.
        QVERIFY(QDir().mkpath(dir.filePath(folder)) && QDir().mkpath(QFileInfo(dir.filePath(cache)).absolutePath()));
        if (cache.endsWith(QLatin1String("/x")))
            QVERIFY(QDir().mkpath(dir.filePath(cache)));
        else
            QVERIFY(writeAll(dir.filePath(cache), ""));
        QCOMPARE(isBuildTree(dir.filePath(folder)), buildTree);
    }
};

// Needs no display, as only a core application is created. The .moc file has to be included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestStoredSettings)
#include "tst_storedsettings.moc"
