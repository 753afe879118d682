#include "HalvernCore/Platform/InteractiveCapture.h"

#include "HalvernCore/Documents/FileKind.h"

#include "CapturedLog.h"
#include "FileChecks.h"
#include "PrivateSessionBus.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Set in the child process that runs inside its own session bus.
constexpr const char *privateBusVariable = "TALLOWIN_PRIVATE_PORTAL_BUS";

// Stands in for the desktop's screenshot portal: it answers each request with the picture
// it was given (or a cancellation) on the request path the caller asked for.
class FakeScreenshotPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    explicit FakeScreenshotPortal(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    QString picture;       // the file the next request "takes"; empty: the person cancels
    QVariantMap lastOptions;

public slots:
    QDBusObjectPath Screenshot(const QString &, const QVariantMap &options)
    {
        lastOptions = options;
        QString sender = message().service().mid(1);
        sender.replace(u'.', u'_');
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value("handle_token").toString());
        QDBusMessage response = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
        if (picture.isEmpty())
            response << uint(1) << QVariantMap();
        else
            response << uint(0) << QVariantMap{ { "uri", QUrl::fromLocalFile(picture).toString() } };
        // Answered after the reply, as the real portal does once the person chose.
        QMetaObject::invokeMethod(this, [this, response] { m_bus.send(response); }, Qt::QueuedConnection);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

struct CaptureWorld
{
    TestFolder folder;
    AppSettings settings;

    CaptureWorld()
    {
        settings.watchedFolders = { folder.filePath("Watched"), folder.filePath("Desktop") + "/" };
        settings.screenshotLocation = folder.filePath("Inbox");
    }
};

// Asks for one screenshot and waits for its end; the path where the picture ended up, or none.
std::optional<QString> captureOnce(InteractiveCapture &capture)
{
    QSignalSpy captured(&capture, &InteractiveCapture::captured);
    QSignalSpy failed(&capture, &InteractiveCapture::failed);
    capture.capture();
    const bool ended = QTest::qWaitFor([&] { return !captured.isEmpty() || !failed.isEmpty(); }, 10000);
    if (!ended || captured.isEmpty())
        return std::nullopt;
    return captured.at(0).at(0).toString();
}

void captureInsideThePrivateSession()
{
    QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
    FakeScreenshotPortal portal(portalBus);
    ASSERT_TRUE(portalBus.registerObject(InteractiveCapture::portalPath, &portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus.registerService(InteractiveCapture::portalService));

    CaptureWorld world;
    InteractiveCapture capture(QDBusConnection::sessionBus(), [&world] { return world.settings; });

    // Outside every watched folder: moved into the screenshots folder.
    portal.picture = world.folder.write("Pictures/Screenshot from today.png", "first picture");
    EXPECT_EQ(captureOnce(capture), world.folder.filePath("Inbox/Screenshot from today.png"));
    EXPECT_EQ(portal.lastOptions.value("interactive").toBool(), true);
    EXPECT_FALSE(QFile::exists(portal.picture));
    EXPECT_EQ(bytesOf(world.folder.filePath("Inbox/Screenshot from today.png")), "first picture");

    // Never over a file already there.
    portal.picture = world.folder.write("Pictures/Screenshot from today.png", "second picture");
    EXPECT_EQ(captureOnce(capture), world.folder.filePath("Inbox/Screenshot from today-1.png"));
    EXPECT_EQ(bytesOf(world.folder.filePath("Inbox/Screenshot from today.png")), "first picture");
    EXPECT_EQ(bytesOf(world.folder.filePath("Inbox/Screenshot from today-1.png")), "second picture");

    // Inside a watched folder, at any depth: left where the watcher finds it.
    for (const QString &relative : { QStringLiteral("Watched/deep/shot.png"), QStringLiteral("Desktop/shot.png") }) {
        portal.picture = world.folder.write(relative, "watched");
        EXPECT_EQ(captureOnce(capture), portal.picture);
        EXPECT_TRUE(QFile::exists(portal.picture));
    }
    // A folder whose name only begins like a watched one is not inside it.
    portal.picture = world.folder.write("Watched-not/shot.png", "lookalike");
    EXPECT_EQ(captureOnce(capture), world.folder.filePath("Inbox/shot.png"));

    // The person cancels: nothing moves, and the next request works.
    portal.picture.clear();
    EXPECT_EQ(captureOnce(capture), std::nullopt);
    portal.picture = world.folder.write("Pictures/after.png", "after");
    EXPECT_EQ(captureOnce(capture), world.folder.filePath("Inbox/after.png"));

    // A bus where no portal answers: the screen grab takes it instead.
    portalBus.unregisterService(InteractiveCapture::portalService);
    QImage screen(20, 10, QImage::Format_RGB32);
    screen.fill(Qt::red);
    capture.setScreenGrab([&screen] { return screen; });
    const std::optional<QString> grabbed = captureOnce(capture);
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(QFileInfo(*grabbed).path(), world.folder.filePath("Inbox"));
    EXPECT_EQ(QImage(*grabbed).size(), screen.size());
}

} // namespace

TEST(InteractiveCapture, movesThePortalsPictureIntoTheScreenshotsFolderUnlessAWatchedFolderHasIt)
{
    if (qEnvironmentVariableIsSet(privateBusVariable)) {
        captureInsideThePrivateSession();
        return;
    }
    rerunUnderPrivateSessionBus(privateBusVariable, QStringLiteral("InteractiveCapture.movesThePortalsPictureIntoTheScreenshotsFolderUnlessAWatchedFolderHasIt"));
}

// Where no portal answers the screen is grabbed instead, and saved where the watcher reads
// screenshots; where it cannot be grabbed either, the person is told why.
TEST(InteractiveCapture, withoutAPortalTakesTheScreenWithTheGrabElseSaysWhyNot)
{
    if (qEnvironmentVariableIsSet(privateBusVariable))
        GTEST_SKIP() << "runs outside the private session only";
    struct Case
    {
        const char *what;
        bool screenReadable;
    };
    for (const Case &testCase : {Case{"an X11 screen", true}, Case{"no screen to read", false}}) {
        CaptureWorld world;
        const QString picture = world.folder.write("Pictures/shot.png", "picture");
        InteractiveCapture capture(QDBusConnection::connectToBus("unix:path=" + world.folder.filePath("no-bus"), "no-bus"),
            [&world] { return world.settings; });
        QImage screen(64, 40, QImage::Format_RGB32);
        screen.fill(Qt::darkCyan);
        int grabs = 0;
        capture.setScreenGrab([&] {
            ++grabs;
            return testCase.screenReadable ? screen : QImage();
        });
        QSignalSpy unavailable(&capture, &InteractiveCapture::unavailable);
        CapturedLog log;

        const std::optional<QString> taken = captureOnce(capture);

        EXPECT_EQ(grabs, 1) << testCase.what;
        EXPECT_EQ(log.matching("Interactive capture is not available").size(), 1) << testCase.what;
        EXPECT_TRUE(QFile::exists(picture)) << testCase.what << ": another picture is never taken for it";
        EXPECT_FALSE(capture.isCapturing()) << testCase.what;
        if (testCase.screenReadable) {
            ASSERT_TRUE(taken) << testCase.what;
            EXPECT_EQ(QFileInfo(*taken).path(), world.folder.filePath("Inbox"));
            EXPECT_TRUE(QFileInfo(*taken).fileName().startsWith("Screenshot from ")) << taken->toStdString();
            EXPECT_TRUE(FileKinds::looksLikeScreenshot(*taken)) << taken->toStdString();
            const QImage saved(*taken);
            EXPECT_EQ(saved.size(), screen.size());
            EXPECT_EQ(saved.pixelColor(3, 3), QColor(Qt::darkCyan));
            EXPECT_EQ(QDir(world.folder.filePath("Inbox")).entryList(QDir::Files | QDir::Hidden).size(), 1)
                << "nothing half-written is left beside it";
            EXPECT_TRUE(unavailable.isEmpty());
        } else {
            EXPECT_FALSE(taken) << testCase.what;
            ASSERT_EQ(unavailable.size(), 1);
            EXPECT_EQ(unavailable.at(0).at(0).toString(), "Could not take a screenshot");
            EXPECT_TRUE(unavailable.at(0).at(1).toString().contains("no screenshot service")) << testCase.what;
            EXPECT_TRUE(QDir(world.folder.filePath("Inbox")).entryList(QDir::Files | QDir::Hidden).isEmpty());
        }
    }
}

#include "InteractiveCaptureTests.moc"
