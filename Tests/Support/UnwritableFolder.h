#pragma once

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

// A folder in which no file can be made. Root writes through permission bits, so it gets a
// folder of /proc, where no one can add a file.
inline QString unwritableFolder(const TestFolder &folder)
{
    if (geteuid() == 0)
        return QStringLiteral("/proc/self");
    const QString locked = folder.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return locked;
}
