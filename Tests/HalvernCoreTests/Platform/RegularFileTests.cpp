/*
 * Checks which paths RegularFile opens and what reason it gives for the others, using real files,
 * pipes and links in a temporary folder. A second test changes the path in the middle of an open,
 * through a hook that is shared by all calls and must be cleared after use.
 */
#include "HalvernCore/Platform/RegularFile.h"

#include "TestEnvironment.h"

#include <QFile>

#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(RegularFile, opensOnlyARegularFileAndNeverALinkAPipeOrADevice)
{
    TestFolder folder;
    const QString plain = folder.write("invoice.txt", "Invoice number 7");
    const QString pipe = folder.filePath("fifo-invoice.txt");
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would wait
    // forever and hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = folder.filePath("linked-invoice.txt");
    ASSERT_TRUE(QFile::link(plain, link));
    const QString device = folder.filePath("zero-invoice.txt");
    ASSERT_TRUE(QFile::link("/dev/zero", device));

    const std::unique_ptr<QFile> opened = RegularFile::open(plain);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->readAll(), "Invoice number 7");

    const struct
    {
        const char *what;
        QString path;
        const char *reason;
    } refused[] = {
        { "a pipe, which would hold the open", pipe, "not a regular file" },
        { "a link to a regular file", link, "a symbolic link, which is not followed" },
        { "a link to a device", device, "a symbolic link, which is not followed" },
        { "the folder", folder.path(), "not a regular file" },
        { "a missing file", folder.filePath("missing.txt"), "No such file or directory" },
    };
    for (const auto &testCase : refused) {
        EXPECT_FALSE(RegularFile::open(testCase.path)) << testCase.what;
        EXPECT_EQ(RegularFile::failureReason(testCase.path), testCase.reason) << testCase.what;
    }
}

TEST(RegularFile, refusesWhatIsSwappedInBetweenItsFirstLookAndTheOpen)
{
    TestFolder folder;
    const QString outside = folder.write("outside/secret.txt", "not yours");
    const struct
    {
        const char *what;
        // Runs inside open(), after the path has been looked at as a regular file, and puts
        // something else under the same name.
        std::function<void(const QString &path)> swap;
    } swaps[] = {
        { "a link to a regular file", [&](const QString &path) {
             QFile::remove(path);
             QFile::link(outside, path);
         } },
        { "a pipe", [](const QString &path) {
             QFile::remove(path);
             ::mkfifo(QFile::encodeName(path).constData(), 0600);
         } },
    };
    for (const auto &testCase : swaps) {
        const QString path = folder.write("invoice.txt", "Invoice number 7");
        RegularFile::setAfterFirstLook(testCase.swap);
        const std::unique_ptr<QFile> opened = RegularFile::open(path);
        // The hook outlives the call that used it, and left in place it would swap files under
        // later opens.
        RegularFile::setAfterFirstLook({});
        EXPECT_FALSE(opened) << testCase.what;
        // Clears what the swap left, since the next round writes to this name again and could
        // follow the link into the outside file or block on a pipe.
        QFile::remove(path);
    }
}
