/*
 * Checks how tag lists are stored in one extended attribute of a file and read back. Most tests go
 * through the shared FileTags object on a real temporary file, and compare or prepare the raw
 * attribute with direct system calls, so both directions are checked against the stored form
 * itself. One test puts a fake set of system calls underneath to refuse user attributes. A refusal
 * gives no tags or false, while a missing file throws.
 */
#include "HalvernCore/Platform/FileTags.h"

#include "FakeFileSystemCalls.h"
#include "FileChecks.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/xattr.h>

namespace {

// Reads the attribute past FileTags. A failed call gives an empty array, just as an empty value
// does, and a value over 256 bytes would fail with ERANGE.
QByteArray storedAttribute(const QString &path)
{
    char value[256];
    const ssize_t size
        = ::getxattr(QFile::encodeName(path).constData(), FileTags::attributeName, value, sizeof value);
    return size < 0 ? QByteArray() : QByteArray(value, size);
}

} // namespace

TEST(FileTags, roundTripsInTheDesktopsCommaSeparatedForm)
{
    TestFolder folder;
    const QString path = folder.write("Übersicht.pdf", "tagged");
    const QStringList tags{ "Red", "Tallowin: Finance", "Steuer 2025 – Belege" };

    EXPECT_TRUE(FileTags::shared().write(path, tags));

    EXPECT_EQ(FileTags::shared().read(path), tags);
    EXPECT_EQ(storedAttribute(path), QString("Red,Tallowin: Finance,Steuer 2025 – Belege").toUtf8());
}

TEST(FileTags, readsTagsOtherProgramsWroteAndSkipsEmptyEntries)
{
    TestFolder folder;
    const QString path = folder.write("photo.jpg", "jpeg");
    const QByteArray value = "holiday,,Blue,";
    ASSERT_EQ(::setxattr(QFile::encodeName(path).constData(), FileTags::attributeName, value.constData(),
                  size_t(value.size()), 0),
        0);

    EXPECT_EQ(FileTags::shared().read(path), (QStringList{ "holiday", "Blue" }));
}

TEST(FileTags, leavesOutTagsTheFormCannotHold)
{
    TestFolder folder;
    const QString path = folder.write("notes.txt", "notes");

    // A comma inside a tag would split it on reading: "Smith, John" would come back as two tags.
    FileTags::shared().write(path, { "Smith, John", "", "Work" });

    EXPECT_EQ(FileTags::shared().read(path), QStringList{ "Work" });
}

TEST(FileTags, anEmptyListRemovesTheAttribute)
{
    TestFolder folder;
    const QString path = folder.write("notes.txt", "notes");
    FileTags::shared().write(path, { "Work" });

    EXPECT_TRUE(FileTags::shared().write(path, {}));
    // The second call finds nothing left to remove and must still report success.
    EXPECT_TRUE(FileTags::shared().write(path, {}));

    // A zero size asks only for the length; ENODATA then tells an absent attribute from an empty
    // one.
    EXPECT_EQ(::getxattr(QFile::encodeName(path).constData(), FileTags::attributeName, nullptr, 0), -1);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_TRUE(FileTags::shared().read(path).isEmpty());
}

TEST(FileTags, aFileSystemWithoutUserAttributesHoldsNoTagsAndRefusesQuietly)
{
    TestFolder folder;
    const QString path = folder.write("stick.pdf", "on a vfat stick");
    FakeFileSystemCalls calls;
    calls.refuseUserAttributes();
    const FileTags tags(&calls);

    EXPECT_TRUE(tags.read(path).isEmpty());
    EXPECT_FALSE(tags.write(path, { "Red" }));
    EXPECT_FALSE(tags.write(path, {}));
    // Looks at the real file, beneath the fake calls.
    EXPECT_TRUE(storedAttribute(path).isEmpty());
}

TEST(FileTags, aMissingFileIsAClearError)
{
    TestFolder folder;
    const QString path = folder.filePath("gone.pdf");

    const auto reading = failureOf<FileOperationError>([&] { FileTags::shared().read(path); });
    const auto writing = failureOf<FileOperationError>([&] { FileTags::shared().write(path, { "Red" }); });

    for (const auto &failure : { reading, writing }) {
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->errorCase(), FileOperationError::Case::sourceMissing);
        EXPECT_EQ(failure->errorNumber(), ENOENT);
        EXPECT_EQ(failure->path(), path);
    }
}
