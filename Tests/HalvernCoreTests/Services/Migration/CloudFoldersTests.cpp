/*
 * Checks how cloud drive folders are detected below a home folder and how an entry's name is
 * turned into a display name. The detection tests build a throwaway home on disk, pass its path to
 * detect and compare the drives that come back. Helpers that create a folder or file also return
 * its full path, so the same value serves as the expected path. Comparing whole lists pins the
 * sort order as well as the content.
 */
#include "HalvernCore/Services/Migration/CloudFolders.h"

#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

namespace CloudFolders {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Drive. It makes a failed comparison show names and paths.
inline void PrintTo(const Drive &drive, std::ostream *stream)
{
    *stream << drive.name.toStdString() << " at " << drive.path.toStdString();
}

}

namespace {

using CloudFolders::Drive;

// A made-up home folder with the given folders and files below it.
struct MadeUpHome
{
    TestFolder folder;

    QString path() const { return folder.path(); }
    // Creates missing parents too, so a test can name a deep folder in one call.
    QString folderAt(const QString &relative) const
    {
        const QString full = folder.filePath(relative);
        QDir().mkpath(full);
        return full;
    }
    QString fileAt(const QString &relative) const { return folder.write(relative, "x"); }
    QString storage(const QString &entry) const { return folderAt("Library/CloudStorage/" + entry); }
};

QStringList names(const QList<Drive> &drives)
{
    QStringList result;
    for (const Drive &drive : drives)
        result.append(drive.name);
    return result;
}

} // namespace

TEST(CloudFolders, namesEntriesByProviderAndAccount)
{
    // The first hyphen after the provider ends its name and the rest is the account: "A--B" gives
    // "A" and "-B". Leading hyphens are dropped first, so "--A-B" reads like "A-B". An empty
    // account adds no brackets. The provider is matched by case: "GoogleDrive" gains a space,
    // "googledrive" stays as it is.
    const struct {
        const char *entry;
        const char *expected;
    } cases[] = {
        { "GoogleDrive-someone@example.com", "Google Drive (someone@example.com)" },
        { "OneDrive-Personal", "OneDrive (Personal)" },
        { "Dropbox", "Dropbox" },
        { "Box-Work", "Box (Work)" },
        { "Nextcloud-home", "Nextcloud (home)" },
        { "A--B", "A (-B)" },
        { "--A-B", "A (B)" },
        { "A-", "A" },
        { "googledrive-x", "googledrive (x)" },
        { "---", "" },
    };
    for (const auto &test : cases)
        EXPECT_EQ(CloudFolders::displayName(test.entry), test.expected) << test.entry;
}

TEST(CloudFolders, aHomeWithoutDrivesGivesNone)
{
    MadeUpHome home;
    home.folderAt("Documents");

    EXPECT_TRUE(CloudFolders::detect(home.path()).isEmpty());
    // A home that does not exist gives an empty list, just like one without drives.
    EXPECT_TRUE(CloudFolders::detect(home.folder.filePath("no such home")).isEmpty());
}

TEST(CloudFolders, listsEveryVisibleEntryOfTheCloudStorageFolderSortedByName)
{
    MadeUpHome home;
    const QString google = home.storage("GoogleDrive-someone");
    const QString work = home.storage("OneDrive-Work");
    const QString personal = home.storage("OneDrive-Personal");
    home.storage(".hidden");
    // This entry has an empty display name, so it is left out like the hidden one above.
    home.storage("---");
    const QString plainFile = home.fileAt("Library/CloudStorage/box-notes");

    const QList<Drive> drives = CloudFolders::detect(home.path());

    // Sorting is by case, so "box (notes)" follows "OneDrive (Work)". It is a plain file and still
    // counts as an entry here.
    const QList<Drive> expected{ { "Google Drive (someone)", google }, { "OneDrive (Personal)", personal },
        { "OneDrive (Work)", work }, { "box (notes)", plainFile } };
    EXPECT_EQ(drives, expected);
}

TEST(CloudFolders, findsTheHomeDropboxOnlyWhenNoDropboxDriveIsThere)
{
    // Three homes keep the cases apart: a storage entry hides the home's own Dropbox folder, that
    // folder counts when it stands alone, and a plain file of that name does not count.
    MadeUpHome withDrive;
    withDrive.storage("Dropbox-Personal");
    withDrive.folderAt("Dropbox");
    MadeUpHome withFolder;
    const QString dropbox = withFolder.folderAt("Dropbox");
    MadeUpHome withFile;
    withFile.fileAt("Dropbox");

    EXPECT_EQ(names(CloudFolders::detect(withDrive.path())), QStringList{ "Dropbox (Personal)" });
    EXPECT_EQ(CloudFolders::detect(withFolder.path()), (QList<Drive>{ { "Dropbox", dropbox } }));
    EXPECT_TRUE(CloudFolders::detect(withFile.path()).isEmpty());
}

TEST(CloudFolders, listsTheICloudDownloadsPathEvenAsAFileAfterOneDrive)
{
    MadeUpHome home;
    const QString downloads = home.fileAt("Library/Mobile Documents/com~apple~CloudDocs/Downloads");
    home.storage("OneDrive-Personal");

    const QList<Drive> drives = CloudFolders::detect(home.path());

    // This order also agrees with sorting by case, where "O" comes before "i".
    EXPECT_EQ(names(drives), (QStringList{ "OneDrive (Personal)", "iCloud Drive Downloads" }));
    EXPECT_EQ(drives.back().path, downloads);
}

TEST(CloudFolders, findsTheLinuxSyncClientsFoldersInTheHome)
{
    MadeUpHome home;
    const QString nextcloud = home.folderAt("Nextcloud");
    const QString googleDrive = home.folderAt("Google Drive");
    const QString oneDrive = home.folderAt("OneDrive");
    // Shares its display name with the OneDrive folder made in the home above. The storage entry
    // wins and the name is listed once.
    home.storage("OneDrive");
    // A plain file is no sync folder, and the lower-case "nextcloud" below adds no second drive,
    // so neither shows up in the expected list.
    home.fileAt("MEGA");
    home.folderAt("nextcloud");

    const QList<Drive> drives = CloudFolders::detect(home.path());

    const QList<Drive> expected{ { "Google Drive", googleDrive }, { "Nextcloud", nextcloud },
        { "OneDrive", home.folder.filePath("Library/CloudStorage/OneDrive") } };
    EXPECT_EQ(drives, expected);
    EXPECT_FALSE(drives.contains(Drive{ "OneDrive", oneDrive }));
}
