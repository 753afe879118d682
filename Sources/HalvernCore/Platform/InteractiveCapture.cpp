/*
 * Runs one screenshot request at a time through asynchronous D-Bus steps and reports its end by
 * signal. capture() subscribes to the answer and places the call; handleResponse() receives the
 * outcome and hands a local path to finish(), which leaves the picture where it is or passes it to
 * placeInScreenshots(). A missing bus or an error reply leads to grabInstead(), which also places
 * its picture that way. A request counts as open while m_requestPath is set or m_grabbing is true.
 * Success emits captured before end(true); end(false) emits failed.
 */
#include "HalvernCore/Platform/InteractiveCapture.h"

#include "HalvernCore/Platform/FileMover.h"
#include "HalvernCore/Platform/FileOperationError.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPixmap>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcInteractiveCapture, "com.halvern.app.InteractiveCapture")

namespace {

const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
// The call goes to the Screenshot interface, but its outcome arrives as a Response signal on a
// separate request object with this interface.
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The portal's answers: 0 the picture was taken, 1 the person cancelled, 2 anything else.
constexpr uint responseSuccess = 0;
constexpr uint responseCancelled = 1;

// The same free names the organiser uses: "name-1.png" up to "name-999.png".
constexpr int mostNumberedNames = 999;

// Compares whole path components: for the folder /home/a/Pics the prefix is /home/a/Pics/, so
// /home/a/Pics2/x.png lies outside. Only the folder is cleaned here; the path must come in clean.
bool lies(const QString &path, const QString &folder)
{
    const QString cleaned = QDir::cleanPath(folder);
    // Cleaning leaves the final slash on the root folder /, and a second one would match no clean
    // path.
    return path == cleaned || path.startsWith(cleaned.endsWith(u'/') ? cleaned : cleaned + u'/');
}

// Number 0 stands for the unchanged name, so a caller can count up from it. Otherwise the number
// goes before the last suffix: shot.tar.gz with 2 becomes shot.tar-2.gz, and shot becomes shot-2.
QString numberedName(const QFileInfo &picture, int number)
{
    if (number == 0)
        return picture.fileName();
    const QString suffix = picture.suffix();
    const QString base = suffix.isEmpty() ? picture.fileName() : picture.completeBaseName();
    return suffix.isEmpty() ? QStringLiteral("%1-%2").arg(base).arg(number)
                            : QStringLiteral("%1-%2.%3").arg(base).arg(number).arg(suffix);
}

}

InteractiveCapture &InteractiveCapture::shared()
{
    static InteractiveCapture capture(QDBusConnection::sessionBus(), &AppSettings::shared);
    return capture;
}

InteractiveCapture::InteractiveCapture(const QDBusConnection &bus, std::function<AppSettings()> settings, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_settings(std::move(settings))
{
}

void InteractiveCapture::capture()
{
    if (isCapturing())
        return;
    if (!m_bus.isConnected()) {
        qCInfo(lcInteractiveCapture, "Interactive capture is not available: no session bus");
        grabInstead();
        return;
    }

    // The portal names the request after our connection and this token; listening before the
    // call means its answer cannot come before we listen.
    const QString token = QStringLiteral("tallowin%1").arg(QRandomGenerator::global()->generate());
    // A unique bus name such as :1.42 becomes the path element 1_42, since object paths allow
    // neither colons nor dots.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    listenAt(portalPath + QStringLiteral("/request/") + sender + u'/' + token);

    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, screenshotInterface, QStringLiteral("Screenshot"));
    call << QString() << QVariantMap{ { QStringLiteral("handle_token"), token },
        { QStringLiteral("interactive"), true }, { QStringLiteral("modal"), true } };
    // The reply to this call carries only the request's object path, not the picture. The watcher
    // is a child of this object, which is also the lambda's context, so no callback runs after its
    // destruction.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        // The Response signal may be handled before this reply. m_requestPath is then empty
        // already, and the isCapturing() test below keeps a finished request from being opened
        // again.
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError()) {
            qCInfo(lcInteractiveCapture, "Interactive capture is not available: no screenshot portal (%s)",
                qUtf8Printable(reply.error().message()));
            // Empties m_requestPath, so from here on m_grabbing alone marks the request as open.
            stopListening();
            grabInstead();
            return;
        }
        // An older portal may choose its own request path.
        if (isCapturing() && reply.value().path() != m_requestPath)
            listenAt(reply.value().path());
    });
}

// Lets the former path go before storing the new one: m_requestPath holds a single path, and
// stopListening() could not disconnect one that had been overwritten.
void InteractiveCapture::listenAt(const QString &requestPath)
{
    stopListening();
    m_requestPath = requestPath;
    m_bus.connect(portalService, m_requestPath, requestInterface, QStringLiteral("Response"), this,
        SLOT(handleResponse(QDBusMessage)));
}

// Does nothing without a subscription, so end() can call it again after handleResponse(). Clearing
// the path also makes isCapturing() false for a portal request.
void InteractiveCapture::stopListening()
{
    if (m_requestPath.isEmpty())
        return;
    // The arguments must match those given in listenAt(), so the path is cleared only after this
    // call.
    m_bus.disconnect(portalService, m_requestPath, requestInterface, QStringLiteral("Response"), this,
        SLOT(handleResponse(QDBusMessage)));
    m_requestPath.clear();
}

void InteractiveCapture::handleResponse(const QDBusMessage &message)
{
    // value() yields an invalid variant for a missing argument. An empty message thus reads as
    // response 0 without results, and the picture test below turns it into a failure.
    const QList<QVariant> arguments = message.arguments();
    const uint response = arguments.value(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.value(1));
    stopListening();

    if (response == responseCancelled) {
        qCDebug(lcInteractiveCapture, "Interactive capture cancelled");
        end(false);
        return;
    }
    // A missing uri, or one without the file scheme, is not a local file and ends as a failure
    // even when the response reports success.
    const QUrl picture(results.value(QStringLiteral("uri")).toString());
    if (response != responseSuccess || !picture.isLocalFile()) {
        qCInfo(lcInteractiveCapture, "The screenshot portal returned no picture (response %u)", response);
        end(false);
        return;
    }
    // Cleaned because lies() compares the path as text.
    finish(QDir::cleanPath(picture.toLocalFile()));
}

void InteractiveCapture::finish(const QString &picturePath)
{
    const QFileInfo picture(picturePath);
    if (!picture.isFile()) {
        qCWarning(lcInteractiveCapture, "The screenshot portal's picture is not there: %s", qUtf8Printable(picturePath));
        end(false);
        return;
    }
    // One copy of the settings serves the whole loop; placeInScreenshots() asks for them again.
    const AppSettings settings = m_settings();
    for (const QString &folder : settings.watchedFolders) {
        if (lies(picturePath, AppSettings::expandingTilde(folder))) {
            emit captured(picturePath);
            end(true);
            return;
        }
    }

    if (const std::optional<QString> placed = placeInScreenshots(picturePath, picture.fileName())) {
        emit captured(*placed);
        end(true);
        return;
    }
    end(false);
}

// Only the name's text is used to build targets, so it may differ from the file name in
// picturePath, as it does for a screen grab.
std::optional<QString> InteractiveCapture::placeInScreenshots(const QString &picturePath, const QString &name)
{
    const QFileInfo picture(name);
    const QString screenshots = QDir::cleanPath(AppSettings::expandingTilde(m_settings().screenshotLocation));
    // A relative location would depend on the process's working directory, so it is refused before
    // any folder is made.
    if (!QDir::isAbsolutePath(screenshots) || !QDir().mkpath(screenshots)) {
        qCWarning(lcInteractiveCapture, "No screenshots folder to move %s into", qUtf8Printable(picture.fileName()));
        return std::nullopt;
    }
    for (int number = 0; number <= mostNumberedNames; ++number) {
        const QString target = screenshots + u'/' + numberedName(picture, number);
        // exists() follows links and is false for a dangling one; the second test keeps such a
        // name from counting as free.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        try {
            FileMover::shared().move(picturePath, target);
        } catch (const FileOperationError &error) {
            // Taken since we looked: the next name. Anything else ends the attempt.
            if (QFileInfo::exists(target))
                continue;
            qCWarning(lcInteractiveCapture, "Could not move the screenshot %s into %s: %s",
                qUtf8Printable(picture.fileName()), qUtf8Printable(screenshots), qUtf8Printable(error.description()));
            return std::nullopt;
        }
        qCInfo(lcInteractiveCapture, "Moved the screenshot into %s", qUtf8Printable(screenshots));
        return target;
    }
    qCWarning(lcInteractiveCapture, "No free name for %s in %s", qUtf8Printable(picture.fileName()), qUtf8Printable(screenshots));
    return std::nullopt;
}

QImage InteractiveCapture::grabX11Screen()
{
    // A plain QCoreApplication has no screens, so the cast comes before any question to the GUI
    // classes.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        || QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return {};
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // Window 0 is the root window: everything on that screen.
    return screen->grabWindow(0).toImage();
}

void InteractiveCapture::grabInstead()
{
    // Keeps isCapturing() true during the pause, so a second capture() does not start another
    // timer.
    m_grabbing = true;
    QTimer::singleShot(grabDelayMilliseconds, this, [this] {
        m_grabbing = false;
        const QImage screen = m_grab ? m_grab() : QImage();
        if (screen.isNull()) {
            qCInfo(lcInteractiveCapture, "No screenshot: no portal answers and the screen cannot be read here");
            emit unavailable(tr("Could not take a screenshot"),
                tr("This desktop offers no screenshot service, and without an X11 display the screen cannot "
                   "be read directly. Use the desktop's own screenshot tool: Tallowin labels what it saves in "
                   "your screenshots folder."));
            end(false);
            return;
        }
        // The name GNOME's tool gives, so the picture reads as a screenshot of this moment.
        const QString name
            = QDateTime::currentDateTime().toString(QStringLiteral("'Screenshot from 'yyyy-MM-dd HH-mm-ss'.png'"));
        const QString screenshots = QDir::cleanPath(AppSettings::expandingTilde(m_settings().screenshotLocation));
        // Written whole under a hidden name first: the watcher takes no half-written picture.
        const QString written
            = screenshots + QStringLiteral("/.tallowin-grab-%1.png").arg(QRandomGenerator::global()->generate());
        // QSaveFile gives the picture its name only at commit(). The chain stops at the first
        // failure, so the folder exists before open(), and a failed save() is never committed.
        QSaveFile file(written);
        const bool saved = QDir::isAbsolutePath(screenshots) && QDir().mkpath(screenshots)
            && file.open(QIODevice::WriteOnly) && screen.save(&file, "PNG") && file.commit();
        // Two grabs within one second share a name; the later one then gets a number, as in
        // "Screenshot from 2031-04-05 09-08-07-1.png".
        const std::optional<QString> placed = saved ? placeInScreenshots(written, name) : std::nullopt;
        if (!placed) {
            // Removes the hidden file left behind when it was written but could not be moved.
            QFile::remove(written);
            qCWarning(lcInteractiveCapture, "Could not save the screen grab in %s", qUtf8Printable(screenshots));
            emit unavailable(tr("Could not save the screenshot"),
                tr("The screenshots folder %1 cannot be written to.").arg(screenshots));
            end(false);
            return;
        }
        qCInfo(lcInteractiveCapture, "Took the screenshot with the X11 screen grab");
        emit captured(*placed);
        end(true);
    });
}

// Emits nothing for a success, because the caller has already emitted captured with the path.
void InteractiveCapture::end(bool withPicture)
{
    stopListening();
    if (!withPicture)
        emit failed();
}
