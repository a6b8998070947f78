/*
 * Keeps passwords in the desktop's secret store through QtKeychain and checks over D-Bus whether
 * there is such a store. Each read, write or delete builds its own job under one service name and
 * an entry key, and hands it to a shared runner that turns the job's signal into a future. That
 * future ends with the store's answer or with a time-out, whichever comes first, and a
 * continuation maps the raw outcome to the caller's result type. Failures travel as text in the
 * result, not as exceptions.
 */
#include "secrets/KeychainSecretStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPromise>
#include <QStringList>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace quorlet {

namespace {

// Part of the identity of each stored entry: with another name here, passwords saved earlier would
// no longer be found.
const QString kService = QStringLiteral("Quorlet");

// The bus names of the stores QtKeychain talks to on Linux: the Secret Service (GNOME Keyring,
// KeePassXC, ...) and KWallet.
const QStringList kStoreNames = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                 QStringLiteral("org.kde.kwalletd5")};

// The bus daemon answers at once or not at all.
constexpr int kBusCallTimeoutMs = 2000;

// The names the session bus lists for `method` (ListNames or ListActivatableNames).
QStringList busNames(QDBusConnection& bus, const QString& method)
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), method);
    // Blocks the calling thread until the reply or the time-out. probe() makes two such calls, so
    // it can take up to about 4 s when the bus hangs.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusCallTimeoutMs);
    // A time-out or a refused call comes back as an error message, and counts as an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toStringList();
}

// Empty when a store runs in this desktop session or can be started by it, else why not.
QString probe()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        const QString why = bus.lastError().message();
        return why.isEmpty() ? QStringLiteral("no desktop session bus (D-Bus) is running")
                             : QStringLiteral("no desktop session bus (D-Bus) is running (%1)").arg(why);
    }
    // Activatable names count as well as running ones, because the bus starts such a store when it
    // is first called.
    const QStringList names =
        busNames(bus, QStringLiteral("ListNames")) + busNames(bus, QStringLiteral("ListActivatableNames"));
    for (const QString& name : kStoreNames) {
        if (names.contains(name))
            return {};
    }
    return QStringLiteral("no secret store (such as GNOME Keyring or KWallet) runs in this desktop session");
}

} // namespace

// What a job came to. The initial values describe a job that has not answered, so the time-out
// path only has to fill in errorString.
struct KeychainSecretStore::Outcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    // Filled by read jobs only; it stays empty for writes and deletes.
    QString text;
};

KeychainSecretStore::KeychainSecretStore(std::chrono::milliseconds jobTimeout) : m_jobTimeout(jobTimeout) {}

// Asks the bus afresh on each call, so a store started later is noticed; the price is a blocking
// call.
bool KeychainSecretStore::available() const
{
    return probe().isEmpty();
}

QString KeychainSecretStore::unavailableReason() const
{
    return probe();
}

QString KeychainSecretStore::keyOf(LookupSource source, const QString& userName)
{
    // Reading, writing and deleting must all build the key here, or they would miss each other's
    // entries. The user name goes in as given: "ab1c" and "AB1C" make two different keys.
    return lookupSourceId(source) + u':' + userName;
}

// Takes a job whose key and data are already set. The time-out needs a running event loop in the
// calling thread, so blocking that thread on the future would keep it from ever firing.
QFuture<KeychainSecretStore::Outcome> KeychainSecretStore::run(QKeychain::Job* job) const
{
    // A job that outlives the time-out still ends when the store answers; it deletes itself then,
    // and its answer goes nowhere.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Shared because QPromise can only be moved, while both the finished handler and the timer
    // need it.
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    const auto settle = [promise](const Outcome& outcome) {
        // The first of answer and time-out wins; a second result must not be added to a finished
        // promise.
        if (promise->future().isFinished())
            return;
        promise->addResult(outcome);
        promise->finish();
    };
    // Connected before start(), so that no answer can be missed.
    QObject::connect(job, &QKeychain::Job::finished, job, [settle](QKeychain::Job* done) {
        Outcome outcome;
        outcome.finished = true;
        outcome.error = done->error();
        outcome.errorString = done->errorString();
        // The cast gives null for write and delete jobs, which carry no text back.
        if (const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome.text = read->textData();
        settle(outcome);
    });
    // Seconds for the message, with three significant digits: 30000 ms reads as "30", 1500 ms as
    // "1.5".
    const double seconds = double(m_jobTimeout.count()) / 1000.0;
    // With the job as context, the timer dies with it and does not fire once the job has been
    // deleted.
    QTimer::singleShot(m_jobTimeout, job, [settle, seconds] {
        Outcome outcome;
        outcome.errorString = QStringLiteral("the secret store did not answer within %1 s").arg(seconds, 0, 'g', 3);
        settle(outcome);
    });
    job->start();
    return promise->future();
}

// Three results are possible: a password, an error, or neither when the store answered that it has
// no such entry.
QFuture<SecretRead> KeychainSecretStore::readPassword(LookupSource source, const QString& userName)
{
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(keyOf(source, userName));
    return run(job).then([](const Outcome& outcome) {
        SecretRead read;
        if (outcome.finished && outcome.error == QKeychain::NoError)
            read.password = outcome.text;
        else if (!outcome.finished || outcome.error != QKeychain::EntryNotFound)
            read.error = QStringLiteral("The stored password could not be read: %1").arg(outcome.errorString);
        return read;
    });
}

// After a time-out the job still runs, so a write reported as failed may yet reach the store.
QFuture<SecretWrite> KeychainSecretStore::writePassword(LookupSource source, const QString& userName,
                                                        const QString& password)
{
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(keyOf(source, userName));
    job->setTextData(password);
    return run(job).then([](const Outcome& outcome) {
        if (outcome.finished && outcome.error == QKeychain::NoError)
            return SecretWrite{true, {}};
        return SecretWrite{false, QStringLiteral("The password could not be stored: %1").arg(outcome.errorString)};
    });
}

QFuture<SecretWrite> KeychainSecretStore::deletePassword(LookupSource source, const QString& userName)
{
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(keyOf(source, userName));
    return run(job).then([](const Outcome& outcome) {
        // A missing entry counts as removed, so deleting twice succeeds both times.
        if (outcome.finished && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound))
            return SecretWrite{true, {}};
        return SecretWrite{false,
                           QStringLiteral("The stored password could not be removed: %1").arg(outcome.errorString)};
    });
}

} // namespace quorlet
