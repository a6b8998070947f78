// The single-instance entry: the lock on its own, and the built program started as a process.

#include "app/InstanceLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace quorlet;

namespace {

// A private runtime folder, home and copy of the program, so that nothing touches the user's own
// lock, settings or address book.
struct Sandbox
{
    QTemporaryDir dir;
    QString runtime() const { return dir.filePath("runtime"); }
    QString program() const { return dir.filePath("quorlet"); }
    // Made by the program's start-up (it reads its settings), after it took the lock.
    QString settings() const { return dir.filePath("quorlet.XML"); }

    bool prepare() const
    {
        return QDir().mkpath(runtime()) &&
               QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
               QFile::copy(QStringLiteral(QUORLET_EXECUTABLE), program());
    }

    std::unique_ptr<QProcess> start() const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("HOME", dir.filePath("home"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("home/.config"));
        env.insert("XDG_DATA_HOME", dir.filePath("home/.local/share"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program(), {});
        return process;
    }

    // Whether a running program holds the lock. The probe takes the lock when it is free, and a
    // program starting meanwhile would end as a second instance: ask only when none is starting.
    bool lockHeld() const
    {
        InstanceLock probe;
        return probe.acquire(runtime()) == InstanceLock::Result::HeldElsewhere;
    }
};

} // namespace

class TestInstance : public QObject
{
    Q_OBJECT

private slots:
    void lockOutcomes();
    void lockIsNotInheritedByChildren();
    void secondStartEndsAtOnce();
    void endOfSessionClosesLikeExit_data();
    void endOfSessionClosesLikeExit();
};

void TestInstance::lockOutcomes()
{
    QTemporaryDir dir;
    InstanceLock first;
    QCOMPARE(first.acquire(dir.path()), InstanceLock::Result::Acquired);
    QCOMPARE(QFileInfo(first.filePath()).fileName(), "MutexQuorlet");
    InstanceLock second;
    QCOMPARE(second.acquire(dir.path()), InstanceLock::Result::HeldElsewhere);
    // Another name is another lock.
    InstanceLock other;
    QCOMPARE(other.acquire(dir.path(), "MutexOther"), InstanceLock::Result::Acquired);

    // No folder can be made (a file is in the way): no lock, and the caller starts anyway.
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    InstanceLock nowhere;
    QCOMPARE(nowhere.acquire(dir.filePath("file/runtime")), InstanceLock::Result::Unavailable);
    QCOMPARE(InstanceLock().acquire(QString()), InstanceLock::Result::Unavailable);
}

void TestInstance::lockIsNotInheritedByChildren()
{
    // The program starts an office that outlives it; the office must not keep the lock.
    QTemporaryDir dir;
    QProcess child;
    {
        InstanceLock lock;
        QCOMPARE(lock.acquire(dir.path()), InstanceLock::Result::Acquired);
        child.start("sleep", {"30"});
        QVERIFY(child.waitForStarted());
    }
    InstanceLock next;
    QCOMPARE(next.acquire(dir.path()), InstanceLock::Result::Acquired);
    child.kill();
    child.waitForFinished();
}

void TestInstance::secondStartEndsAtOnce()
{
    Sandbox box;
    QVERIFY(box.prepare());

    const auto first = box.start();
    QVERIFY(first->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box.settings()) || first->state() != QProcess::Running, 20000);
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(box.lockHeld());

    QElapsedTimer clock;
    clock.start();
    const auto second = box.start();
    QVERIFY(second->waitForFinished(20000));
    qInfo("second start ended after %lld ms", static_cast<long long>(clock.elapsed()));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardOutput(), QByteArray()); // silent
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(box.lockHeld());

    // A killed instance leaves nothing behind that stops the next one.
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);
    QVERIFY(!box.lockHeld());

    QVERIFY(QFile::remove(box.settings()));
    const auto third = box.start();
    QVERIFY(third->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(box.settings()) || third->state() != QProcess::Running, 20000);
    QVERIFY(box.lockHeld());
    // It keeps running.
    QTest::qWait(300);
    QCOMPARE(third->state(), QProcess::Running);
    third->kill();
    third->waitForFinished();
}

void TestInstance::endOfSessionClosesLikeExit_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM (session ends, kill)") << int(SIGTERM);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    QTest::newRow("SIGHUP (terminal gone)") << int(SIGHUP);
}

void TestInstance::endOfSessionClosesLikeExit()
{
    QFETCH(int, signal);

    Sandbox box;
    QVERIFY(box.prepare());
    const QString settings = box.dir.filePath("quorlet.XML");
    const auto program = box.start();
    QVERIFY(program->waitForStarted());
    // Up, with the login dialog open over the window: the start-up read has made the file.
    QTRY_VERIFY_WITH_TIMEOUT(box.lockHeld() && QFile::exists(settings), 20000);
    QTest::qWait(300);
    QVERIFY(QFile::remove(settings));

    ::kill(static_cast<pid_t>(program->processId()), signal);
    QVERIFY(program->waitForFinished(20000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    // The close sequence ran: the settings were written back.
    QVERIFY(QFile::exists(settings));
    QVERIFY(!box.lockHeld());
}

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
