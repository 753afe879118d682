#include "HalvernCore/Database/DamagedLibrary.h"

#include "HalvernCore/Database/LibraryOpenError.h"
#include "HalvernCore/Platform/SetAside.h"
#include "HalvernCore/Support/Logging.h"

#include <QFileInfo>

namespace DamagedLibrary {

QString setAside(const QString &libraryPath, const QDateTime &now)
{
    const std::optional<QString> aside = SetAside::moveAside(libraryPath, asideLabel, now);
    if (!aside)
        throw LibraryOpenError(QStringLiteral("Could not move the library file %1 aside.").arg(libraryPath));
    qCWarning(lcDatabase, "The library file %s was set aside as %s", qUtf8Printable(libraryPath), qUtf8Printable(*aside));
    // Its log goes with it under the name SQLite looks for beside the moved file, so the two
    // still belong together; a log left behind would be read into the new library.
    for (const char *suffix : { "-wal", "-shm" }) {
        const QString companion = libraryPath + QLatin1StringView(suffix);
        if (!QFileInfo::exists(companion))
            continue;
        if (!SetAside::moveNoReplace(companion, *aside + QLatin1StringView(suffix)))
            qCWarning(lcDatabase, "Could not move %s beside the library file set aside", qUtf8Printable(companion));
    }
    return *aside;
}

}
