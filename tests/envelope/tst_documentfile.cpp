// The file checks made before a document is handed to the office, and the version rule.

#include "envelope/DocumentFile.h"

#include <QtTest>

using namespace quorlet;

class tst_DocumentFile : public QObject
{
    Q_OBJECT
private slots:
    void parsesLockFiles_data();
    void parsesLockFiles();
    void checksDocumentFiles_data();
    void checksDocumentFiles();
    void staleLocks_data();
    void staleLocks();
    void majorVersion_data();
    void majorVersion();
};

void tst_DocumentFile::parsesLockFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("profileUrl");
    QTest::newRow("as the office writes it")
        << QByteArray(",root,vm,15.12.2026 13:55,file:///tmp/profile;") << true << "vm"
        << "file:///tmp/profile";
    QTest::newRow("escaped comma in the name")
        << QByteArray("Smith\\, John,john,pc,01.01.2024 10:00,file:///home/john/.config/libreoffice/4;") << true << "pc"
        << "file:///home/john/.config/libreoffice/4";
    QTest::newRow("utf-8 name") << QByteArray("J\xc3\xb6rg,joerg,pc,t,file:///p;") << true << "pc"
                                << "file:///p";
    QTest::newRow("no terminator") << QByteArray(",root,vm,t,file:///p") << false << ""
                                   << "";
    QTest::newRow("too few fields") << QByteArray("root,vm,file:///p;") << false << ""
                                    << "";
    QTest::newRow("empty") << QByteArray() << false << ""
                           << "";
}

void tst_DocumentFile::parsesLockFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(QString, profileUrl);
    const auto owner = parseLockFile(content);
    QCOMPARE(owner.has_value(), valid);
    if (owner) {
        QCOMPARE(owner->host, host);
        QCOMPARE(owner->profileUrl, profileUrl);
    }
}

void tst_DocumentFile::checksDocumentFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("lock"); // what the lock file beside it holds; empty: none
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("accepted");
    const QByteArray ours = ",me,thishost,t,file:///home/me/.config/libreoffice/4;";
    const QByteArray theirs = ",them,otherhost,t,file:///home/them/.config/libreoffice/4;";
    QTest::newRow("free") << "Envelope D2U.docx" << QByteArray() << false << true;
    QTest::newRow("open in another office") << "Envelope D2U.docx" << theirs << false << false;
    QTest::newRow("other profile on this host")
        << "Envelope D2U.docx" << QByteArray(",me,thishost,t,file:///tmp/other;") << false << false;
    QTest::newRow("open in our office") << "Envelope D2U.docx" << ours << false << true;
    QTest::newRow("unreadable lock") << "Envelope D2U.docx" << QByteArray("garbage") << false << false;
    QTest::newRow("read-only, open elsewhere") << "Envelope D2U.docx" << theirs << true << true;
    QTest::newRow("read-only") << "envelope.docx" << QByteArray() << true << true;
}

void tst_DocumentFile::checksDocumentFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, lock);
    QFETCH(bool, readOnly);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("PK");
    file.close();
    if (!lock.isEmpty()) {
        QFile lockFile(lockFilePath(path));
        QCOMPARE(lockFile.fileName(), dir.filePath(QLatin1String(".~lock.") + fileName + QLatin1Char('#')));
        QVERIFY(lockFile.open(QIODevice::WriteOnly));
        lockFile.write(lock);
    }
    if (readOnly)
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const LockOwner self{QString(), QStringLiteral("me"), QStringLiteral("thishost"), QString(),
                         QStringLiteral("file:///home/me/.config/libreoffice/4")};
    QCOMPARE(checkDocumentFile(path, self), accepted);
}

void tst_DocumentFile::staleLocks_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("stale");
    const QString running = QStringLiteral("file:///home/me/My%20Profile");
    QTest::newRow("this machine, no office on its profile") << "pc"
                                                            << "file:///home/me/.config/libreoffice/4" << true;
    QTest::newRow("this machine, its office runs") << "pc" << running << false;
    QTest::newRow("its office runs, profile spelled otherwise") << "pc"
                                                                << "file:///home/me/My Profile/" << false;
    // Whether an office runs elsewhere cannot be seen from here.
    QTest::newRow("another machine") << "other"
                                     << "file:///home/me/.config/libreoffice/4" << false;
    QTest::newRow("no machine named") << ""
                                      << "file:///home/me/.config/libreoffice/4" << false;
}

void tst_DocumentFile::staleLocks()
{
    QFETCH(QString, host);
    QFETCH(QString, profile);
    QFETCH(bool, stale);
    const LockOwner lock{QString(), QStringLiteral("me"), host, QStringLiteral("t"), profile};
    QCOMPARE(isStaleLock(lock, QStringLiteral("pc"), {QStringLiteral("file:///home/me/My%20Profile")}), stale);
}

void tst_DocumentFile::majorVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("major");
    QTest::newRow("office") << "7.4" << 7;
    QTest::newRow("about box") << "24.2.1.2" << 24;
    QTest::newRow("bare number") << "16" << 16;
    QTest::newRow("no leading digit") << "v7.4" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\xd9\xa7.4") << 0;
}

void tst_DocumentFile::majorVersion()
{
    QFETCH(QString, text);
    QFETCH(int, major);
    QCOMPARE(quorlet::majorVersion(text), major);
}

QTEST_GUILESS_MAIN(tst_DocumentFile)
#include "tst_documentfile.moc"
