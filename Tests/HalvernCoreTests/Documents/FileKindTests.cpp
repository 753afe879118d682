/*
 * Checks what can be told from a file's name alone: its kind, whether it is a screenshot and when
 * it was taken, and whether it is unfinished. The paths are plain strings and no test creates a
 * file, so nothing here depends on file contents. Most tests run a table of names through one
 * function and print the failing name. The last one fixes the order and the stored names of the
 * FileKind cases.
 */
#include "HalvernCore/Documents/FileKind.h"

#include <gtest/gtest.h>

TEST(FileKind, extensionTableDecidesWhateverTheCase)
{
    // Letter case does not matter, and a dot inside a version number does not end the name early.
    // Dots in a folder's name do not count either, so "/folder.with.dots/notes" has no extension
    // and is other.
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
        {"photomixer_2.4_amd64.deb", FileKind::installer},
        {"photomixer-2.4-1.x86_64.rpm", FileKind::installer},
        {"Photo-Mixer-2.4-x86_64.AppImage", FileKind::installer},
        {"org.example.PhotoMixer.flatpakref", FileKind::installer},
        {"photomixer.flatpak", FileKind::installer},
        {"photomixer_24.snap", FileKind::installer},
        {"PhotoMixer-2.4-linux.run", FileKind::installer},
        // Disc images and the macOS installers install nothing on this system.
        {"debian-12.5.0-amd64-netinst.iso", FileKind::other},
        {"setup.dmg", FileKind::other},
        {"Setup.pkg", FileKind::other},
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
    // An extension that is made up and one for a program of another system both end as other, so
    // the fallback does not force a kind on every name.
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
    // Only the file name counts, not its folder, so a holiday picture inside /Screenshots is none.
    // The wording matters too: "Screen Shot" with a space is recognised, "screen-shot" with a
    // hyphen is not.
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
    // The mark may be an ending or a beginning. "~$" counts only at the start of the name, and a
    // hidden folder does not make the files in it unfinished.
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
        {"Invoice.pdf.wkdownload", true},
        {"Report.pdf", false},
        {"/home/.hidden/Report.pdf", false},
        {"Budget~$.xlsx", false},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(FileKinds::isIncomplete(QString::fromUtf8(testCase.path)), testCase.incomplete) << testCase.path;
}

TEST(FileKind, tellsBrowsersPartialDownloadsFromOtherUnfinishedFiles)
{
    // This question is narrower: a .tmp ending or a leading dot is not taken for a browser's
    // download.
    const struct {
        const char *path;
        bool partial;
    } cases[] = {
        {"Invoice.pdf.part", true},          {"Invoice.pdf.crdownload", true}, {"Invoice.pdf.wkdownload", true},
        {"Invoice.pdf.download", true},      {"Invoice.pdf.opdownload", true}, {"Invoice.pdf.tmp", false},
        {".Invoice.pdf", false},             {"Invoice.pdf", false},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(FileKinds::isPartialDownload(QString::fromUtf8(testCase.path)), testCase.partial) << testCase.path;
}

// The names the Linux desktops' own screenshot tools give their pictures.
TEST(FileKind, recognisesLinuxScreenshotToolNamesAndReadsTheirDate)
{
    const struct {
        const char *tool;
        const char *name;
        // Built without a time zone, so the time in the name is meant as local time. A name
        // without seconds gives 0 for them, and the "_1" after "10-05" is a counter, not a second.
        QDateTime taken;
    } cases[] = {
        {"GNOME Screenshot", "Screenshot from 2026-12-19 10-00-00.png", QDateTime(QDate(2026, 12, 19), QTime(10, 0, 0))},
        {"GNOME Shell", "Screenshot From 2026-12-19 23-59-58.png", QDateTime(QDate(2026, 12, 19), QTime(23, 59, 58))},
        {"Spectacle", "Screenshot_20261219_100503.png", QDateTime(QDate(2026, 12, 19), QTime(10, 5, 3))},
        {"Xfce", "Screenshot_2026-12-19_10-05-03.png", QDateTime(QDate(2026, 12, 19), QTime(10, 5, 3))},
        {"Flameshot", "2026-12-19_10-05.png", QDateTime(QDate(2026, 12, 19), QTime(10, 5, 0))},
        {"Flameshot, a second one that minute", "2026-12-19_10-05_1.png", QDateTime(QDate(2026, 12, 19), QTime(10, 5, 0))},
        {"grim", "20261219_10h05m03s_grim.png", QDateTime(QDate(2026, 12, 19), QTime(10, 5, 3))},
        {"macOS", "Screen Shot 2026-12-19 at 9.05.03.png", QDateTime(QDate(2026, 12, 19), QTime(9, 5, 3))},
    };
    for (const auto &testCase : cases) {
        // A full path is passed to show that the folders in front do not disturb the reading of
        // the name.
        const QString path = QStringLiteral("/home/ada/Pictures/Screenshots/") + QString::fromUtf8(testCase.name);
        EXPECT_TRUE(FileKinds::looksLikeScreenshot(path)) << testCase.tool;
        // The expected time is wrapped in an optional, so a name without a readable date fails the
        // comparison instead of dereferencing nothing.
        EXPECT_EQ(FileKinds::screenshotNameDate(path), std::optional(testCase.taken)) << testCase.tool;
    }

    // None of these gives a date: a camera's number, a day without a time, a date behind another
    // word, and 20261341, whose month would be 13 and day 41.
    for (const char *name : {"IMG_2041.jpg", "2026-12-19.png", "holiday_20261219.png", "Screenshot_20261341_100000.png"})
        EXPECT_FALSE(FileKinds::screenshotNameDate(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(FileKinds::looksLikeScreenshot("2026-12-19 holiday.png"));
}

TEST(FileKind, isStoredByCaseName)
{
    // Adding or removing a kind changes this count, and the two lines below hold the first and
    // last places.
    EXPECT_EQ(allCases<FileKind>().size(), 10u);
    EXPECT_EQ(allCases<FileKind>().front(), FileKind::image);
    EXPECT_EQ(allCases<FileKind>().back(), FileKind::other);
    // Every kind must survive being written as its name and read back, or stored values would be
    // lost.
    for (FileKind kind : allCases<FileKind>())
        EXPECT_EQ(fromRaw<FileKind>(toRaw(kind)), kind);
    EXPECT_EQ(toRaw(FileKind::presentation), "presentation");
    // Stored names are matched with their exact case, and an unknown or empty name gives no kind
    // rather than other.
    EXPECT_FALSE(fromRaw<FileKind>(u"PDF").has_value());
    EXPECT_FALSE(fromRaw<FileKind>(u"").has_value());
}
