#include "HalvernApp/Platform/SavePanel.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>
#include <QWidget>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Catches the portal's one Response to a request and ends the wait for it.
class PortalAnswer : public QObject
{
    Q_OBJECT

public:
    QEventLoop loop;
    std::optional<uint> response;
    QVariantMap results;

public slots:
    void answered(uint code, const QVariantMap &values)
    {
        response = code;
        results = values;
        loop.quit();
    }
};

// The window the portal's dialog belongs to, as the portal names it: "x11:" and its id in
// hexadecimal, or none.
QString parentWindow(QWidget *parent)
{
    if (!parent || QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return {};
    return QStringLiteral("x11:") + QString::number(quint64(parent->window()->winId()), 16);
}

// The portal's answer: the chosen path, none on a cancel; no answer at all where no portal
// takes the question.
std::optional<std::optional<QString>> askPortal(QWidget *parent, const QString &proposedName,
                                                QDBusConnection bus, const QString &folder)
{
    if (!bus.isConnected())
        return std::nullopt;
    // The request's path is known before the call, so its Response cannot come unheard.
    const QString token = QStringLiteral("tallowin") + QUuid::createUuid().toString(QUuid::Id128);
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString request = portalPath + QStringLiteral("/request/") + sender + u'/' + token;
    PortalAnswer answer;
    bus.connect(portalService, request, requestInterface, QStringLiteral("Response"), &answer,
                SLOT(answered(uint, QVariantMap)));

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("current_name"), proposedName);
    // A path in bytes, ending in a zero byte.
    options.insert(QStringLiteral("current_folder"), QFile::encodeName(folder) + '\0');
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, chooserInterface,
                                                       QStringLiteral("SaveFile"));
    call << parentWindow(parent) << QStringLiteral("Save") << options;
    // The window stays drawn while the portal takes the question, as under a dialog.
    const QDBusReply<QDBusObjectPath> handle = bus.call(call, QDBus::BlockWithGui, 5000);
    if (!handle.isValid()) {
        bus.disconnect(portalService, request, requestInterface, QStringLiteral("Response"), &answer,
                       SLOT(answered(uint, QVariantMap)));
        return std::nullopt;
    }
    // An older portal picks its own request path and says which.
    if (handle.value().path() != request) {
        bus.connect(portalService, handle.value().path(), requestInterface, QStringLiteral("Response"), &answer,
                    SLOT(answered(uint, QVariantMap)));
    }
    if (!answer.response)
        answer.loop.exec();
    // 0 is a choice, 1 a cancel, 2 a dialog that ended otherwise.
    const QStringList uris = answer.results.value(QStringLiteral("uris")).toStringList();
    if (answer.response != 0u || uris.isEmpty())
        return std::optional<QString>();
    const QUrl chosen(uris.constFirst());
    if (!chosen.isLocalFile())
        return std::optional<QString>();
    return std::optional<QString>(chosen.toLocalFile());
}

}

QString SavePanel::startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

std::optional<QString> SavePanel::choose(QWidget *parent, const QString &proposedName, const QString &filter)
{
    return choose(parent, proposedName, filter, QDBusConnection::sessionBus(), startFolder());
}

std::optional<QString> SavePanel::choose(QWidget *parent, const QString &proposedName, const QString &filter,
                                         const QDBusConnection &bus, const QString &folder)
{
    if (const std::optional<std::optional<QString>> answered = askPortal(parent, proposedName, bus, folder))
        return *answered;
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    // Not the folder the app was started from.
    dialog.setDirectory(folder);
    dialog.selectFile(QDir(folder).filePath(proposedName));
    // Over its window only: the rest of the app stays usable.
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

#include "SavePanel.moc"
