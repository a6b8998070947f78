#include "DocumentFile.h"

#include <QtTest>

using namespace quorlet;

class tst_DocumentFile : public QObject
{
    Q_OBJECT
private slots:
    void majorVersion_data();
    void majorVersion();
};

void tst_DocumentFile::majorVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("major");
    QTest::newRow("office") << "7.4" << 7;
}

void tst_DocumentFile::majorVersion()
{
    QFETCH(QString, text);
    QFETCH(int, major);
    QCOMPARE(quorlet::majorVersion(text), major);
}

QTEST_GUILESS_MAIN(tst_DocumentFile)
#include "tst_documentfile.moc"
