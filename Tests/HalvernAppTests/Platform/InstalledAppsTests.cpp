/*
 * Checks how InstalledApps turns folders of .desktop files into a map from a normalised key to the
 * name to show. list() reads the folders in the order given and lets a later one replace an
 * earlier, so applicationFolders() has to put the person's own folder last. The entries written
 * here each differ from a plain valid one in a single respect.
 */
#include "HalvernApp/Platform/InstalledApps.h"

#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray entry(const QByteArray &fields)
{
    return "[Desktop Entry]\nType=Application\n" + fields + "\nExec=true\n";
}

TEST(InstalledApps, normalisesNamesToLettersAndNumbers)
{
    // Letters are lowered, and spaces and punctuation fall away; an accented letter stays as it
    // is.
    EXPECT_EQ(InstalledApps::key(QStringLiteral("Photo Mixer")), QStringLiteral("photomixer"));
    EXPECT_EQ(InstalledApps::key(QStringLiteral("Tool 2Go")), QStringLiteral("tool2go"));
    EXPECT_EQ(InstalledApps::key(QStringLiteral("GNU Image Manipulation Program (GIMP)")),
              QStringLiteral("gnuimagemanipulationprogramgimp"));
    EXPECT_EQ(InstalledApps::key(QStringLiteral("Café")), QStringLiteral("café"));
}

TEST(InstalledApps, readsTheDesktopEntriesOfEachFolderTheLaterWinning)
{
    TestFolder folder;
    // "Photo mixer" here and "Photo Mixer" in the user folder share the key "photomixer"; the
    // capital M shows which entry won.
    folder.write("system/org.example.PhotoMixer.desktop", entry("Name=Photo mixer\nName[de]=Fotomischer"));
    folder.write("system/hidden.desktop", entry("Name=Secret Tool\nHidden=true"));
    folder.write("system/nameless.desktop", entry("Comment=no name"));
    folder.write("system/huge.desktop", entry("Name=Huge App\nComment=" + QByteArray(70 * 1024, 'x')));
    // The byte e9 is "é" in Latin-1 but not valid UTF-8 here, so the entry is skipped under either
    // spelling.
    folder.write("system/latin1.desktop", entry("Name=Caf\xe9"));
    folder.write("system/control.desktop", entry("Name=Bell\x07 Ringer"));
    folder.write("system/notes.txt", entry("Name=Not An Entry"));
    folder.write("system/other-group.desktop", "[Desktop Action New]\nName=Window\n");
    folder.write("system/sub/deep.desktop", entry("Name=Deep App"));
    folder.write("user/photomixer.desktop", entry("Name=Photo Mixer"));
    QFile unreadable(folder.write("system/locked.desktop", entry("Name=Locked App")));
    unreadable.setPermissions(QFileDevice::Permissions());

    const InstalledApps::Map apps = InstalledApps::list(
        {folder.filePath("system"), folder.filePath("missing"), folder.filePath("user")});

    EXPECT_EQ(apps.value("photomixer"), QStringLiteral("Photo Mixer")) << "the user's entry wins";
    EXPECT_EQ(apps.value("nameless"), QStringLiteral("nameless")) << "the file name stands in for a missing Name=";
    EXPECT_EQ(apps.value("bellringer"), QStringLiteral("Bell Ringer"));
    for (const char *absent : {"secrettool", "hugeapp", "café", "cafe", "notanentry", "window", "deepapp"})
        EXPECT_FALSE(apps.contains(QString::fromUtf8(absent))) << absent;
    // Root reads a file without read permission; anyone else skips it.
    const bool readable = QFile(unreadable.fileName()).open(QIODevice::ReadOnly);
    EXPECT_EQ(apps.contains("lockedapp"), readable);
    // Photo Mixer, nameless and Bell Ringer make three; the locked entry is the fourth where it
    // can be read.
    EXPECT_EQ(apps.size(), readable ? 4 : 3);
}

TEST(InstalledApps, looksInTheXdgAndFlatpakFoldersWithThePersonsLast)
{
    // The variable lists the most important folder first. The result is reversed, so that
    // /opt/first/share comes after /usr/share and wins in list().
    qputenv("XDG_DATA_DIRS", "/opt/first/share:/usr/share");
    const QStringList folders = InstalledApps::applicationFolders();
    qunsetenv("XDG_DATA_DIRS");

    ASSERT_GE(folders.size(), 5);
    EXPECT_EQ(folders[0], QStringLiteral("/usr/share/applications"));
    EXPECT_EQ(folders[1], QStringLiteral("/opt/first/share/applications"));
    EXPECT_TRUE(folders.contains(QStringLiteral("/var/lib/flatpak/exports/share/applications")));
    EXPECT_EQ(folders.last(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications"));
}

}
