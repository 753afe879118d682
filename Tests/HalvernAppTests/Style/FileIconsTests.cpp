/*
 * Checks which icon a file name gets, both from an icon theme and from the app's own drawings.
 * Each test builds a throwaway theme holding just the icon names it lists, so the result does not
 * hang on the themes of the machine. The theme is switched through QIcon's global settings, which
 * the helper saves and puts back, so only one such theme should be in force at a time.
 */
#include "HalvernApp/Style/FileIcons.h"

#include "HalvernApp/Style/AppPalette.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An icon theme of the test's own holding only the given names.
class TestTheme
{
public:
    explicit TestTheme(const QStringList &names)
    {
        QDir root(m_folder.path());
        root.mkpath(QStringLiteral("Test/48x48/mimetypes"));
        QFile index(root.filePath(QStringLiteral("Test/index.theme")));
        index.open(QIODevice::WriteOnly);
        // The smallest index that makes the folder a theme: one directory of fixed 48-pixel icons,
        // matching the path made above and the size of the images below.
        index.write("[Icon Theme]\nName=Test\nDirectories=48x48/mimetypes\n\n[48x48/mimetypes]\nSize=48\nType=Fixed\n");
        index.close();
        for (const QString &name : names) {
            QImage image(48, 48, QImage::Format_ARGB32);
            image.fill(Qt::red);
            image.save(root.filePath(QStringLiteral("Test/48x48/mimetypes/%1.png").arg(name)));
        }
        // The old settings must be read before the next lines overwrite them, or the destructor
        // would restore the test's own values.
        m_paths = QIcon::themeSearchPaths();
        m_name = QIcon::themeName();
        QIcon::setThemeSearchPaths({m_folder.path()});
        QIcon::setThemeName(QStringLiteral("Test"));
    }
    // The body runs before the members are destroyed, so QIcon has left the folder by the time
    // QTemporaryDir deletes it.
    ~TestTheme()
    {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setThemeName(m_name);
    }

private:
    QTemporaryDir m_folder;
    QStringList m_paths;
    QString m_name;
};

}

TEST(FileIcons, theThemesIconForTheTypeComesFirstThenTheGenericOneThenTheSortsName)
{
    struct Case
    {
        const char *file;
        QStringList theme;
        const char *expected;
    };
    // Each row gives a file, the icons the theme has and the one that must win. With
    // application-zip present the zip file takes it before the generic package icon. The docx, ods
    // and epub files are zip containers inside, yet they must pass over the archive icon and take
    // the text or office one.
    const Case cases[] = {
        {"old-projects.zip", {"application-zip", "package-x-generic"}, "application-zip"},
        {"old-projects.zip", {"application-x-archive", "text-x-generic"}, "application-x-archive"},
        {"PhotoMixer-Setup-2.4.deb", {"package-x-generic", "text-x-generic"}, "package-x-generic"},
        {"notes.txt", {"text-x-generic"}, "text-x-generic"},
        {"backup.tar.xz", {"application-x-archive", "text-x-generic"}, "application-x-archive"},
        {"letter.docx", {"application-x-archive", "text-x-generic"}, "text-x-generic"},
        {"budget.ods", {"application-x-archive", "text-x-generic"}, "text-x-generic"},
        {"novel.epub", {"application-x-archive", "text-x-generic"}, "text-x-generic"},
        {"letter.docx", {"x-office-document", "application-x-archive"}, "x-office-document"},
        {"unknown.blob", {"text-x-generic"}, "text-x-generic"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.file);
        // Built anew on each pass and destroyed at its end, so no icon of one case is left for the
        // next.
        const TestTheme theme(testCase.theme);
        EXPECT_EQ(FileIcons::icon(QString::fromLatin1(testCase.file)).name(), QString::fromLatin1(testCase.expected));
    }
}

TEST(FileIcons, withoutAThemeIconOurDrawingForTheSortShowsInBothPalettes)
{
    // A theme without a single icon, which leaves the app's own drawings as the source.
    const TestTheme theme({});
    const struct
    {
        const char *file;
        const char *symbol;
    } cases[] = {{"PhotoMixer-Setup-2.4.deb", "shippingbox"},
                 {"old-projects.zip", "archivebox"},
                 {"backup.tar.gz", "archivebox"},
                 {"notes.txt", "doc"}};
    for (const auto &testCase : cases)
        EXPECT_EQ(FileIcons::fallbackSymbol(QString::fromLatin1(testCase.file)), QString::fromLatin1(testCase.symbol))
            << testCase.file;

    for (const AppPalette::Appearance appearance : {AppPalette::Appearance::light, AppPalette::Appearance::dark}) {
        const QPalette palette = AppPalette::palette(appearance);
        const QColor background = palette.color(QPalette::Window);
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(background);
        {
            QPainter painter(&image);
            FileIcons::paint(painter, image.rect(), QStringLiteral("PhotoMixer-Setup-2.4.deb"), palette);
        }
        // Keeps the highest contrast of any pixel with the background. One pixel reaching 3.0 is
        // enough, so soft edges do not fail the test, while a drawing that vanishes into the
        // window colour does.
        qreal strongest = 1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                strongest = qMax(strongest, AppPalette::contrast(image.pixelColor(x, y), background));
        }
        EXPECT_GE(strongest, 3.0) << "the drawing stands out of the window in "
                                  << (appearance == AppPalette::Appearance::dark ? "dark" : "light");
    }
}
