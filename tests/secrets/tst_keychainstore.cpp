// The secret store against a real GNOME keyring daemon on a private D-Bus session (the
// keyring_private fixture, tests/secrets/keyring.sh).

#include "Awaited.h"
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

pid_t daemonPid()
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
            const SecretWrite written = awaited(store.writePassword(LookupSource::HamQth, "W1AW", first));
            QVERIFY2(written.ok, qPrintable(written.error));
            QCOMPARE(written.error, QString());
        }
        // A new store object (the next run) finds it.
        KeychainSecretStore store;
        QCOMPARE(awaited(store.readPassword(LookupSource::HamQth, "W1AW")).password, std::optional<QString>(first));

        QVERIFY(awaited(store.writePassword(LookupSource::HamQth, "W1AW", "second")).ok);
        QCOMPARE(awaited(KeychainSecretStore().readPassword(LookupSource::HamQth, "W1AW")).password,
                 std::optional<QString>("second"));

        QVERIFY(awaited(store.deletePassword(LookupSource::HamQth, "W1AW")).ok);
        const SecretRead none = awaited(store.readPassword(LookupSource::HamQth, "W1AW"));
        QCOMPARE(none.password, std::nullopt);
        QCOMPARE(none.error, QString()); // none stored is no error
        // Deleting what is not there is no failure either.
        const SecretWrite removed = awaited(store.deletePassword(LookupSource::HamQth, "W1AW"));
        QVERIFY2(removed.ok, qPrintable(removed.error));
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
            QVERIFY(awaited(store.writePassword(account.first, account.second, passwordOf(account))).ok);
        for (const auto& account : accounts)
            QCOMPARE(awaited(store.readPassword(account.first, account.second)).password,
                     std::optional<QString>(passwordOf(account)));
        // A source nobody wrote for has nothing, even for a user name the others know.
        QCOMPARE(awaited(store.readPassword(LookupSource::QrzPage, "W1AW")).password, std::nullopt);

        QVERIFY(awaited(store.deletePassword(LookupSource::QrzXml, "W1AW")).ok);
        QCOMPARE(awaited(store.readPassword(LookupSource::QrzXml, "W1AW")).password, std::nullopt);
        for (const auto& account : accounts.mid(1))
            QCOMPARE(awaited(store.readPassword(account.first, account.second)).password,
                     std::optional<QString>(passwordOf(account)));
        for (const auto& account : accounts)
            QVERIFY(awaited(store.deletePassword(account.first, account.second)).ok);
    }

    void noFileHoldsThePassword()
    {
        // Made at run time: the test program itself must not hold it.
        const QString secret = QUuid::createUuid().toString(QUuid::WithoutBraces);
        KeychainSecretStore store;
        QVERIFY(awaited(store.writePassword(LookupSource::QrzXml, "DL1ABC", secret)).ok);
        QCOMPARE(awaited(store.readPassword(LookupSource::QrzXml, "DL1ABC")).password, std::optional<QString>(secret));

        // The whole private home (the keyring's own files among them), the runtime folder and the
        // folder the test runs in.
        const FileScan scan = scanFilesFor({kDir, QDir::currentPath()}, secret);
        QVERIFY(scan.scanned.contains(kDir + "/home/.local/share/keyrings/login.keyring"));
        QVERIFY2(scan.holding.isEmpty(), qPrintable(scan.holding.join(", ")));
        QVERIFY(awaited(store.deletePassword(LookupSource::QrzXml, "DL1ABC")).ok);
    }

    void aHangingStoreCostsTheTimeOutOnly()
    {
        KeychainSecretStore store(300ms);
        QVERIFY(awaited(store.writePassword(LookupSource::HamQth, "W1AW", "kept")).ok);
        const pid_t daemon = daemonPid();
        QVERIFY(daemon > 0);
        {
            const StoppedDaemon stopped(daemon);
            // The call returns at once; its answer comes when the time-out has passed.
            QFuture<SecretRead> reading = store.readPassword(LookupSource::HamQth, "W1AW");
            QVERIFY(!reading.isFinished());
            const SecretRead read = awaited(reading, 5000);
            QCOMPARE(read.password, std::nullopt);
            QVERIFY2(read.error.contains("did not answer within 0.3 s"), qPrintable(read.error));
            const SecretWrite removed = awaited(store.deletePassword(LookupSource::HamQth, "W1AW"), 5000);
            QVERIFY(!removed.ok);
            QVERIFY(removed.error.contains("did not answer"));
        }
        // Once the daemon answers again the stranded calls end (the delete among them) and the
        // store works as before.
        KeychainSecretStore patient;
        QVERIFY(QTest::qWaitFor(
            [&patient] {
                const SecretRead read = awaited(patient.readPassword(LookupSource::HamQth, "W1AW"));
                return read.password == std::nullopt && read.error.isEmpty();
            },
            10000));
        QVERIFY(awaited(patient.writePassword(LookupSource::HamQth, "W1AW", "again")).ok);
        QCOMPARE(awaited(patient.readPassword(LookupSource::HamQth, "W1AW")).password, std::optional<QString>("again"));
        QVERIFY(awaited(patient.deletePassword(LookupSource::HamQth, "W1AW")).ok);
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
