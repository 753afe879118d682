/*
 * Checks how a Screenshot record gets its title and how its Category is named, drawn, coloured and
 * ordered. Titles come from the file name once it is cleaned. A name that a capture tool gave by
 * default yields to the window title, and in displayTitle then to the web host, the application
 * and finally the word "Screenshot". The label tests go through allCases, so adding a category
 * changes their expected values.
 */
#include "HalvernApp/Presentation/LabelPresentation.h"

#include "QtPrinters.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;

// Sets no URL or application, so tests of those fallbacks fill them in on the returned record.
Screenshot record(const QString &fileName, Category category, std::optional<QString> windowTitle = std::nullopt)
{
    Screenshot record;
    record.fileName = fileName;
    record.category = category;
    record.sourceWindowTitle = std::move(windowTitle);
    return record;
}

struct TitleCase
{
    const char *fileName;
    Category category;
    const char *title;
};

TEST(LabelPresentation, cleansFileNamesIntoTileTitles)
{
    // The first row shows the steps: "code-" goes because it matches the category, then the
    // closing date with its counter, and "login-error" becomes "Login error". Under another
    // category the prefix stays, as in "Code my notes week". A date is kept when nothing else
    // would remain, and "2024-05-01x" is no date. A name cleaned down to nothing gives the label's
    // name. Seven words stay whole here; eight are cut to six and an ellipsis.
    const TitleCase cases[] = {
        {"code-login-error-2024-05-01-2.png", Category::code, "Login error"},
        {"code-my_notes_week.png", Category::code, "My notes week"},
        {"code-my_notes_week.png", Category::reference, "Code my notes week"},
        {"design-2024-05-01.png", Category::design, "2024 05 01"},
        {"design-.png", Category::design, "Design"},
        {"ui-.png", Category::ui, "Interface"},
        {"___.png", Category::unknown, "Not sure"},
        {"report.final.png", Category::other, "Report.final"},
        {"one two three four five six seven.png", Category::other, "One two three four five six seven"},
        {"one-two-three-four-five-six-seven-eight.png", Category::other, "One two three four five six…"},
        {"a  b.png", Category::other, "A  b"},
        {"notes-2024-05-01.png", Category::other, "Notes"},
        {"notes-2024-05-01x.png", Category::other, "Notes 2024 05 01x"},
        {"\t_plan_ .png", Category::other, "Plan"},
        {"ärger.png", Category::other, "Ärger"},
        {"", Category::bug, "Bug"},
        {".png", Category::documentation, "Docs"},
        {"Screenshot_2024-05-01_10-00-00.png", Category::unknown, "Screenshot 2024 05 01 10 00 00"},
    };
    // The table holds UTF-8, needed for "ärger" and the ellipsis.
    for (const TitleCase &entry : cases)
        EXPECT_EQ(tileTitle(record(QString::fromUtf8(entry.fileName), entry.category)), QString::fromUtf8(entry.title))
            << entry.fileName;
}

TEST(LabelPresentation, letsTheWindowTitleStandForADefaultCaptureName)
{
    const Screenshot captured =
        record("Screenshot 2024-05-01 at 10.00.00.png", Category::unknown, QStringLiteral("Pull request 42"));
    EXPECT_EQ(tileTitle(captured), QStringLiteral("Pull request 42"));
    EXPECT_EQ(displayTitle(captured), QStringLiteral("Pull request 42"));

    EXPECT_EQ(tileTitle(record("CleanShot 2024-05-01.png", Category::code, QStringLiteral("Editor"))),
              QStringLiteral("Editor"));
    // An empty window title counts as none. The name then loses only its extension and keeps its
    // hyphens and points.
    EXPECT_EQ(tileTitle(record("Screenshot 2024-05-01 at 10.00.00.png", Category::code, QString())),
              QStringLiteral("Screenshot 2024-05-01 at 10.00.00"));
}

TEST(LabelPresentation, fallsBackToHostThenAppThenScreenshot)
{
    Screenshot captured = record("Screenshot 2024-05-01 at 10.00.00.png", Category::unknown);
    captured.sourceURL = QStringLiteral("https://www.example.com/page?q=1");
    captured.sourceAppName = QStringLiteral("Firefox");
    EXPECT_EQ(displayTitle(captured), QStringLiteral("example.com"));

    captured.sourceURL = QStringLiteral("not a url with a host");
    // A URL that yields no host is passed over, not shown as it stands.
    EXPECT_EQ(displayTitle(captured), QStringLiteral("Firefox"));

    captured.sourceURL = QStringLiteral("https://docs.example.org/");
    EXPECT_EQ(displayTitle(captured), QStringLiteral("docs.example.org"));

    captured.sourceURL.reset();
    captured.sourceAppName = QString();
    // An empty application name counts as absent, just like the reset URL, so only the fixed word
    // is left.
    EXPECT_EQ(displayTitle(captured), QStringLiteral("Screenshot"));

    // The form with underscores is a default capture name too, so the application wins over the
    // cleaned file name.
    Screenshot gnome = record("Screenshot_2024-05-01_10-00-00.png", Category::unknown);
    gnome.sourceAppName = QStringLiteral("Slack");
    EXPECT_EQ(displayTitle(gnome), QStringLiteral("Slack"));

    // An ordinary name is used before any fallback.
    EXPECT_EQ(displayTitle(record("code-login.png", Category::code)), QStringLiteral("Login"));
}

TEST(LabelPresentation, namesEveryLabel)
{
    // Joined in the order of allCases, so this pins the order of the categories as well as their
    // names.
    QStringList names;
    for (Category label : allCases<Category>())
        names.append(shortName(label));
    EXPECT_EQ(names.join(u','), QStringLiteral("Not sure,Code,Interface,Bug,Design,Docs,Data,Terminal,Browser,"
                                               "Meeting,Reference,Personal,Other,Finance,Travel,IDs,Health,Work,"
                                               "Home,Installers,Archive,Media"));
}

TEST(LabelPresentation, givesEveryLabelItsOwnSymbolAndAColour)
{
    QSet<QString> symbols;
    for (Category label : allCases<Category>()) {
        symbols.insert(symbol(label));
        EXPECT_TRUE(tint(label).isValid());
    }
    // The set drops duplicates, so 22 entries for the 22 labels named above mean no two share a
    // symbol.
    EXPECT_EQ(symbols.size(), 22);
    EXPECT_EQ(symbol(Category::bug), QStringLiteral("ladybug.fill"));
    // Colours, unlike symbols, may be shared between labels.
    EXPECT_EQ(tint(Category::unknown), tint(Category::data));
    EXPECT_EQ(tint(Category::other), tint(Category::archive));
    EXPECT_EQ(tint(Category::terminal), QColor(0x737373));
    EXPECT_NE(tint(Category::code), tint(Category::bug));
}

TEST(LabelPresentation, offersTheTwelveScreenshotLabelsInOrder)
{
    // A chosen order, not that of the enumeration: bug comes before ui here and after it there.
    // The label for unknown is not offered.
    EXPECT_EQ(labelOrder(),
              (QList<Category>{Category::code, Category::bug, Category::documentation, Category::design, Category::data,
                               Category::terminal, Category::meeting, Category::reference, Category::ui,
                               Category::personal, Category::browser, Category::other}));
}

}
