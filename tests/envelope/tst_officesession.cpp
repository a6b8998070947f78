#include "Office.h"

#include <QtTest>

using namespace quorlet;
using namespace quorlet::test;

class tst_OfficeSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void explore();

private:
    OfficeProcess office;
    QTemporaryDir dir;
};

void tst_OfficeSession::initTestCase()
{
    QString error;
    QVERIFY2(office.start(&error), qPrintable(error));
}

void tst_OfficeSession::explore()
{
    LibreOfficeSession session(office.sessionOptions());
    const auto started = session.start();
    qDebug() << int(started.status) << started.detail;
    const QString path = copyTemplate(QStringLiteral("envelope"), dir.path(), QStringLiteral("Envelope D2U.docx"));
    auto opened = session.openDocument(path);
    qDebug() << int(opened.status) << opened.error;
    QFile lock(lockFilePath(path));
    lock.open(QIODevice::ReadOnly);
    qDebug() << lock.readAll();
    for (const char* name : {"three-rows", "no-table", "damaged"}) {
        const QString p = copyTemplate(QLatin1String(name), dir.path(), QLatin1String(name) + QLatin1String(".docx"));
        opened = session.openDocument(p);
        qDebug() << name << int(opened.status) << opened.error;
    }
}

QTEST_GUILESS_MAIN(tst_OfficeSession)
#include "tst_officesession.moc"
