/*
 * Builds folders on disk holding ordinary files beside entries that must not count, then compares
 * `WelcomeCount::files` with the number expected. Paths that cannot be listed must give 0 rather
 * than an error.
 */
#include "HalvernApp/Welcome/WelcomeCount.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(WelcomeCount, countsOnlyFinishedRegularFilesLyingDirectlyInTheFolder)
{
    const TestFolder folder;
    folder.write(QStringLiteral("Bill.pdf"), "pdf");
    folder.write(QStringLiteral("notes.txt"), "text");
    folder.write(QStringLiteral(".hidden.pdf"), "hidden");
    folder.write(QStringLiteral("x.crdownload"), "partial");
    folder.write(QStringLiteral("~$x.docx"), "office lock");
    folder.write(QStringLiteral("a.part"), "partial");
    folder.write(QStringLiteral("Taxes/inside.pdf"), "below");
    // Following links would count Bill.pdf twice.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("Bill.pdf")), folder.filePath(QStringLiteral("link.pdf"))));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("Taxes")), folder.filePath(QStringLiteral("folder link"))));
    // A pipe with a .pdf name shows that the kind of entry matters, not just its ending.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("pipe.pdf"))).constData(), 0600), 0);

    // Bill.pdf and notes.txt make the 2. The file in Taxes counts only when Taxes itself is asked
    // for, which gives 1 below.
    EXPECT_EQ(WelcomeCount::files(folder.path()), 2);
    EXPECT_EQ(WelcomeCount::files(folder.filePath(QStringLiteral("Taxes"))), 1);
}

TEST(WelcomeCount, countsNothingWherePathIsNoListableFolder)
{
    const TestFolder folder;
    const QString plainFile = folder.write(QStringLiteral("plain.pdf"), "pdf");
    QDir().mkpath(folder.filePath(QStringLiteral("empty")));

    EXPECT_EQ(WelcomeCount::files(plainFile), 0);
    EXPECT_EQ(WelcomeCount::files(folder.filePath(QStringLiteral("missing"))), 0);
    EXPECT_EQ(WelcomeCount::files(QString()), 0);
    EXPECT_EQ(WelcomeCount::files(folder.filePath(QStringLiteral("empty"))), 0);
}
