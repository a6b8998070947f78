#include "Desktop.h"

#include "Office.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace quorlet::test::desktop {

QString xdo(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(20000))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

static QString visibleWindow(const QString& pattern)
{
    return xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern})
        .section(u'\n', 0, 0);
}

QString waitForWindow(const QString& pattern, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QString id = visibleWindow(pattern);
        if (!id.isEmpty())
            return id;
        QTest::qWait(20);
    }
    return {};
}

bool windowVisible(const QString& pattern)
{
    return !visibleWindow(pattern).isEmpty();
}

void keys(const QString& window, const QStringList& keyNames)
{
    xdo(QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"),
                    QStringLiteral("--delay"), QStringLiteral("60")} +
        keyNames);
    QTest::qWait(200);
}

void type(const QString& window, const QString& text)
{
    xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("type"),
         QStringLiteral("--delay"), QStringLiteral("40"), text});
    QTest::qWait(200);
}

bool screenshot(const QString& window, const QString& name, const QRect& area)
{
    const QString dir = QStringLiteral(QUORLET_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong(), area.x(), area.y(),
                                                                      area.width(), area.height());
    return !shot.isNull() && shot.save(dir + u'/' + name);
}

bool waitForExit(QProcess& process, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(100);
    return process.state() == QProcess::NotRunning;
}

bool officeOnOurPipeRuns()
{
    QProcess p;
    p.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("soffice.*pipe,name=quorlet;urp")});
    p.waitForFinished();
    return p.exitCode() == 0;
}

bool Installation::prepare(const QString& executable, const QByteArray& settingsXml)
{
    const QString run = home() + QStringLiteral("/run");
    if (!dir.isValid() || !QFile::copy(executable, program()) ||
        !QFile::copy(templatePath(QStringLiteral("envelope")), document()) || !QDir().mkpath(run) ||
        !QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    if (settingsXml.isEmpty())
        return true;
    QFile file(settings());
    return file.open(QIODevice::WriteOnly) && file.write(settingsXml) == settingsXml.size();
}

QProcessEnvironment Installation::environment(const QString& path) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home() + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("PATH"), path);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

std::unique_ptr<QProcess> Installation::start(const QString& path) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment(path));
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program(), {});
    return process;
}

std::unique_ptr<QProcess> Installation::startOffice(QString* error) const
{
    auto office = std::make_unique<QProcess>();
    office->setProcessEnvironment(environment());
    office->start(QStringLiteral("soffice"),
                  {QStringLiteral("--accept=pipe,name=quorlet;urp;"), QStringLiteral("--norestore"),
                   QStringLiteral("--nologo"), QStringLiteral("--nodefault")});
    OfficeProbe probe;
    QDeadlineTimer deadline(120000);
    while (!probe.connect(QStringLiteral("quorlet"), error)) {
        if (deadline.hasExpired())
            return nullptr;
        QTest::qWait(200);
    }
    probe.disconnect();
    return office;
}

} // namespace quorlet::test::desktop
