// The main window and the login dialog on a real X server: screenshots for the eye, and checks
// that the arrangement and the colours of the design came through.

#include "Harness.h"
#include "queue/QueueModel.h"
#include "ui/MessageBoxes.h"
#include "ui/QueueWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTableView>

using namespace quorlet;
using namespace quorlet::test;

namespace {

const QString kShots = QStringLiteral(QUORLET_BINARY_DIR "/screenshots");

// The window as it paints itself: other tests share the display, and a window of theirs on top
// would be in a grab of the screen.
QImage shoot(QWidget* window, const QString& name)
{
    QCoreApplication::processEvents();
    const QImage image = window->grab().toImage();
    QDir().mkpath(kShots);
    image.save(kShots + u'/' + name + QStringLiteral(".png"));
    return image;
}

QRect in(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Whether some pixel of `area` has the colour `want` (text is anti-aliased; its cores carry the
// full colour).
bool hasColour(const QImage& image, const QRect& area, const QColor& want)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - want.red()) < 40 && qAbs(c.green() - want.green()) < 40 &&
                qAbs(c.blue() - want.blue()) < 40)
                return true;
        }
    return false;
}

int middle(const QWidget* w, const QWidget* window)
{
    return in(w, window).center().y();
}

} // namespace

class TestScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MessageBox::answerInAdvance(true); }
    void windows();
    void queueWindow();
};

void TestScreenshots::windows()
{
    Harness h;
    QVERIFY(QFile::link(QStringLiteral(QUORLET_BINARY_DIR "/quorlet"), h.appFilePath()));
    h.writeSettings("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><quorlet><UserName Type=\"10\">W1AW</UserName>"
                    "<PrintCallsign Type=\"2\">-1</PrintCallsign></quorlet></root>\n");
    h.setupSite = [](FakeSite& site) { site.lookupResult = station(); };
    h.loggedIn = true; // the lookup below goes to a source logged in to
    MainWindow& w = h.create();

    QImage login;
    QMap<QString, QRect> loginPlaces;
    whenModal<LoginDialog>([&](LoginDialog* dialog) {
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        child<QLineEdit>(dialog, "edtPassword")->setText("secret");
        for (const char* name : {"lblSource", "cmbSource", "lblUserName", "edtUserName", "lblPassword", "edtPassword",
                                 "cbxShowPassword", "cbxRememberPassword", "btnLogin", "btnCancel"})
            loginPlaces[name] = in(child(dialog, name), dialog);
        login = shoot(dialog, "frmLogin");
        dialog->reject();
    });
    w.show();
    QTRY_VERIFY(!login.isNull());
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    child<QLineEdit>(&w, "edtCallsign")->setText("W1AW");
    action(&w, "actFind")->trigger();
    const QImage main = shoot(&w, "frmMain");
    QVERIFY(!main.isNull());

    // The login dialog: labels left of their boxes, the boxes stacked, Login left and Cancel right.
    QVERIFY(loginPlaces["lblUserName"].right() < loginPlaces["edtUserName"].left());
    QVERIFY(loginPlaces["edtUserName"].bottom() < loginPlaces["edtPassword"].top());
    QCOMPARE(loginPlaces["edtUserName"].left(), loginPlaces["edtPassword"].left());
    QCOMPARE(loginPlaces["cbxShowPassword"].left(), loginPlaces["edtPassword"].left());
    QVERIFY(loginPlaces["edtPassword"].bottom() < loginPlaces["cbxShowPassword"].top());
    QVERIFY(loginPlaces["btnLogin"].right() < loginPlaces["btnCancel"].left());
    QVERIFY(loginPlaces["cbxShowPassword"].bottom() < loginPlaces["cbxRememberPassword"].top());
    QCOMPARE(loginPlaces["cbxRememberPassword"].left(), loginPlaces["cbxShowPassword"].left());
    QVERIFY(loginPlaces["cbxRememberPassword"].bottom() < loginPlaces["btnLogin"].top());
    // The source above the account, in a box as wide as the others.
    QVERIFY(loginPlaces["lblSource"].right() < loginPlaces["cmbSource"].left());
    QVERIFY(loginPlaces["cmbSource"].bottom() < loginPlaces["edtUserName"].top());
    QCOMPARE(loginPlaces["cmbSource"].left(), loginPlaces["edtUserName"].left());
    QCOMPARE(loginPlaces["cmbSource"].width(), loginPlaces["edtUserName"].width());

    // The main window: callsign row across the top with Find at its right end.
    const auto at = [&w](const char* name) { return in(child(&w, name), &w); };
    QVERIFY(at("lblCallsign").right() < at("edtCallsign").left());
    QVERIFY(at("edtCallsign").right() < at("cbxPrintCallsign").left());
    QVERIFY(at("cbxPrintCallsign").right() <= at("lblPrintCallsign").left());
    QVERIFY(at("lblPrintCallsign").right() < at("btnFind").left());
    QVERIFY(qAbs(middle(child(&w, "edtCallsign"), &w) - middle(child(&w, "lblPrintCallsign"), &w)) < 4);
    QVERIFY(at("btnFind").top() <= at("edtCallsign").top() + 2);
    // The four envelope boxes below it, left-aligned with the callsign, labels at their left.
    const char* boxes[] = {"edtCallsign", "edtDestName", "edtAddress1", "edtAddress2", "edtCountry"};
    const char* labels[] = {"lblCallsign", "lblDestName", "lblAddress1", "lblAddress2", "lblCountry"};
    for (int i = 1; i < 5; ++i) {
        QCOMPARE(at(boxes[i]).left(), at(boxes[0]).left());
        QVERIFY(at(boxes[i - 1]).bottom() < at(boxes[i]).top());
        QVERIFY(at(labels[i]).right() < at(boxes[i]).left());
        QVERIFY(qAbs(middle(child(&w, labels[i]), &w) - middle(child(&w, boxes[i]), &w)) < 4);
    }
    QVERIFY(at("edtAddress1").width() > at("edtDestName").width());
    QCOMPARE(at("edtCountry").width(), at("edtDestName").width());
    // Print under Find, right of the address boxes.
    QCOMPARE(at("btnPrint").left(), at("btnFind").left());
    QVERIFY(at("btnFind").bottom() < at("btnPrint").top());
    QVERIFY(at("edtAddress1").right() < at("btnPrint").left());
    // The QSL lines under the boxes, captions before answers.
    QVERIFY(at("edtCountry").bottom() < at("Label4").top());
    QVERIFY(at("Label4").right() < at("lblQslInfo").left());
    QVERIFY(at("Label4").bottom() < at("Label1").top());
    const char* answers[] = {"Label1", "lblQslByMail", "Label2", "lblQslByEQsl", "Label3", "lblUserLotw"};
    for (int i = 1; i < 6; ++i) {
        QVERIFY(at(answers[i - 1]).right() < at(answers[i]).left());
        QCOMPARE(middle(child(&w, answers[i]), &w), middle(child(&w, answers[0]), &w));
    }
    // The about line at the bottom right.
    QVERIFY(at("Label1").bottom() < at("lblAbout").top());
    QVERIFY(w.width() - at("lblAbout").right() < 12);
    QCOMPARE(child<QLabel>(&w, "lblAbout")->text(), "Ver 1.0.0.0(" QUORLET_COMPANY ")");

    // What the user sees: blue captions, a maroon about line, the looked-up station.
    QVERIFY(hasColour(main, at("lblPrintCallsign"), QColor(0, 0, 255)));
    QVERIFY(hasColour(main, at("Label1"), QColor(0, 0, 255)));
    QVERIFY(hasColour(main, at("lblCallsign"), QColor(0, 0, 255)));
    QVERIFY(hasColour(main, at("lblAbout"), QColor(128, 0, 0)));
    QVERIFY(!hasColour(main, at("lblQslByMail"), QColor(0, 0, 255)));
    QVERIFY(child<QCheckBox>(&w, "cbxPrintCallsign")->isChecked());
    QCOMPARE(h.rec.rows[1], "John Smith  W1AW");
}

// The QSL queue on a small log: one station with its address in the log, one routed via a
// manager and one whose address is incomplete (marked).
void TestScreenshots::queueWindow()
{
    Harness h;
    MainWindow& w = h.create();
    QVERIFY(w.isOk());
    const auto field = [](const char* name, const QByteArray& value) {
        return '<' + QByteArray(name) + ':' + QByteArray::number(value.size()) + '>' + value;
    };
    const QByteArray log = field("CALL", "K1ABC") + field("QSO_DATE", "20240301") + field("TIME_ON", "1405") +
                           field("BAND", "20m") + field("MODE", "CW") + field("QSL_SENT", "R") +
                           field("ADDRESS", "Bob Brown\n12 Elm St\nNewington CT 06111\nUnited States") + "<EOR>\n" +
                           field("CALL", "DL1XYZ") + field("QSO_DATE", "20240302") + field("TIME_ON", "0900") +
                           field("BAND", "40m") + field("MODE", "SSB") + field("QSL_SENT", "R") +
                           field("ADDRESS", "Hans Meier\nHauptstr. 5\n10115 Berlin\nGermany") + "<EOR>\n" +
                           field("CALL", "3D2AG") + field("QSO_DATE", "20240303") + field("TIME_ON", "2230") +
                           field("BAND", "15m") + field("MODE", "FT8") + field("QSL_SENT", "R") +
                           field("QSL_VIA", "EA5XX") + "<EOR>\n";
    QFile file(h.dir.filePath(QStringLiteral("contest.adi")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(log) == log.size());
    file.close();

    w.openLog(file.fileName());
    QueueWindow* queue = w.queueWindow();
    QVERIFY(queue);
    QTRY_COMPARE(queue->model()->rowCount(), 3);
    queue->resize(980, 300);
    QVERIFY(QTest::qWaitForWindowExposed(queue));
    const QImage shot = shoot(queue, "frmQueue");

    // The filter above the table, the buttons below it; the incomplete row tinted.
    const auto at = [queue](const char* name) { return in(child(queue, name), queue); };
    QVERIFY(at("cbxFilter").bottom() < at("tblQueue").top());
    QVERIFY(at("tblQueue").bottom() < at("btnPrintEnvelopes").top());
    QVERIFY(at("btnPrintEnvelopes").right() < at("btnMarkSent").left());
    QVERIFY(hasColour(shot, at("tblQueue"), QColor(255, 228, 196)));
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
