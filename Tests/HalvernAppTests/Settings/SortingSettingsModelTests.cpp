/*
 * Checks the functions behind the sorting settings: the word for a threshold, the slider's mapping
 * to stored values, the layout shown for a stored one and the example file name. The example joins
 * a folder part, a name part and .png, all for one fixed sample screenshot. Inputs go straight
 * into the functions, and no settings are saved.
 */
#include "HalvernApp/Settings/SortingSettingsModel.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Structure = AppSettings::FolderStructure;
using Pattern = AppSettings::NamingPattern;
using namespace SortingSettingsModel;

TEST(SortingSettingsModel, namesTheThresholdByItsBand)
{
    // Each band includes its lower edge: 0.5999 is still Relaxed while 0.6 is Balanced, and 0.7499
    // is Balanced while 0.75 is Strict. Values beyond the slider, such as 0.3 and 1.2, take the
    // outer bands.
    const struct
    {
        double threshold;
        const char *word;
    } cases[] = {{0.3, "Relaxed"}, {0.5, "Relaxed"}, {0.55, "Relaxed"}, {0.5999, "Relaxed"}, {0.6, "Balanced"},
                 {0.65, "Balanced"}, {0.7, "Balanced"}, {0.7499, "Balanced"}, {0.75, "Strict"}, {0.8, "Strict"},
                 {0.9, "Strict"}, {1.2, "Strict"}};
    for (const auto &testCase : cases)
        EXPECT_EQ(thresholdWord(testCase.threshold), QString::fromLatin1(testCase.word)) << testCase.threshold;
}

TEST(SortingSettingsModel, storesEachOfTheNineStepsExactly)
{
    // The comparison is exact, so thresholdAt must return the very double that the literal gives.
    // Adding 0.05 again and again could drift in the last bits and fail.
    const double steps[] = {0.5, 0.55, 0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9};
    for (int position = sliderMinimum; position <= sliderMaximum; ++position) {
        EXPECT_EQ(thresholdAt(position), steps[position - sliderMinimum]) << position;
        EXPECT_EQ(positionOf(steps[position - sliderMinimum]), position);
    }
    EXPECT_EQ(positionOf(0.62), 12);
    EXPECT_EQ(positionOf(0.3), sliderMinimum);
    EXPECT_EQ(positionOf(1.2), sliderMaximum);
    // NaN compares false with any number, so limiting it to the range by comparisons alone would
    // let it through to the conversion to an integer.
    EXPECT_EQ(positionOf(std::numeric_limits<double>::quiet_NaN()), sliderMinimum);
}

TEST(SortingSettingsModel, showsAnUnofferedLayoutAsLabelThenMonth)
{
    // Three layouts stand for themselves and the other three are shown as categoryDate, so a
    // stored value without a choice of its own still selects one.
    const struct
    {
        Structure stored;
        Structure shown;
    } cases[] = {{Structure::flat, Structure::flat},
                 {Structure::categoryDate, Structure::categoryDate},
                 {Structure::dateCategory, Structure::dateCategory},
                 {Structure::categoryProjectDate, Structure::categoryDate},
                 {Structure::projectCategoryDate, Structure::categoryDate},
                 {Structure::custom, Structure::categoryDate}};
    for (const auto &testCase : cases)
        EXPECT_EQ(folderLayoutChoice(testCase.stored), testCase.shown) << toRaw(testCase.stored).toStdString();
}

TEST(SortingSettingsModel, buildsTheExampleFromEveryLayoutAndPattern)
{
    // Both arrays are indexed by the enumerators' numeric values, so their order must follow the
    // enums. An added enumerator needs an entry here too, or the index runs past the end.
    const QString folders[] = {QString(), QStringLiteral("Bug/2026-12/"), QStringLiteral("Bug/2026-12/"),
                               QStringLiteral("Bug/2026-12/"), QStringLiteral("2026-12/Bug/"), QStringLiteral("Bug/2026-12/")};
    const QString names[] = {QStringLiteral("Screenshot 2026-12-16 at 10.30.45"), QStringLiteral("2026-12-16T10-30-45"),
                             QStringLiteral("bug-crash-on-launch-2026-12-16"), QStringLiteral("crash-on-launch - 2026-12-16"),
                             QStringLiteral("bug--crash-on-launch-2026-12-16")};
    const QString defaultTemplate = AppSettings{}.customNamingTemplate;
    for (Structure structure : allCases<Structure>()) {
        for (Pattern pattern : allCases<Pattern>()) {
            EXPECT_EQ(exampleName(structure, pattern, defaultTemplate),
                      folders[static_cast<int>(structure)] + names[static_cast<int>(pattern)] + QStringLiteral(".png"))
                << toRaw(structure).toStdString() << " " << toRaw(pattern).toStdString();
        }
    }
}

TEST(SortingSettingsModel, fillsATemplateLiterallyAndCaseSensitively)
{
    const struct
    {
        const char *templateText;
        const char *example;
    } cases[] = {
        {"{category}-{project}-{description}-{date}", "Bug/2026-12/bug--crash-on-launch-2026-12-16.png"},
        {"{uuid}-{uuid}", "Bug/2026-12/3f2a9c1e-3f2a9c1e.png"},
        {"{Date} {date} {time}", "Bug/2026-12/{Date} 2026-12-16 10-30-45.png"},
        {"{other} {{date}}", "Bug/2026-12/{other} {2026-12-16}.png"},
        {"", "Bug/2026-12/.png"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(exampleName(Structure::categoryDate, Pattern::custom, QString::fromUtf8(testCase.templateText)),
                  QString::fromUtf8(testCase.example))
            << testCase.templateText;
    }
}

}
