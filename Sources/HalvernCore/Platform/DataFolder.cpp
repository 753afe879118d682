#include "DataFolder.h"

#include <QDir>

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

}
