/*
 * Finds the cloud storage folders present under a home folder and gives each a name to show.
 * detect first lists the shared cloud storage folder, naming its entries through displayName, then
 * looks for folders at fixed places in the home folder. The Dropbox and home client checks consult
 * the drives already found, so their order matters: a later folder is left out if its name is
 * already taken.
 */
#include "HalvernCore/Services/Migration/CloudFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace CloudFolders {

namespace {

// Where the providers' own clients put their folders on the Mac; harmless where absent.
const QString cloudStorage = QStringLiteral("Library/CloudStorage");
const QString iCloudDownloads = QStringLiteral("Library/Mobile Documents/com~apple~CloudDocs/Downloads");

// Folders the common Linux sync clients keep directly in the home folder, under the name
// each is shown with.
const QStringList homeClientFolders{
    QStringLiteral("Nextcloud"), QStringLiteral("ownCloud"), QStringLiteral("OneDrive"), QStringLiteral("pCloudDrive"),
    QStringLiteral("MEGA"), QStringLiteral("Seafile"), QStringLiteral("Insync"), QStringLiteral("Google Drive"),
};

QString joined(const QString &folder, const QString &relative)
{
    return QDir::cleanPath(folder + u'/' + relative);
}

// Returns a reference either into the table or to the argument itself, so the argument must
// outlive the result.
const QString &providerName(const QString &provider)
{
    static const QHash<QString, QString> names{ { QStringLiteral("GoogleDrive"), QStringLiteral("Google Drive") } };
    const auto found = names.constFind(provider);
    return found == names.cend() ? provider : *found;
}

} // namespace

// "GoogleDrive-a-b" gives "Google Drive (a-b)", and "OneDrive" or "OneDrive-" gives "OneDrive". An
// entry that is empty or all dashes gives an empty name, which detect drops.
QString displayName(const QString &entry)
{
    // The first non-empty piece is the provider; everything after the dash that ends it,
    // further dashes included, is the account.
    const qsizetype start = [&entry] {
        qsizetype index = 0;
        while (index < entry.size() && entry[index] == u'-')
            ++index;
        return index;
    }();
    if (start == entry.size())
        return {};
    const qsizetype dash = entry.indexOf(u'-', start);
    const QString provider = entry.mid(start, dash < 0 ? -1 : dash - start);
    const QString account = dash < 0 ? QString() : entry.mid(dash + 1);
    if (account.isEmpty())
        return providerName(provider);
    return providerName(provider) + QStringLiteral(" (") + account + u')';
}

QList<Drive> detect(const QString &home)
{
    QList<Drive> drives;
    const QString root = joined(home, cloudStorage);
    // A folder that does not exist lists as empty. The order does not matter here, as the drives
    // are sorted at the end.
    const QStringList entries = QDir(root).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &entry : entries) {
        if (entry.startsWith(u'.'))
            continue;
        const QString name = displayName(entry);
        if (!name.isEmpty())
            drives.append(Drive{ name, joined(root, entry) });
    }

    const auto found = [&drives](auto &&matches) { return std::any_of(drives.cbegin(), drives.cend(), matches); };
    const QString dropbox = joined(home, QStringLiteral("Dropbox"));
    // Compared by prefix, since an entry found above may carry an account, as in "Dropbox
    // (Personal)".
    if (QFileInfo(dropbox).isDir()
        && !found([](const Drive &drive) { return drive.name.startsWith(QStringLiteral("Dropbox")); }))
        drives.append(Drive{ QStringLiteral("Dropbox"), dropbox });

    const QString downloads = joined(home, iCloudDownloads);
    if (QFileInfo::exists(downloads))
        drives.append(Drive{ QStringLiteral("iCloud Drive Downloads"), downloads });

    for (const QString &client : homeClientFolders) {
        const QString folder = joined(home, client);
        // Here the whole name must match, so "OneDrive (Work)" does not hide a "OneDrive" folder
        // in the home folder.
        if (QFileInfo(folder).isDir() && !found([&client](const Drive &drive) { return drive.name == client; }))
            drives.append(Drive{ client, folder });
    }

    // Names compare by character code, so capitals come before small letters; equal names keep the
    // order in which they were found.
    std::stable_sort(drives.begin(), drives.end(), [](const Drive &a, const Drive &b) { return a.name < b.name; });
    return drives;
}

}
