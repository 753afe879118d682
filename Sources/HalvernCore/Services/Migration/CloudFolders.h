#pragma once

// The folders of synced cloud drives in the person's home folder, each with a readable
// name, for the interface to offer as document folders. Only reads the file system; any
// thread. Network mounts of the desktop's virtual file system are not offered: their files
// are not local and inotify does not see their changes.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace CloudFolders {

struct Drive
{
    QString name; // as shown to the person
    QString path; // the folder's full path

    const QString &id() const { return path; }

    bool operator==(const Drive &) const = default;
};

inline size_t qHash(const Drive &drive, size_t seed = 0) noexcept
{
    return qHashMulti(seed, drive.name, drive.path);
}

// Every drive found below home, sorted by name (case-sensitive, stable). A folder that
// cannot be listed gives no drives; nothing here fails or logs.
QList<Drive> detect(const QString &home);

// The shown name of an entry of the cloud-storage folder: "GoogleDrive-someone" becomes
// "Google Drive (someone)", "Box-Work" "Box (Work)". Empty for a name made only of dashes.
QString displayName(const QString &entry);

}
