/*
 * Exercises the trash on real files: moving in, looking up by original path, restoring and
 * refusing bad input. An item lives as a pair, the file under files and its description under
 * info, and the tests check that both halves come and go together. moveToTrash returns the item's
 * path, which restore takes back along with a destination, while entry finds the newest item for
 * an original path. The last test hands items to gio and back to show that the layout and the
 * encoding agree with the desktop's own.
 */
#include "HalvernCore/Platform/Trash.h"

#include "FileChecks.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

QString homeTrash()
{
    return DataFolder::applicationSupport() + "/Trash";
}

// Points the data folder somewhere else for one test.
class DataHomeOverride
{
public:
    // Keeps the old value before replacing it. The environment belongs to the whole process, so
    // everything that looks up the data folder sees the new path until the object goes.
    explicit DataHomeOverride(const QString &path)
        : m_saved(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", path.toUtf8());
    }
    ~DataHomeOverride() { qputenv("XDG_DATA_HOME", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

TEST(Trash, sendsAFileToTheHomeTrashWithTheInformationToPutItBack)
{
    TestFolder folder;
    // The space and the per cent sign in the name need encoding in the info file, which the last
    // check of this test looks for.
    const QString path = folder.write("Bills/Strom 100%.pdf", "electricity");

    const QString item = Trash::shared().moveToTrash(path);

    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(item).path(), homeTrash() + "/files");
    EXPECT_EQ(bytesOf(item), "electricity");
    const auto entry = Trash::shared().entry(path);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->itemPath, item);
    // The two halves are tied by name: the info file is called after the item as stored, not after
    // the original file.
    EXPECT_EQ(entry->infoPath, homeTrash() + "/info/" + QFileInfo(item).fileName() + ".trashinfo");
    EXPECT_EQ(entry->originalPath, path);
    // Five seconds of slack allow for a slow run and for a date stored in whole seconds.
    EXPECT_LE(qAbs(entry->deletionDate.secsTo(QDateTime::currentDateTime())), 5);
    // The slashes stay as they are while the rest is encoded, so the name ends up as
    // "Strom%20100%25.pdf".
    EXPECT_TRUE(bytesOf(entry->infoPath).contains("\nPath=" + QUrl::toPercentEncoding(path, "/") + "\n"));
}

TEST(Trash, restoreBringsTheFileBackAndRemovesItsInformation)
{
    TestFolder folder;
    const QString path = folder.write("letter.pdf", "dear person");
    const QString item = Trash::shared().moveToTrash(path);
    // Fetched before restoring, because afterwards the path has no entry to ask.
    const QString infoPath = Trash::shared().entry(path)->infoPath;

    Trash::shared().restore(item, path);

    EXPECT_EQ(bytesOf(path), "dear person");
    EXPECT_FALSE(QFileInfo::exists(item));
    EXPECT_FALSE(QFileInfo::exists(infoPath));
    EXPECT_EQ(Trash::shared().entry(path), std::nullopt);
}

TEST(Trash, restoreNeverReplacesAFileThatTookTheName)
{
    TestFolder folder;
    const QString path = folder.write("scan.pdf", "old scan");
    const QString item = Trash::shared().moveToTrash(path);
    folder.write("scan.pdf", "new scan");

    const auto failure = failureOf<FileOperationError>([&] { Trash::shared().restore(item, path); });

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), FileOperationError::Case::destinationTaken);
    // The refusal must change nothing: the new file keeps its content, and the old one stays in
    // the trash with its entry, ready to be restored elsewhere.
    EXPECT_EQ(bytesOf(path), "new scan");
    EXPECT_EQ(bytesOf(item), "old scan");
    EXPECT_EQ(Trash::shared().entry(path)->itemPath, item);
}

TEST(Trash, theEntryOfAPathIsItsNewestItem)
{
    TestFolder folder;
    const QString path = folder.write("report.pdf", "first");
    const QString firstItem = Trash::shared().moveToTrash(path);
    folder.write("report.pdf", "second");
    // The two trashings fall within one second: only their info files' own times, a moment
    // apart, tell which is newer.
    QThread::msleep(20);
    const QString secondItem = Trash::shared().moveToTrash(path);
    // This file is trashed last and has a similar name, so the lookup must go by the full original
    // path and not take the newest item in the trash.
    folder.write("report copy.pdf", "another file");
    Trash::shared().moveToTrash(folder.filePath("report copy.pdf"));

    EXPECT_NE(firstItem, secondItem);
    EXPECT_EQ(Trash::shared().entry(path)->itemPath, secondItem);

    // Restoring under another name still removes the item and its entry, which makes the first one
    // the newest for the path again.
    Trash::shared().restore(secondItem, folder.filePath("report (second).pdf"));

    EXPECT_EQ(Trash::shared().entry(path)->itemPath, firstItem);
    EXPECT_EQ(Trash::shared().entry(folder.filePath("never trashed.pdf")), std::nullopt);
}

TEST(Trash, badInputIsAClearErrorAndMovesNothing)
{
    TestFolder folder;
    const QString kept = folder.write("kept.pdf", "kept");

    const auto missing
        = failureOf<FileOperationError>([&] { Trash::shared().moveToTrash(folder.filePath("gone.pdf")); });
    // The file exists but lies in no trash, so there is no information to restore it by. The error
    // carries EINVAL.
    const auto notInATrash = failureOf<FileOperationError>(
        [&] { Trash::shared().restore(kept, folder.filePath("elsewhere.pdf")); });

    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), FileOperationError::Case::sourceMissing);
    ASSERT_TRUE(notInATrash);
    EXPECT_EQ(notInATrash->errorNumber(), EINVAL);
    EXPECT_EQ(bytesOf(kept), "kept");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("elsewhere.pdf")));
}

TEST(Trash, makesAMissingDataFolderRatherThanTrashingIntoTheCurrentFolder)
{
    TestFolder folder;
    // Neither "fresh" nor "data" exists yet, so both levels have to be made.
    const QString dataHome = folder.filePath("fresh/data");
    const QString workingFolder = QDir::currentPath();
    // With the current folder set to the test's own, a trash path that came out relative would
    // create "files" right where the last check looks for it.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString path = folder.write("Documents/tax.pdf", "tax");

    QString item;
    {
        DataHomeOverride dataHomeOverride(dataHome);
        item = Trash::shared().moveToTrash(path);
    }
    // Put back before the checks, since the current folder is shared by the whole process and
    // later tests rely on it.
    QDir::setCurrent(workingFolder);

    EXPECT_EQ(item, dataHome + "/Trash/files/tax.pdf");
    EXPECT_EQ(bytesOf(item), "tax");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("files")));
}

namespace {

// Runs gio in a D-Bus session of its own, as under a desktop session, with this test
// process's HOME and XDG folders. Returns what it printed.
QString gio(const QStringList &arguments)
{
    QProcess process;
    // The "--" ends the options of dbus-run-session, so that options such as --list reach gio.
    process.start(QStringLiteral("dbus-run-session"), QStringList{ "--", "gio" } + arguments);
    // These are EXPECT checks because googletest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(process.waitForFinished(30000)) << arguments.join(' ').toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// gio writes the bytes of a path outside ASCII as "\xHH".
QString unescaped(const QString &printed)
{
    // Collects bytes and decodes them at the end, because one character may span several escapes:
    // "M\xC3\xA4rz" gives the bytes C3 and A4, which only together make the "ä" of "März".
    QByteArray bytes;
    const QByteArray text = printed.toUtf8();
    for (qsizetype index = 0; index < text.size(); ++index) {
        // The bound makes sure both hex digits are there. A cut-off escape at the end is copied as
        // plain text.
        if (text[index] == '\\' && index + 3 < text.size() && text[index + 1] == 'x') {
            bytes.append(char(text.mid(index + 2, 2).toInt(nullptr, 16)));
            // With the loop's own step this passes the four characters of the escape.
            index += 3;
        } else {
            bytes.append(text[index]);
        }
    }
    return QString::fromUtf8(bytes);
}

// The original paths below `folder` that `gio trash --list` gives, by the item's trash URI.
QMap<QString, QString> desktopTrashList(const TestFolder &folder)
{
    QMap<QString, QString> items;
    for (const QString &line : gio({ "trash", "--list" }).split('\n', Qt::SkipEmptyParts)) {
        // Without a tab this is -1 and the whole line is taken for the path. The test for tab > 0
        // below then drops it.
        const qsizetype tab = line.indexOf('\t');
        const QString originalPath = unescaped(line.mid(tab + 1));
        // The trash may hold items from other tests, so only paths inside this test's folder
        // count.
        if (tab > 0 && originalPath.startsWith(folder.path() + "/"))
            items.insert(line.left(tab), originalPath);
    }
    return items;
}

} // namespace

TEST(Trash, theDesktopsOwnToolsListAndPutBackWhatWeTrash)
{
    if (QStandardPaths::findExecutable("gio").isEmpty()
        || QStandardPaths::findExecutable("dbus-run-session").isEmpty())
        GTEST_SKIP() << "gio or dbus-run-session is not installed";
    TestFolder folder;
    // If the per cent sign were written unencoded, "%41" would decode to "A". The "#" would start
    // a fragment in a URI.
    const QString path = folder.write("Rechnung 100%41 #2.pdf", "invoice");
    const QString other = folder.write("März – Beleg.pdf", "receipt");

    const QString item = Trash::shared().moveToTrash(path);
    Trash::shared().moveToTrash(other);
    // Keyed by trash URI because that is what gio's --restore takes; listed.key(path) searches the
    // map backwards for it.
    const QMap<QString, QString> listed = desktopTrashList(folder);

    EXPECT_EQ(QSet(listed.cbegin(), listed.cend()), (QSet<QString>{ path, other }));
    // gio 2.74 puts a name outside ASCII back under its escaped form, so only this one goes back.
    gio({ "trash", "--restore", listed.key(path) });
    EXPECT_EQ(bytesOf(path), "invoice");
    EXPECT_FALSE(QFileInfo::exists(item));
    // gio removed the info file along with the item, so our own lookup must find nothing either.
    EXPECT_EQ(Trash::shared().entry(path), std::nullopt);

    // Now the other way round: we restore, and gio's list must no longer show the file. The
    // receipt was never put back, so it alone remains.
    const QString again = Trash::shared().moveToTrash(path);
    ASSERT_TRUE(desktopTrashList(folder).values().contains(path));
    Trash::shared().restore(again, path);

    EXPECT_EQ(bytesOf(path), "invoice");
    EXPECT_EQ(desktopTrashList(folder).values(), QStringList{ other });
    EXPECT_FALSE(QFileInfo::exists(homeTrash() + "/info/" + QFileInfo(again).fileName() + ".trashinfo"));
}
