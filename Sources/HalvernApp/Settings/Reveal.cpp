/*
 * Expands the path, checks that something exists there and only then calls the revealer; the short
 * form supplies the shared file actions as that revealer.
 */
#include "HalvernApp/Settings/Reveal.h"

#include "HalvernApp/Platform/FileActions.h"
#include "HalvernApp/Settings/SettingsPaths.h"

#include <QFileInfo>

void reveal(const QString &path)
{
    reveal(path, [](const QString &fullPath) { FileActions::shared().reveal({fullPath}); });
}

void reveal(const QString &path, const Revealer &show)
{
    if (path.isEmpty())
        return;
    const QString fullPath = SettingsPaths::expandingHome(path);
    if (QFileInfo::exists(fullPath))
        show(fullPath);
}
