#include "HalvernCore/Platform/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DataFolder {

QString applicationSupport()
{
    // Read the variable itself: QStandardPaths appends the application's name to some
    // locations, and brenwick, which has no Qt, must arrive at the very same folder.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.isEmpty() && QDir::isAbsolutePath(dataHome))
        return QDir::cleanPath(dataHome);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
}

QString library()
{
    return applicationSupport() + QStringLiteral("/Tallowin");
}

bool makePath(const QString &folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList missing;
    for (QString step = path; !QFileInfo::exists(step); step = QFileInfo(step).path()) {
        if (step == QFileInfo(step).path())
            return false;
        missing.prepend(step);
    }
    for (const QString &step : missing) {
        // mkdir follows the umask, which may take away the owner's own rights too.
        if (!QDir().mkdir(step) && !QFileInfo(step).isDir())
            return false;
        QFile::setPermissions(step, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QFileInfo(path).isDir();
}

} // namespace DataFolder
