#include "Documents/FileKind.h"

#include <gtest/gtest.h>

TEST(FileKind, extensionTableDecidesWhateverTheCase)
{
    const struct {
        const char *path;
        FileKind kind;
    } cases[] = {
        {"/home/ada/Downloads/Report.PDF", FileKind::pdf},
        {"scan.JPEG", FileKind::image},
        {"photo.heic", FileKind::image},
        {"letter.docx", FileKind::text},
        {"mail.eml", FileKind::text},
        {"budget.numbers", FileKind::spreadsheet},
        {"data.tsv", FileKind::spreadsheet},
        {"talk.key", FileKind::presentation},
        {"voice.m4a", FileKind::audio},
        {"clip.MKV", FileKind::video},
        {"setup.dmg", FileKind::installer},
        {"backup.tar.gz", FileKind::archive},
        {"photos.7z", FileKind::archive},
        {"/folder.with.dots/notes", FileKind::other},
        {"", FileKind::other},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(FileKinds::of(QString::fromUtf8(testCase.path)), testCase.kind) << testCase.path;
}

TEST(FileKind, unlistedExtensionsFallBackToTheMimeDatabase)
{
    const struct {
        const char *path;
        FileKind kind;
    } cases[] = {
        {"main.cpp", FileKind::text},
        {"script.py", FileKind::text},
        {"settings.json", FileKind::text},
        {"film.mpg", FileKind::video},
        {"song.opus", FileKind::audio},
        {"icon.svg", FileKind::image},
        {"logs.tar.zst", FileKind::archive},
        {"old.bz", FileKind::archive},
        {"file.qqqzzz", FileKind::other},
        {"program.exe", FileKind::other},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(FileKinds::of(QString::fromUtf8(testCase.path)), testCase.kind) << testCase.path;
}

TEST(FileKind, recognisesScreenshotToolNames)
{
    const struct {
        const char *name;
        bool screenshot;
    } cases[] = {
        {"Screenshot 2024-05-01 at 10.00.00.png", true},
        {"/home/ada/Pictures/cleanshot_1.png", true},
        {"SCR-20240501-abc.png", true},
        {"Screen Shot 2020-01-01.png", true},
        {"snagit capture.jpg", true},
        {"screen-shot.png", false},
        {"holiday.png", false},
        {"/Screenshots/holiday.png", false},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(FileKinds::looksLikeScreenshot(QString::fromUtf8(testCase.name)), testCase.screenshot)
            << testCase.name;
}

TEST(FileKind, tellsUnfinishedFiles)
{
    const struct {
        const char *path;
        bool incomplete;
    } cases[] = {
        {"Report.pdf.crdownload", true},
        {"Movie.mkv.part", true},
        {"Upload.PARTIAL", true},
        {"/home/ada/Downloads/.DS_Store", true},
        {"~$Budget.xlsx", true},
        {"Photo.icloud", true},
        {"Report.pdf", false},
        {"/home/.hidden/Report.pdf", false},
        {"Budget~$.xlsx", false},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(FileKinds::isIncomplete(QString::fromUtf8(testCase.path)), testCase.incomplete) << testCase.path;
}

TEST(FileKind, isStoredByCaseName)
{
    EXPECT_EQ(allCases<FileKind>().size(), 10u);
    EXPECT_EQ(allCases<FileKind>().front(), FileKind::image);
    EXPECT_EQ(allCases<FileKind>().back(), FileKind::other);
    for (FileKind kind : allCases<FileKind>())
        EXPECT_EQ(fromRaw<FileKind>(toRaw(kind)), kind);
    EXPECT_EQ(toRaw(FileKind::presentation), "presentation");
    EXPECT_FALSE(fromRaw<FileKind>(u"PDF").has_value());
    EXPECT_FALSE(fromRaw<FileKind>(u"").has_value());
}
