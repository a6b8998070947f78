// The secret store in a session without D-Bus (a console login, a bare X server): it says it is
// unavailable and why, every call fails with a reason, and the password ends up in no file.
// QUORLET_TEST_DESKTOP names the desktop QtKeychain believes it runs in; on KDE 4 it always takes
// its KWallet path, the one with a plain-text fallback (elsewhere it takes the Secret Service).

#include "Awaited.h"
#include "FileScan.h"
#include "secrets/KeychainSecretStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace quorlet;
using namespace quorlet::test;

class TestKeychainStoreNoBus : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(".config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(".local/share")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(".cache")));
        // An empty runtime folder: no bus socket to be found there either.
        QDir(m_home.path()).mkpath("run");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.filePath("run")));
        const QByteArray desktop = qgetenv("QUORLET_TEST_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        if (desktop.isEmpty()) {
            qunsetenv("XDG_CURRENT_DESKTOP");
        } else {
            qputenv("XDG_CURRENT_DESKTOP", desktop);
            qputenv("KDE_SESSION_VERSION", "4");
        }
    }

    void unavailableAndWhy()
    {
        const KeychainSecretStore store;
        QVERIFY(!store.available());
        QVERIFY2(store.unavailableReason().startsWith("no desktop session bus (D-Bus) is running"),
                 qPrintable(store.unavailableReason()));
    }

    void callsFailAndNoFileHoldsThePassword()
    {
        // Made at run time: the test program itself must not hold it.
        const QString secret = QUuid::createUuid().toString(QUuid::WithoutBraces);
        KeychainSecretStore store;
        const SecretWrite write = awaited(store.writePassword(LookupSource::HamQth, "W1AW", secret));
        const bool written = write.ok;
        const QString writeError = write.error;
        const FileScan scan = scanFilesFor({m_home.path(), QDir::currentPath()}, secret);
        QVERIFY(!scan.scanned.isEmpty());
        QVERIFY2(scan.holding.isEmpty(), qPrintable(scan.holding.join(", ")));
        QVERIFY(!written);
        QVERIFY2(writeError.startsWith("The password could not be stored: "), qPrintable(writeError));

        const SecretRead read = awaited(store.readPassword(LookupSource::HamQth, "W1AW"));
        QCOMPARE(read.password, std::nullopt);
        QVERIFY(!read.error.isEmpty()); // not "nothing stored": the store could not be asked
        const SecretWrite removed = awaited(store.deletePassword(LookupSource::HamQth, "W1AW"));
        QVERIFY(!removed.ok);
        QVERIFY(!removed.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeychainStoreNoBus)
#include "tst_keychainstore_nobus.moc"
