/*
 * Checks where FileActions sends a file: to the desktop's opener or to the file manager on D-Bus.
 * The opener is a function that records each address, so nothing is really opened, and the file
 * manager is a fake on a private bus. An ordinary document reaches the opener as itself; a
 * launchable file, or a reveal that no file manager answers, reaches it as the containing folder.
 * Files that no longer exist are left out on either way.
 */
#include "HalvernApp/Platform/FileActions.h"

#include "PreviewFixtures.h"
#include "TestEnvironment.h"

#include "PrivateBus.h"
#include "QtPrinters.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// What the desktop was asked to open.
struct RecordingOpener
{
    QList<QUrl> opened;
    FileActions::Opener opener()
    {
        // Holds a pointer to the recorder, so the tests declare the recorder before the
        // FileActions that uses it. Returning true reports that the desktop took the address.
        return [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
    }
};

QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("no-bus"));
}


class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per call, so a test can tell one call with three files from three calls with one.
    QList<QStringList> calls;

public slots:
    void ShowItems(const QStringList &uris, const QString &) { calls.append(uris); }
};

TEST(FileActions, opensADocumentWithTheDesktop)
{
    TestFolder folder;
    RecordingOpener desktop;
    FileActions actions(desktop.opener(), noBus());
    const QString path = PreviewFixtures::pdf(folder.filePath("bill.pdf"));

    actions.open(path);
    actions.open(folder.filePath("gone.pdf"));

    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
}

TEST(FileActions, showsLaunchableFilesInsteadOfRunningThem)
{
    TestFolder folder;
    RecordingOpener desktop;
    FileActions actions(desktop.opener(), noBus());
    const QString script = folder.write("tool", "#!/bin/sh\ntouch ran\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    // Two things make a file launchable here: its suffix, in whatever case ("install.SH"), or the
    // execute permission, which is all that marks "tool".
    const QString launchers[] = {folder.write("evil.desktop", "[Desktop Entry]\nExec=touch ran\n"), script,
                                 folder.write("photomixer.deb", "!<arch>\n"),
                                 folder.write("Setup.AppImage", "ELF"), folder.write("install.SH", "echo"),
                                 folder.write("app.flatpakref", "[Flatpak Ref]"),
                                 folder.write("Tool.dmg", "koly")};
    for (const QString &path : launchers) {
        EXPECT_TRUE(FileActions::isLaunchable(path)) << path.toStdString();
        desktop.opened.clear();
        actions.open(path);
        EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(folder.path())}) << path.toStdString();
    }
    EXPECT_FALSE(QFile::exists(folder.filePath("ran")));
    EXPECT_FALSE(FileActions::isLaunchable(folder.write("notes.txt", "words")));
}

TEST(FileActions, revealsAllFilesInOneCallToTheFileManager)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection managerSide = bus.connect("file-manager");
    FakeFileManager manager;
    ASSERT_TRUE(managerSide.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(managerSide.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                           QDBusConnection::ExportAllSlots));
    TestFolder folder;
    RecordingOpener desktop;
    FileActions actions(desktop.opener(), bus.connect("app"));
    // The space and the "ü" test the encoding: the second address must decode to exactly the path
    // it was made from.
    const QStringList files{folder.write("a b.pdf", "a"), folder.write("ü.pdf", "b"), folder.write("c.pdf", "c")};

    actions.reveal(files + QStringList{folder.filePath("gone.pdf")});

    ASSERT_TRUE(PreviewFixtures::waitUntil([&] { return !manager.calls.isEmpty(); }));
    ASSERT_EQ(manager.calls.size(), 1);
    // Four paths went in, and the missing one was dropped before the call.
    EXPECT_EQ(manager.calls.first().size(), 3);
    EXPECT_EQ(QUrl(manager.calls.first().at(1)).toLocalFile(), files.at(1));
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST(FileActions, opensTheFolderWhenNoFileManagerAnswers)
{
    // The bus itself works but nobody owns the file manager's name, so the call fails and the
    // folder is opened instead.
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    TestFolder folder;
    RecordingOpener desktop;
    FileActions actions(desktop.opener(), bus.connect("lonely-app"));
    QSignalSpy byFolder(&actions, &FileActions::revealedByFolder);
    const QString path = folder.write("receipt.pdf", "r");

    actions.reveal({path});

    ASSERT_TRUE(PreviewFixtures::waitUntil([&] { return byFolder.count() == 1; }));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
}

TEST(FileActions, revealsNothingWhenEveryFileIsGone)
{
    TestFolder folder;
    RecordingOpener desktop;
    FileActions actions(desktop.opener(), noBus());
    actions.reveal({folder.filePath("gone.pdf")});
    EXPECT_TRUE(desktop.opened.isEmpty());
}

}

#include "FileActionsTests.moc"
