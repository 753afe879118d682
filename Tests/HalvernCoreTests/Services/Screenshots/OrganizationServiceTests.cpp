#include "HalvernCore/Services/Screenshots/OrganizationService.h"

#include "FakeFileSystemCalls.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/FileTags.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;

// Makes the shared file operations go through the test's calls while it lives.
class SharedCallsOverride
{
public:
    explicit SharedCallsOverride(FileSystemCalls &calls) { FileSystemCalls::setShared(&calls); }
    ~SharedCallsOverride() { FileSystemCalls::setShared(nullptr); }
};

class WriteFinderTagsSetting
{
public:
    explicit WriteFinderTagsSetting(bool on)
        : m_saved(SettingsStorage::current())
    {
        AppSettings settings = m_saved;
        settings.writeFinderTags = on;
        SettingsStorage::save(settings);
    }
    ~WriteFinderTagsSetting() { SettingsStorage::save(m_saved); }

private:
    AppSettings m_saved;
};

} // namespace

TEST(OrganizationService, applyFinderTagSwapsTheProductsLabelTagsForTheLabelsOwn)
{
    const struct
    {
        const char *name;
        QStringList tags;
        Category category;
        QStringList expected;
    } cases[] = {
        { "a new label replaces the old", { "Red", "Tallowin: Code" }, Category::ui,
            { "Red", "Tallowin: Interface" } },
        { "unknown only takes tags off", { "Red", "Tallowin: Code" }, Category::unknown, { "Red" } },
        { "earlier prefixes come off too", { "Halvern: Code", "Blue", "Dunmarrow: IDs" }, Category::finance,
            { "Blue", "Tallowin: Finance" } },
        { "an untagged file gets the label", {}, Category::installer, { "Tallowin: Installers" } },
        { "the unsure tag never stays", { "Tallowin: Not sure", "Halvern: Not sure" }, Category::unknown,
            {} },
        { "a tag that only looks like ours is the person's", { "Tallowin: Receipts 2024" }, Category::code,
            { "Tallowin: Receipts 2024", "Tallowin: Code" } },
        { "the label moves to the end", { "Tallowin: Travel", "Green" }, Category::travel,
            { "Green", "Tallowin: Travel" } },
    };
    TestFolder folder;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString path = folder.write(QString("%1.png").arg(testCase.name), "png");
        FileTags::shared().write(path, testCase.tags);

        OrganizationService::applyFinderTag(path, testCase.category);

        EXPECT_EQ(FileTags::shared().read(path), testCase.expected);
    }
}

TEST(OrganizationService, applyFinderTagWritesOnlyWhenTheTagsChange)
{
    TestFolder folder;
    const QString path = folder.write("shot.png", "png");
    FileTags::shared().write(path, { "Red", "Tallowin: Interface" });
    FakeFileSystemCalls calls;
    SharedCallsOverride sharedCalls(calls);

    OrganizationService::applyFinderTag(path, Category::ui);
    EXPECT_EQ(calls.count(FileSystemCalls::Call::setAttribute), 0);

    OrganizationService::applyFinderTag(path, Category::code);
    EXPECT_EQ(calls.count(FileSystemCalls::Call::setAttribute), 1);
    EXPECT_EQ(FileTags::shared().read(path), (QStringList{ "Red", "Tallowin: Code" }));
}

TEST(OrganizationService, applyFinderTagLeavesTagsAloneWhenTheSettingIsOff)
{
    TestFolder folder;
    const QString path = folder.write("shot.png", "png");
    FileTags::shared().write(path, { "Red", "Tallowin: Code" });
    WriteFinderTagsSetting off(false);

    OrganizationService::applyFinderTag(path, Category::ui);

    EXPECT_EQ(FileTags::shared().read(path), (QStringList{ "Red", "Tallowin: Code" }));
}

TEST(OrganizationService, applyFinderTagIsSilentWhereTagsCannotBeKept)
{
    TestFolder folder;
    const QString path = folder.write("on a stick.png", "png");
    FakeFileSystemCalls calls;
    calls.refuseUserAttributes();
    SharedCallsOverride sharedCalls(calls);

    EXPECT_NO_THROW(OrganizationService::applyFinderTag(path, Category::code));
    EXPECT_NO_THROW(OrganizationService::applyFinderTag(folder.filePath("gone.png"), Category::code));

    EXPECT_TRUE(FileTags::shared().read(path).isEmpty());
}

TEST(OrganizationService, errorsCarryTheirFixedDescriptions)
{
    using Error = OrganizationService::OrganizationError;
    const struct
    {
        Error::Case errorCase;
        const char *description;
    } cases[] = {
        { Error::Case::serviceUnavailable, "Organization service unavailable" },
        { Error::Case::fileNotFound, "Source file not found" },
        { Error::Case::permissionDenied, "Permission denied accessing file" },
        { Error::Case::diskFull, "Insufficient disk space" },
        { Error::Case::tooManyDuplicates, "Too many duplicate files" },
        { Error::Case::invalidPath, "Invalid target path" },
    };
    for (const auto &testCase : cases) {
        const Error error(testCase.errorCase);
        EXPECT_EQ(error.errorCase(), testCase.errorCase);
        EXPECT_EQ(error.description(), testCase.description);
    }
    EXPECT_EQ(&OrganizationService::shared(), &OrganizationService::shared());
}
