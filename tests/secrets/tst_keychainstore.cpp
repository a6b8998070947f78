// The secret store against a real GNOME keyring daemon on a private D-Bus session (the
// keyring_private fixture, tests/secrets/keyring.sh).

#include "FileScan.h"
#include "secrets/KeychainSecretStore.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <sys/types.h>

using namespace quorlet;
using namespace quorlet::test;
using namespace std::chrono_literals;

namespace {

const QString kDir = QStringLiteral(QUORLET_TEST_KEYRING_DIR);

// Stops the keyring daemon while it lives, so that calls to it hang.
class StoppedDaemon
{
public:
    explicit StoppedDaemon(pid_t pid) : m_pid(pid) { ::kill(m_pid, SIGSTOP); }
    ~StoppedDaemon() { ::kill(m_pid, SIGCONT); }
    StoppedDaemon(const StoppedDaemon&) = delete;
    StoppedDaemon& operator=(const StoppedDaemon&) = delete;

private:
    pid_t m_pid;
};

pid_t DaemonPid()
{
    QFile file(kDir + QStringLiteral("/keyring.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(file.readAll().trimmed().toInt());
}

} // namespace

class TestKeychainStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The fixture's bus and home: the user's own keyring is never touched.
        QVERIFY2(QFile::exists(kDir + QStringLiteral("/bus")), "the keyring_private fixture is not running");
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + QFile::encodeName(kDir + "/bus"));
        qputenv("HOME", QFile::encodeName(kDir + "/home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(kDir + "/home/.local/share"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(kDir + "/home/.config"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(kDir + "/home/.cache"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(kDir + "/run"));
        qunsetenv("DISPLAY");
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
    }

    void availableWithAKeyring()
    {
        const KeychainSecretStore store;
        QVERIFY(store.available());
        QCOMPARE(store.unavailableReason(), QString());
    }

    void writeReadOverwriteDelete()
    {
        const QString first = QStringLiteral("p\u00e4ss \"w,o;r<d>\" \U0001F4E1");
        {
            KeychainSecretStore store;
            QVERIFY2(store.writePassword(LookupSource::HamQth, "W1AW", first), qPrintable(store.lastError()));
            QCOMPARE(store.lastError(), QString());
        }
        // A new store object (the next run) finds it.
        KeychainSecretStore store;
        QCOMPARE(store.readPassword(LookupSource::HamQth, "W1AW"), std::optional<QString>(first));

        QVERIFY(store.writePassword(LookupSource::HamQth, "W1AW", "second"));
        QCOMPARE(KeychainSecretStore().readPassword(LookupSource::HamQth, "W1AW"), std::optional<QString>("second"));

        QVERIFY(store.deletePassword(LookupSource::HamQth, "W1AW"));
        QCOMPARE(store.readPassword(LookupSource::HamQth, "W1AW"), std::nullopt);
        QCOMPARE(store.lastError(), QString()); // none stored is no error
        // Deleting what is not there is no failure either.
        QVERIFY2(store.deletePassword(LookupSource::HamQth, "W1AW"), qPrintable(store.lastError()));
    }

    void sourcesAndUsersApart()
    {
        KeychainSecretStore store;
        const QList<std::pair<LookupSource, QString>> accounts = {{LookupSource::QrzXml, "W1AW"},
                                                                  {LookupSource::QrzXml, "K1ABC"},
                                                                  {LookupSource::HamQth, "W1AW"},
                                                                  {LookupSource::HamQth, "K1ABC"}};
        const auto passwordOf = [](const std::pair<LookupSource, QString>& account) {
            return lookupSourceId(account.first) + "-" + account.second + "-pw";
        };
        for (const auto& account : accounts)
            QVERIFY(store.writePassword(account.first, account.second, passwordOf(account)));
        for (const auto& account : accounts)
            QCOMPARE(store.readPassword(account.first, account.second), std::optional<QString>(passwordOf(account)));
        // A source nobody wrote for has nothing, even for a user name the others know.
        QCOMPARE(store.readPassword(LookupSource::QrzPage, "W1AW"), std::nullopt);

        QVERIFY(store.deletePassword(LookupSource::QrzXml, "W1AW"));
        QCOMPARE(store.readPassword(LookupSource::QrzXml, "W1AW"), std::nullopt);
        for (const auto& account : accounts.mid(1))
            QCOMPARE(store.readPassword(account.first, account.second), std::optional<QString>(passwordOf(account)));
        for (const auto& account : accounts)
            QVERIFY(store.deletePassword(account.first, account.second));
    }

    void noFileHoldsThePassword()
    {
        // Made at run time: the test program itself must not hold it.
        const QString secret = QUuid::createUuid().toString(QUuid::WithoutBraces);
        KeychainSecretStore store;
        QVERIFY(store.writePassword(LookupSource::QrzXml, "DL1ABC", secret));
        QCOMPARE(store.readPassword(LookupSource::QrzXml, "DL1ABC"), std::optional<QString>(secret));

        // The whole private home (the keyring's own files among them), the runtime folder and the
        // folder the test runs in.
        const FileScan scan = scanFilesFor({kDir, QDir::currentPath()}, secret);
        QVERIFY(scan.scanned.contains(kDir + "/home/.local/share/keyrings/login.keyring"));
        QVERIFY2(scan.holding.isEmpty(), qPrintable(scan.holding.join(", ")));
        QVERIFY(store.deletePassword(LookupSource::QrzXml, "DL1ABC"));
    }

    void aHangingStoreCostsTheTimeOutOnly()
    {
        KeychainSecretStore store(300ms);
        QVERIFY(store.writePassword(LookupSource::HamQth, "W1AW", "kept"));
        const pid_t daemon = DaemonPid();
        QVERIFY(daemon > 0);
        {
            const StoppedDaemon stopped(daemon);
            QCOMPARE(store.readPassword(LookupSource::HamQth, "W1AW"), std::nullopt);
            QVERIFY2(store.lastError().contains("did not answer within 0.3 s"), qPrintable(store.lastError()));
            QVERIFY(!store.deletePassword(LookupSource::HamQth, "W1AW"));
            QVERIFY(store.lastError().contains("did not answer"));
        }
        // Once the daemon answers again the stranded calls end (the delete among them) and the
        // store works as before.
        KeychainSecretStore patient;
        QVERIFY(QTest::qWaitFor(
            [&patient] {
                return patient.readPassword(LookupSource::HamQth, "W1AW") == std::nullopt &&
                       patient.lastError().isEmpty();
            },
            10000));
        QVERIFY(patient.writePassword(LookupSource::HamQth, "W1AW", "again"));
        QCOMPARE(patient.readPassword(LookupSource::HamQth, "W1AW"), std::optional<QString>("again"));
        QVERIFY(patient.deletePassword(LookupSource::HamQth, "W1AW"));
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
