#include "Office.h"

#include "envelope/OfficeConnection.h"

#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/XDialog2.hpp>
#include <com/sun/star/awt/XMessageBox.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRangeCompare.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XTextTablesSupplier.hpp>
#include <com/sun/star/util/URLTransformer.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/view/XPrintable.hpp>
#include <com/sun/star/view/XViewSettingsSupplier.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#ifndef QUORLET_TEST_TEMPLATES_DIR
#error "QUORLET_TEST_TEMPLATES_DIR must name the folder of the built test templates"
#endif

namespace quorlet::test {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

const char* const OfficeBinary = "/usr/lib/libreoffice/program/soffice.bin";

QString profileUrl(const QString& dir)
{
    return QUrl::fromLocalFile(dir).toString();
}

} // namespace

OfficeProcess::OfficeProcess()
    : visible(!qEnvironmentVariableIsEmpty("DISPLAY")),
      pipe(QStringLiteral("quorlet-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(this), 0, 16))
{
}

OfficeProcess::~OfficeProcess()
{
    stop();
}

QString OfficeProcess::profileDir() const
{
    return profile.path();
}

LibreOfficeSession::Options OfficeProcess::sessionOptions() const
{
    LibreOfficeSession::Options options;
    options.pipeName = pipe;
    options.userProfile = profile.path();
    options.headless = !visible;
    options.connectDeadlineMs = 90000;
    // At its deadline a session cuts the bridge, which every client of this office in the test process
    // shares (the probe too): on a loaded machine under the sanitizers a healthy office can take longer
    // than the user's 10 s for one call. Tests of a hung office set their own short deadline.
    options.callDeadlineMs = 60000;
    return options;
}

bool OfficeProcess::start(QString* error)
{
    // The office binary itself rather than its launcher script: then the process we start is the
    // office, and it can be told to die with us.
    QStringList arguments{QStringLiteral("-env:UserInstallation=%1").arg(profileUrl(profile.path())),
                          QStringLiteral("--accept=pipe,name=%1;urp;").arg(pipe), QStringLiteral("--norestore"),
                          QStringLiteral("--nologo"), QStringLiteral("--nodefault")};
    if (!visible)
        arguments << QStringLiteral("--headless") << QStringLiteral("--invisible");
    process.setProgram(QString::fromLatin1(OfficeBinary));
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SAL_ENABLE_FILE_LOCKING"), QStringLiteral("1"));
    // The sanitizers' options are for the test process, not for the office.
    environment.remove(QStringLiteral("ASAN_OPTIONS"));
    environment.remove(QStringLiteral("LSAN_OPTIONS"));
    environment.remove(QStringLiteral("UBSAN_OPTIONS"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // A new profile makes the office exit with 81 once it has set the profile up, asking its
    // launcher to start it again; and now and then a start right after that one finds the last
    // one still on its way out, hands over to it and exits. Start again in both cases.
    OfficeConnection connection;
    QString why;
    const QDeadlineTimer deadline(90000);
    for (int round = 0; round < 5 && !connection.isConnected(); ++round) {
        process.start();
        if (!process.waitForStarted(10000)) {
            if (error)
                *error = QStringLiteral("soffice.bin did not start: %1").arg(process.errorString());
            return false;
        }
        while (connection.connect(pipe, &why) != OfficeConnection::Result::Connected) {
            if (process.state() != QProcess::Running && round < 4 && !deadline.hasExpired()) {
                QThread::msleep(200);
                break;
            }
            if (deadline.hasExpired() || process.state() != QProcess::Running) {
                if (error)
                    *error = QStringLiteral("The office did not answer on pipe %1 (%2): %3")
                                 .arg(pipe,
                                      process.state() == QProcess::Running
                                          ? QStringLiteral("still running")
                                          : QStringLiteral("exit code %1").arg(process.exitCode()),
                                      why);
                stop();
                return false;
            }
            process.waitForFinished(100);
        }
    }
    return connection.isConnected();
}

QList<qint64> OfficeProcess::processIds() const
{
    // Whoever started it, an office on this profile names it on its command line.
    const QByteArray marker = profileUrl(profile.path()).toUtf8();
    QList<qint64> pids;
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = cmdline.readAll();
        if (!text.contains(marker))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            const int end = line.lastIndexOf(')');
            if (end > 0 && line.size() > end + 2 && line.at(end + 2) == 'Z')
                continue;
        }
        pids << pid;
    }
    return pids;
}

bool OfficeProcess::waitForExit(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!processIds().isEmpty()) {
        if (deadline.hasExpired())
            return false;
        if (process.state() != QProcess::NotRunning)
            process.waitForFinished(50);
        else
            QThread::msleep(50);
    }
    return true;
}

void OfficeProcess::stop()
{
    for (const qint64 pid : processIds())
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(10000);
    waitForExit(10000);
}

OfficeProbe::OfficeProbe() = default;

OfficeProbe::~OfficeProbe() = default;

bool OfficeProbe::connect(const QString& pipeName, QString* error)
{
    connection = std::make_unique<OfficeConnection>();
    return connection->connect(pipeName, error) == OfficeConnection::Result::Connected;
}

void OfficeProbe::disconnect()
{
    connection.reset();
}

QString OfficeProbe::canonical(const QString& path)
{
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? info.absoluteFilePath() : resolved;
}

namespace {

QString localPath(const Reference<css::frame::XModel>& model)
{
    const QString url = toQString(model->getURL());
    return url.isEmpty() ? QString() : OfficeProbe::canonical(QUrl(url).toLocalFile());
}

Reference<css::frame::XModel> findModel(OfficeConnection* connection, const QString& path)
{
    if (!connection || !connection->isConnected())
        return nullptr;
    const QString wanted = OfficeProbe::canonical(path);
    const auto components = connection->desktop()->getComponents()->createEnumeration();
    while (components->hasMoreElements()) {
        const Reference<css::frame::XModel> model{components->nextElement(), UNO_QUERY};
        if (model.is() && localPath(model) == wanted)
            return model;
    }
    return nullptr;
}

Reference<css::frame::XFrame> frameOf(const Reference<css::frame::XModel>& model)
{
    const auto controller = model.is() ? model->getCurrentController() : nullptr;
    return controller.is() ? controller->getFrame() : nullptr;
}

} // namespace

QStringList OfficeProbe::documents()
{
    QStringList paths;
    if (!connection || !connection->isConnected())
        return paths;
    try {
        const auto components = connection->desktop()->getComponents()->createEnumeration();
        while (components->hasMoreElements()) {
            const Reference<css::frame::XModel> model{components->nextElement(), UNO_QUERY};
            if (model.is())
                paths << localPath(model);
        }
    } catch (const css::uno::Exception&) {
    }
    return paths;
}

QStringList OfficeProbe::tableTexts(const QString& path, QString* error)
{
    QStringList texts;
    try {
        const Reference<css::text::XTextTablesSupplier> supplier{findModel(connection.get(), path), UNO_QUERY_THROW};
        const Reference<css::container::XIndexAccess> tables{supplier->getTextTables(), UNO_QUERY_THROW};
        const Reference<css::text::XTextTable> table{tables->getByIndex(0), UNO_QUERY_THROW};
        const Reference<css::table::XCellRange> cells{table, UNO_QUERY_THROW};
        const sal_Int32 rows = table->getRows()->getCount();
        for (sal_Int32 row = 0; row < rows; ++row)
            texts << toQString(
                Reference<css::text::XText>(cells->getCellByPosition(0, row), UNO_QUERY_THROW)->getString());
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = describe(e);
    }
    return texts;
}

namespace {

Reference<css::text::XTextTable> tableOf(OfficeConnection* connection, const QString& path, int index)
{
    const Reference<css::text::XTextTablesSupplier> supplier{findModel(connection, path), UNO_QUERY_THROW};
    const Reference<css::container::XIndexAccess> tables{supplier->getTextTables(), UNO_QUERY_THROW};
    return {tables->getByIndex(index), UNO_QUERY_THROW};
}

} // namespace

QStringList OfficeProbe::cellTexts(const QString& path, int index, QString* error)
{
    QStringList texts;
    try {
        const auto table = tableOf(connection.get(), path, index);
        for (const rtl::OUString& name : table->getCellNames()) {
            const Reference<css::text::XText> cell{table->getCellByName(name), UNO_QUERY_THROW};
            texts << toQString(name) + u'=' + toQString(cell->getString());
        }
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = describe(e);
    }
    return texts;
}

QStringList OfficeProbe::bookmarkParagraphs(const QString& path, const QString& bookmark, QList<bool>* bold,
                                            QString* error)
{
    QStringList texts;
    try {
        const Reference<css::text::XBookmarksSupplier> supplier{findModel(connection.get(), path), UNO_QUERY_THROW};
        const Reference<css::text::XTextContent> mark{supplier->getBookmarks()->getByName(toOUString(bookmark)),
                                                      UNO_QUERY_THROW};
        const auto anchor = mark->getAnchor();
        const auto text = anchor->getText();
        const Reference<css::text::XTextRangeCompare> compare{text, UNO_QUERY_THROW};
        const auto walker = text->createTextCursorByRange(anchor->getStart());
        for (;;) {
            const auto piece = text->createTextCursorByRange(walker->getStart());
            Reference<css::text::XParagraphCursor>(piece, UNO_QUERY_THROW)->gotoEndOfParagraph(true);
            const bool last =
                compare->compareRegionEnds(Reference<css::text::XTextRange>(piece.get()), anchor->getEnd()) <= 0;
            if (last)
                piece->gotoRange(anchor->getEnd(), true);
            texts << toQString(piece->getString());
            if (bold) {
                const auto first = text->createTextCursorByRange(piece->getStart());
                first->goRight(1, true);
                float weight = 0;
                Reference<css::beans::XPropertySet>(first, UNO_QUERY_THROW)
                    ->getPropertyValue(rtl::OUString("CharWeight")) >>= weight;
                bold->append(weight > css::awt::FontWeight::NORMAL);
            }
            if (last || !Reference<css::text::XParagraphCursor>(walker, UNO_QUERY_THROW)->gotoNextParagraph(false))
                break;
        }
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = describe(e);
    }
    return texts;
}

QString OfficeProbe::bodyText(const QString& path, QString* error)
{
    try {
        const Reference<css::text::XTextDocument> document{findModel(connection.get(), path), UNO_QUERY_THROW};
        return toQString(document->getText()->getString());
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = describe(e);
        return {};
    }
}

bool OfficeProbe::saveCopy(const QString& path, const QString& target, const QString& filter, QString* error)
{
    try {
        const Reference<css::frame::XStorable> storable{findModel(connection.get(), path), UNO_QUERY_THROW};
        css::beans::PropertyValue name;
        name.Name = "FilterName";
        name.Value <<= toOUString(filter);
        storable->storeToURL(
            toOUString(QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()).toString(QUrl::FullyEncoded)),
            css::uno::Sequence<css::beans::PropertyValue>(&name, 1));
        return true;
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = describe(e);
        return false;
    }
}

bool OfficeProbe::removeRows(const QString& path, int first, int count, QString* error)
{
    try {
        tableOf(connection.get(), path, 0)->getRows()->removeByIndex(first, count);
        return true;
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = describe(e);
        return false;
    }
}

bool OfficeProbe::edit(const QString& path, const QString& text, QString* error)
{
    try {
        const Reference<css::text::XTextTablesSupplier> supplier{findModel(connection.get(), path), UNO_QUERY_THROW};
        const Reference<css::container::XIndexAccess> tables{supplier->getTextTables(), UNO_QUERY_THROW};
        const Reference<css::table::XCellRange> cells{tables->getByIndex(0), UNO_QUERY_THROW};
        Reference<css::text::XText>(cells->getCellByPosition(0, 0), UNO_QUERY_THROW)->setString(toOUString(text));
        return true;
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = describe(e);
        return false;
    }
}

bool OfficeProbe::isModified(const QString& path)
{
    try {
        const Reference<css::util::XModifiable> modifiable{findModel(connection.get(), path), UNO_QUERY_THROW};
        return modifiable->isModified();
    } catch (const css::uno::Exception&) {
        return false;
    }
}

bool OfficeProbe::open(const QString& path, QString* error)
{
    try {
        const auto url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
        const auto component =
            connection->desktop()->loadComponentFromURL(toOUString(url), rtl::OUString("_blank"), 0, {});
        if (!component.is() && error)
            *error = QStringLiteral("nothing loaded");
        return component.is();
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = describe(e);
        return false;
    }
}

bool OfficeProbe::close(const QString& path, QString* error)
{
    try {
        const Reference<css::util::XCloseable> closeable{findModel(connection.get(), path), UNO_QUERY_THROW};
        closeable->close(true);
        return true;
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = describe(e);
        return false;
    }
}

bool OfficeProbe::storeCopy(const QString& path, const QString& target, const QString& filter, QString* error)
{
    try {
        const Reference<css::frame::XStorable> storable{findModel(connection.get(), path), UNO_QUERY_THROW};
        css::uno::Sequence<css::beans::PropertyValue> arguments(2);
        arguments.getArray()[0].Name = rtl::OUString("FilterName");
        arguments.getArray()[0].Value <<= toOUString(filter);
        arguments.getArray()[1].Name = rtl::OUString("Overwrite");
        arguments.getArray()[1].Value <<= true;
        const auto url = QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()).toString(QUrl::FullyEncoded);
        storable->storeToURL(toOUString(url), arguments);
        return true;
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = describe(e);
        return false;
    }
}

bool OfficeProbe::dispatch(const QString& path, const QString& command, QString* error, bool wait)
{
    try {
        const Reference<css::frame::XDispatchProvider> provider{frameOf(findModel(connection.get(), path)),
                                                                UNO_QUERY_THROW};
        if (wait) {
            const auto helper = css::frame::DispatchHelper::create(connection->context());
            helper->executeDispatch(provider, toOUString(command), rtl::OUString("_self"), 0, {});
            return true;
        }
        css::util::URL url;
        url.Complete = toOUString(command);
        css::util::URLTransformer::create(connection->context())->parseStrict(url);
        const auto dispatcher = provider->queryDispatch(url, rtl::OUString("_self"), 0);
        if (!dispatcher.is()) {
            if (error)
                *error = QStringLiteral("%1 is not available").arg(command);
            return false;
        }
        dispatcher->dispatch(url, {});
        return true;
    } catch (const css::uno::Exception& e) {
        if (error)
            *error = describe(e);
        return false;
    }
}

int OfficeProbe::dialogCount()
{
    int found = 0;
    for (const auto& window : topWindows(connection->context()))
        found += Reference<css::awt::XDialog2>(window, UNO_QUERY).is() ||
                         Reference<css::awt::XMessageBox>(window, UNO_QUERY).is()
                     ? 1
                     : 0;
    return found;
}

int OfficeProbe::cancelDialogs()
{
    int found = 0;
    for (const auto& window : topWindows(connection->context()))
        found += endDialog(connection->context(), window, 0) ? 1 : 0;
    return found;
}

bool OfficeProbe::hasWindow(const QString& path)
{
    try {
        const auto frame = frameOf(findModel(connection.get(), path));
        return frame.is() && frame->getContainerWindow().is();
    } catch (const css::uno::Exception&) {
        return false;
    }
}

bool OfficeProbe::isWindowVisible(const QString& path)
{
    try {
        const auto frame = frameOf(findModel(connection.get(), path));
        const Reference<css::awt::XWindow2> window{frame.is() ? frame->getContainerWindow() : nullptr, UNO_QUERY};
        return window.is() && window->isVisible();
    } catch (const css::uno::Exception&) {
        return false;
    }
}

QRect OfficeProbe::windowRect(const QString& path)
{
    try {
        const auto frame = frameOf(findModel(connection.get(), path));
        if (!frame.is() || !frame->getContainerWindow().is())
            return {};
        const auto r = frame->getContainerWindow()->getPosSize();
        return QRect(r.X, r.Y, r.Width, r.Height);
    } catch (const css::uno::Exception&) {
        return {};
    }
}

QString OfficeProbe::printerName(const QString& path)
{
    try {
        const Reference<css::view::XPrintable> printable{findModel(connection.get(), path), UNO_QUERY_THROW};
        for (const auto& p : printable->getPrinter()) {
            rtl::OUString name;
            if (p.Name == "Name" && (p.Value >>= name))
                return toQString(name);
        }
    } catch (const css::uno::Exception&) {
    }
    return {};
}

namespace {

Reference<css::beans::XPropertySet> viewSettings(OfficeConnection* connection, const QString& path)
{
    const auto model = findModel(connection, path);
    const Reference<css::view::XViewSettingsSupplier> supplier{model.is() ? model->getCurrentController() : nullptr,
                                                               UNO_QUERY};
    return supplier.is() ? supplier->getViewSettings() : nullptr;
}

} // namespace

int OfficeProbe::zoomType(const QString& path)
{
    try {
        sal_Int16 type = -1;
        if (const auto settings = viewSettings(connection.get(), path); settings.is())
            settings->getPropertyValue(rtl::OUString("ZoomType")) >>= type;
        return type;
    } catch (const css::uno::Exception&) {
        return -1;
    }
}

bool OfficeProbe::setZoom(const QString& path, int zoomType, int percent)
{
    try {
        const auto settings = viewSettings(connection.get(), path);
        if (!settings.is())
            return false;
        settings->setPropertyValue(rtl::OUString("ZoomType"), css::uno::Any(sal_Int16(zoomType)));
        settings->setPropertyValue(rtl::OUString("ZoomValue"), css::uno::Any(sal_Int16(percent)));
        return true;
    } catch (const css::uno::Exception&) {
        return false;
    }
}

QString templatePath(const QString& name)
{
    return QStringLiteral(QUORLET_TEST_TEMPLATES_DIR "/%1.docx").arg(name);
}

QString copyTemplate(const QString& name, const QString& dir, const QString& fileName)
{
    QDir().mkpath(dir);
    const QString target = QDir(dir).filePath(fileName);
    QFile::remove(target);
    if (!QFile::copy(templatePath(name), target))
        return {};
    // Copies keep the source's permissions; the tests want a writable file unless they say otherwise.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    return target;
}

} // namespace quorlet::test
