// The envelope document in a visible office (under Xvfb): the user cannot close it, other documents
// close as usual, and the window is placed as the settings say.

#include "Office.h"

#include <QtTest>

using namespace quorlet;
using namespace quorlet::test;

class tst_OfficeWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void refusesTheUsersClose_data();
    void refusesTheUsersClose();
    void letsOtherDocumentsClose_data();
    void letsOtherDocumentsClose();
    void placesTheWindow_data();
    void placesTheWindow();
    void maximisesAndRestores();
    void failsOnADamagedDocumentWithoutADialog();
    void leavesTheUsersDialogsAlone();

private:
    OfficeProcess office;
    OfficeProbe probe;
    std::unique_ptr<LibreOfficeSession> session;
    QTemporaryDir dir;
    // Unique on the shared test display, where other offices show envelopes too and the last
    // test's window may still be closing.
    QString envelopeName;
    QString envelope;
    int envelopes = 0;
    int refusals = 0;
    bool refusedOnGuiThread = true;
};

void tst_OfficeWindow::initTestCase()
{
    QVERIFY2(office.isVisible(), "needs DISPLAY (register the test with DISPLAY)");
    QString error;
    QVERIFY2(office.start(&error), qPrintable(error));
    QVERIFY2(probe.connect(office.pipeName(), &error), qPrintable(error));
    session = std::make_unique<LibreOfficeSession>(office.sessionOptions());
    connect(session.get(), &IEnvelopeSession::closeRefused, this, [this] {
        ++refusals;
        refusedOnGuiThread = refusedOnGuiThread && QThread::currentThread() == qApp->thread();
    });
    QCOMPARE(session->start().status, EnvelopeStart::Status::Started);
}

void tst_OfficeWindow::cleanupTestCase()
{
    session.reset();
    probe.disconnect();
    office.stop();
}

void tst_OfficeWindow::init()
{
    envelopeName = QStringLiteral("Window Test Envelope %1").arg(++envelopes);
    envelope = copyTemplate(QStringLiteral("envelope"), dir.filePath(QStringLiteral("ours")),
                            envelopeName + QLatin1String(".docx"));
    QCOMPARE(session->openDocument(envelope).status, EnvelopeOpen::Status::Opened);
    QTRY_VERIFY_WITH_TIMEOUT(probe.isWindowVisible(envelope), 30000);
    refusals = 0;
    refusedOnGuiThread = true;
}

void tst_OfficeWindow::cleanup()
{
    session->closeDocument();
    QVERIFY(!probe.isOpen(envelope));
}

void tst_OfficeWindow::refusesTheUsersClose_data()
{
    QTest::addColumn<QString>("command"); // empty: a close through the API
    QTest::addColumn<bool>("wait");       // false: the session is idle while the office closes
    QTest::newRow("File > Close") << ".uno:CloseDoc" << true;
    QTest::newRow("File > Close, while idle") << ".uno:CloseDoc" << false;
    QTest::newRow("Window > Close Window") << ".uno:CloseWin" << true;
    QTest::newRow("Window > Close Window, while idle") << ".uno:CloseWin" << false;
    QTest::newRow("close the frame") << ".uno:CloseFrame" << true;
    QTest::newRow("close(true) from a macro") << "" << true;
}

void tst_OfficeWindow::refusesTheUsersClose()
{
    QFETCH(QString, command);
    QFETCH(bool, wait);
    QString error;
    if (command.isEmpty())
        QVERIFY(!probe.close(envelope, &error));
    else
        QVERIFY2(probe.dispatch(envelope, command, &error, wait), qPrintable(error));
    QTRY_VERIFY(refusals > 0);
    QVERIFY(refusedOnGuiThread);
    // The document and its window stay (on a busy machine the window may be back a little later),
    // and the session still writes into it.
    QTRY_VERIFY_WITH_TIMEOUT(probe.isWindowVisible(envelope), 30000);
    QVERIFY(probe.isOpen(envelope));
    QVERIFY(probe.hasWindow(envelope));
    QVERIFY(session->writeCell(1, QStringLiteral("Still here")));
    QCOMPARE(probe.tableTexts(envelope).value(0), QStringLiteral("Still here"));
    // One attempt, one refusal to tell the user about.
    QCOMPARE(refusals, 1);
}

void tst_OfficeWindow::letsOtherDocumentsClose_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("another document") << "ours"
                                      << "letter.docx";
    QTest::newRow("same name, other folder") << "theirs"
                                             << "Envelope D2U.docx";
}

void tst_OfficeWindow::letsOtherDocumentsClose()
{
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    if (fileName.isEmpty())
        fileName = QFileInfo(envelope).fileName();
    const QString other = copyTemplate(QStringLiteral("no-table"), dir.filePath(folder), fileName);
    QString error;
    QVERIFY2(probe.open(other, &error), qPrintable(error));
    QVERIFY(probe.isOpen(other));
    QVERIFY2(probe.dispatch(other, QStringLiteral(".uno:CloseDoc"), &error), qPrintable(error));
    QTRY_VERIFY(!probe.isOpen(other));
    QVERIFY(probe.isOpen(envelope));
    QTest::qWait(200);
    QCOMPARE(refusals, 0);
}

void tst_OfficeWindow::placesTheWindow_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("settings default") << 0 << 0 << 1000 << 550;
    QTest::newRow("elsewhere") << 120 << 80 << 900 << 600;
}

void tst_OfficeWindow::placesTheWindow()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    WordWindow placement;
    placement.left = left;
    placement.top = top;
    placement.width = width;
    placement.height = height;
    session->activate();
    session->setWindow(placement);
    WordWindow read;
    QString error;
    QVERIFY2(session->window(&read, &error), qPrintable(error));
    QCOMPARE(read.state, quint32(WordWindow::Normal));
    QCOMPARE(QRect(read.left, read.top, read.width, read.height), QRect(left, top, width, height));
    QCOMPARE(probe.windowRect(envelope), QRect(left, top, width, height));
}

void tst_OfficeWindow::maximisesAndRestores()
{
    WordWindow placement;
    placement.state = WordWindow::Maximized;
    session->setWindow(placement);
    WordWindow read;
    QVERIFY(session->window(&read));
    QCOMPARE(read.state, quint32(WordWindow::Maximized));
    placement = WordWindow{};
    placement.left = 30;
    placement.top = 40;
    session->setWindow(placement);
    QVERIFY(session->window(&read));
    QCOMPARE(read.state, quint32(WordWindow::Normal));
    QCOMPARE(QRect(read.left, read.top, read.width, read.height), QRect(30, 40, 1000, 550));
}

void tst_OfficeWindow::failsOnADamagedDocumentWithoutADialog()
{
    // A visible office would ask whether to repair the file, and wait for an answer forever.
    const QString damaged = copyTemplate(QStringLiteral("damaged"), dir.filePath(QStringLiteral("damaged")),
                                         QStringLiteral("damaged.docx"));
    const EnvelopeOpen opened = session->openDocument(damaged);
    QCOMPARE(opened.status, EnvelopeOpen::Status::Failed);
    // The reason only: the window names the file.
    QVERIFY2(!opened.error.isEmpty(), qPrintable(opened.error));
    QVERIFY(!probe.isOpen(damaged));
    const EnvelopeOpen again = session->openDocument(envelope);
    QVERIFY2(again.status == EnvelopeOpen::Status::Opened, qPrintable(again.error));
    QVERIFY(session->writeCell(4, QStringLiteral("JAPAN")));
}

void tst_OfficeWindow::leavesTheUsersDialogsAlone()
{
    // The user closes a letter with changes, and the office asks whether to save them...
    const QString letter =
        copyTemplate(QStringLiteral("three-rows"), dir.filePath(QStringLiteral("user")), QStringLiteral("letter.docx"));
    QString error;
    QVERIFY2(probe.open(letter, &error), qPrintable(error));
    QVERIFY2(probe.edit(letter, QStringLiteral("Dear OM,"), &error), qPrintable(error));
    QVERIFY2(probe.dispatch(letter, QStringLiteral(".uno:CloseDoc"), &error, false), qPrintable(error));
    QTRY_VERIFY(probe.dialogCount() > 0);
    // ... when a call of ours meets a dialog of its own (a damaged file), which is ended for it.
    const QString damaged = copyTemplate(QStringLiteral("damaged"), dir.filePath(QStringLiteral("damaged-2")),
                                         QStringLiteral("damaged.docx"));
    QCOMPARE(session->openDocument(damaged).status, EnvelopeOpen::Status::Failed);

    // The user's question is still waiting for the user, the letter with it.
    QVERIFY(probe.isOpen(letter));
    QVERIFY(probe.isModified(letter));
    QVERIFY(probe.cancelDialogs() > 0);
    QTRY_COMPARE(probe.dialogCount(), 0);
    QVERIFY(probe.isOpen(letter));
    QCOMPARE(probe.tableTexts(letter).value(0), QStringLiteral("Dear OM,"));
    QVERIFY2(probe.close(letter, &error), qPrintable(error));
}

// No GUI of our own: the display is the office's.
QTEST_GUILESS_MAIN(tst_OfficeWindow)
#include "tst_officewindow.moc"
