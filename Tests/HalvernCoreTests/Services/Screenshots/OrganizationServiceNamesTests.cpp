/*
 * Pins down the exact folder paths, file names and subjects that the organiser derives from a
 * screenshot record, its classification and a naming setting. Tests of the smaller steps (slug,
 * window title, link, recognised text) sit beside tests of the methods whose results show those
 * subjects again, so a changed slug rule can fail several tests at once. The fixture fixes the
 * process time zone around each test, because dates are stored in UTC but written in local time.
 * The helpers build a record and a classification with known values, and most tests then walk a
 * table of inputs and expected text.
 */
#include "HalvernCore/Services/Screenshots/OrganizationService.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <ctime>

using Category = Screenshot::Category;
using Structure = AppSettings::FolderStructure;
using Pattern = AppSettings::NamingPattern;
using Organizer = OrganizationService;

namespace {

// The local time zone is two hours east of UTC, written as a rule so that no time-zone
// database is needed.
class OrganizationServiceNames : public ::testing::Test
{
protected:
    // Must run before any date is formatted: the expected folders and file names hold local dates,
    // so on a machine left in its own zone the tables would fail for some zones and pass for
    // others.
    void SetUp() override
    {
        // Kept so that TearDown can put the variable back; the environment belongs to the whole
        // process and outlives this fixture.
        previous = qgetenv("TZ");
        // In a POSIX rule the sign is the offset to add to local time to reach UTC, so -2 means
        // two hours ahead of UTC, not behind. 12:05:09 UTC becomes 14:05:09.
        qputenv("TZ", "XST-2");
        // Makes the C library read the changed variable now; localtime_r, unlike localtime, is not
        // required to read it again by itself.
        tzset();
    }
    void TearDown() override
    {
        // An unset variable and one set to an empty string both read back as empty here, and both
        // end up unset.
        if (previous.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous);
        // Needed after restoring as well, or the C library could keep the two-hour rule for tests
        // that run later in the same process.
        tzset();
    }

private:
    QByteArray previous;
};

QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The defaults carry no window title, link, recognised text or app name, so a test sets just the
// source of a subject it wants to examine.
Screenshot shot(const QString &fileName = "Screenshot.png")
{
    Screenshot record;
    // The first eight digits are what the {uuid} placeholder yields, in capitals: 1A2B3C4D.
    record.uuid = QUuid("{1a2b3c4d-0000-4000-8000-000000000000}");
    record.fileName = fileName;
    record.createdAt = utc(2025, 1, 31, 12, 5, 9); // 14:05:09 local
    return record;
}

// A project left out and a project given as an empty string are different inputs. With the default
// template the first is written as "general", while the second leaves nothing between its dashes.
ClassificationService::ClassificationResult labelled(Category category, std::optional<QString> project = std::nullopt)
{
    ClassificationService::ClassificationResult result;
    result.category = category;
    result.project = std::move(project);
    return result;
}

}

TEST_F(OrganizationServiceNames, laysOutFoldersByStructure)
{
    const QString root = "/home/anna/Pictures/Tallowin";
    const QDateTime january = utc(2025, 1, 15, 12, 0, 0);
    // 23:30 UTC on 31 December is 01:30 on 1 January 2025 in the test zone, so the month folder
    // has to be 2025-01. Formatting the UTC value would give 2024-12.
    const QDateTime newYear = utc(2024, 12, 31, 23, 30, 0); // already January locally
    // A missing project drops its folder level instead of leaving a placeholder, and the flat
    // layout ignores category, project and date alike. A project is trimmed and its slash turned
    // into a dash, so " org/repo\n" stays one level, org-repo. The custom structure gives the same
    // layout as category, project, date.
    const struct {
        Structure structure;
        Category category;
        std::optional<QString> project;
        QDateTime date;
        QString folder;
    } cases[] = {
        {Structure::flat, Category::code, QStringLiteral("x"), january, root},
        {Structure::categoryDate, Category::ui, std::nullopt, january, root + "/Ui/2025-01"},
        {Structure::categoryProjectDate, Category::code, std::nullopt, january, root + "/Code/2025-01"},
        {Structure::categoryProjectDate, Category::code, QStringLiteral(" org/repo\n"), january, root + "/Code/org-repo/2025-01"},
        {Structure::custom, Category::code, QStringLiteral("org/repo"), january, root + "/Code/org-repo/2025-01"},
        {Structure::projectCategoryDate, Category::documentation, QStringLiteral("site"), january,
         root + "/site/Documentation/2025-01"},
        {Structure::dateCategory, Category::bug, std::nullopt, newYear, root + "/2025-01/Bug"},
        {Structure::categoryDate, Category::bug, std::nullopt, january, QStringLiteral("/Bug/2025-01")},
    };
    for (const auto &test : cases) {
        // The root passed in is worked out from the expected folder. The one case that does not
        // begin with the usual root gets "/", which checks that joining gives /Bug/2025-01 and not
        // a doubled slash.
        const QString given = test.folder.startsWith(root) ? root : QStringLiteral("/");
        EXPECT_EQ(Organizer::generateFolderPath(given, test.structure, test.category, test.project, test.date), test.folder)
            << test.folder.toStdString();
    }
}

TEST_F(OrganizationServiceNames, neverLetsAProjectLeaveTheRoot)
{
    const QString root = "/root";
    const QDateTime date = utc(2025, 1, 15, 12, 0, 0);
    // Each of these loses the project level altogether. Dots alone would name the current or
    // parent folder, and blanks leave no name. A NUL or control character inside the name discards
    // the whole project instead of being cut out, unlike the trailing newline in the layout test,
    // which is merely trimmed.
    for (const QString &project : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("   "), QStringLiteral(""),
                                   QStringLiteral("a") + QChar(0) + "b", QStringLiteral("a\x01")})
        EXPECT_EQ(Organizer::generateFolderPath(root, Structure::categoryProjectDate, Category::code, project, date),
                  "/root/Code/2025-01");
    // Dots are kept when other text remains. Turning the slashes into dashes is what makes this a
    // single folder name, so it can't climb to a parent.
    EXPECT_EQ(Organizer::generateFolderPath(root, Structure::projectCategoryDate, Category::code, "../../etc", date),
              "/root/..-..-etc/Code/2025-01");
    const QString longName = QString(300, QChar(0x6F22));
    EXPECT_EQ(Organizer::generateFolderPath(root, Structure::categoryProjectDate, Category::code, longName, date),
              "/root/Code/" + QString(100, QChar(0x6F22)) + "/2025-01");
}

TEST_F(OrganizationServiceNames, namesFilesByPattern)
{
    // Only the text after the last dot is the extension; the dots inside the time belong to the
    // name and must survive.
    Screenshot original = shot("Screen Shot 2025-01-31 at 10.00.00.png");
    Screenshot colon = shot("a:b.png");
    Screenshot login = shot();
    login.sourceWindowTitle = "Login Page";
    Screenshot noExtension = shot("Screenshot");
    noExtension.sourceWindowTitle = "Login Page";
    // Project is missing in one case and empty in another with this same template, giving
    // code-general-login-page and code--login-page. The smart pattern instead leaves an empty part
    // out together with its dash.
    const QString defaultTemplate = "{category}-{project}-{description}-{date}";

    // Unknown placeholders stay as typed, while known ones may become empty. Cleaning removes * ?
    // " < > and |, turns / and : into dashes, and trims outer spaces. The extension is joined on
    // afterwards with its dot, even when the name or the extension is empty.
    const struct {
        const char *name;
        Screenshot record;
        ClassificationService::ClassificationResult classification;
        Pattern pattern;
        QString customTemplate;
        QString fileName;
    } cases[] = {
        {"original", original, labelled(Category::code), Pattern::original, {}, "Screen Shot 2025-01-31 at 10.00.00.png"},
        {"original with a colon", colon, labelled(Category::code), Pattern::original, {}, "a-b.png"},
        {"timestamp", login, labelled(Category::code), Pattern::timestamp, {}, "2025-01-31T14-05-09.png"},
        {"default template", login, labelled(Category::code), Pattern::custom, defaultTemplate,
         "code-general-login-page-2025-01-31.png"},
        {"an unknown placeholder", login, labelled(Category::code), Pattern::custom, "{foo}-{time}-{uuid}",
         "{foo}-14-05-09-1A2B3C4D.png"},
        {"custom with an empty project", login, labelled(Category::code, QString("")), Pattern::custom, defaultTemplate,
         "code--login-page-2025-01-31.png"},
        {"smart with an empty project", login, labelled(Category::code, QString("")), Pattern::smart, {},
         "code-login-page-2025-01-31.png"},
        {"smart with a project", login, labelled(Category::ui, QString("org/app")), Pattern::smart, {},
         "ui-org-app-login-page-2025-01-31.png"},
        {"descriptive", login, labelled(Category::ui, QString("app")), Pattern::descriptive, {},
         "login-page - app - 2025-01-31.png"},
        {"no extension", noExtension, labelled(Category::code), Pattern::timestamp, {}, "2025-01-31T14-05-09."},
        {"an empty template", login, labelled(Category::code), Pattern::custom, "", ".png"},
        {"only placeholders that vanish", login, labelled(Category::code, QString("")), Pattern::custom,
         " {project} ", ".png"},
        {"cleaned", login, labelled(Category::code), Pattern::custom, " a*b?c\"d<e>f|g/h:i ", "abcdefg-h-i.png"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(Organizer::generateFileName(test.record, test.classification, test.pattern, test.customTemplate),
                  test.fileName)
            << test.name;
}

TEST_F(OrganizationServiceNames, cutsLongNamesForTheFileSystem)
{
    // For plain letters the limit is 200 characters before the extension, so 250 become 200 and
    // .png is still whole.
    const Screenshot record = shot(QString(250, QLatin1Char('a')) + ".png");
    const QString name = Organizer::generateFileName(record, labelled(Category::code), Pattern::original, {});
    EXPECT_EQ(name, QString(200, QLatin1Char('a')) + ".png");

    // Here bytes decide, not characters: this character takes three bytes in UTF-8. 82 of them
    // make 246, plus 4 for .png is 250, and the four extra bytes checked below bring it to 254.
    // One more character would reach 257, over the 255 that common file systems allow for a name.
    const Screenshot chinese = shot(QString(300, QChar(0x6F22)) + ".png");
    const QString cut = Organizer::generateFileName(chinese, labelled(Category::code), Pattern::original, {});
    EXPECT_LE(cut.toUtf8().size() + 4, 255);
    EXPECT_EQ(cut, QString(82, QChar(0x6F22)) + ".png");
}

TEST_F(OrganizationServiceNames, slugsTextIntoAWordSafeForNames)
{
    // Runs of punctuation and spaces become one dash, and outer dashes go. Mail addresses and a
    // 40-letter run vanish entirely, while accents, combining marks and ½ stay. The cut at 48
    // characters comes after the dashes are trimmed: nine "abcd-" plus "abc" is 48, and eight
    // "abcde-" is also 48 and keeps its final dash.
    const struct {
        QString text;
        QString slug;
    } cases[] = {
        {"Fix: Login — Page!!", "fix-login-page"},
        {"mail anna.lind@example.com about it", "mail-about-it"},
        {"--a--b--", "a-b"},
        {QString::fromUtf8("Café e\u0301te ½"), QString::fromUtf8("café-e\u0301te-½")},
        {QString("abcd ").repeated(12), QString("abcd-").repeated(9) + "abc"},
        {QString("abcde ").repeated(10), QString("abcde-").repeated(8)},
        {"key " + QString(40, QLatin1Char('x')), "key"},
        {"", ""},
    };
    for (const auto &test : cases)
        EXPECT_EQ(Organizer::slug(test.text), test.slug) << test.text.toStdString();
}

TEST_F(OrganizationServiceNames, findsTheSubjectOfAWindowTitle)
{
    // The title is split at bars and at dashes with spaces around them, so the hyphen in
    // meeting-notes.md does not split it. The first part that qualifies wins: Inbox is passed over
    // and anna taken. The app's own name, generic words, a picture size and two-letter parts do
    // not qualify, and if nothing is left the result is no value, not an empty string.
    const struct {
        std::optional<QString> title;
        std::optional<QString> app;
        std::optional<QString> subject;
    } cases[] = {
        {QStringLiteral("report.txt — MyProject"), QStringLiteral("TextEdit"), QStringLiteral("report-txt")},
        {QStringLiteral("TextEdit"), QStringLiteral("TextEdit"), std::nullopt},
        {QStringLiteral("Settings — General"), std::nullopt, std::nullopt},
        {QStringLiteral("1920x1080"), std::nullopt, std::nullopt},
        {QStringLiteral("ab | cd"), std::nullopt, std::nullopt},
        {QStringLiteral(" — | - "), std::nullopt, std::nullopt},
        {QStringLiteral("Inbox - anna - Mail – Firefox"), QStringLiteral("Firefox"), QStringLiteral("anna")},
        {QStringLiteral("Same one | Same two"), std::nullopt, QStringLiteral("same-one")},
        {QStringLiteral("std::vector - cppreference.com \u2014 Mozilla Firefox"), QStringLiteral("Firefox"),
         QStringLiteral("std-vector")},
        {QStringLiteral("std::vector - cppreference.com - Chromium"), QStringLiteral("Chromium"),
         QStringLiteral("std-vector")},
        {QStringLiteral("Your order confirmation | Shop - Google Chrome"), QStringLiteral("Google Chrome"),
         QStringLiteral("your-order-confirmation")},
        {QStringLiteral("meeting-notes.md - work - Visual Studio Code"), QStringLiteral("Code"),
         QStringLiteral("meeting-notes-md")},
        {QStringLiteral("meeting-notes.md \u2014 Kate"), QStringLiteral("Kate"), QStringLiteral("meeting-notes-md")},
        {QStringLiteral(""), std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &test : cases)
        EXPECT_EQ(Organizer::subjectFromWindowTitle(test.title, test.app), test.subject)
            << test.title.value_or("(none)").toStdString();
}

TEST_F(OrganizationServiceNames, findsTheSubjectOfALink)
{
    // The path is searched from its end: 12 and issues are passed over to reach repo, and
    // index.html to reach docs. The host never serves as a subject, so a bare root gives none. An
    // escape is decoded only when the bytes are valid UTF-8; %FF stays as text and its percent
    // sign becomes a dash. A missing scheme is accepted, a space in the host is not.
    const struct {
        std::optional<QString> address;
        std::optional<QString> subject;
    } cases[] = {
        {QStringLiteral("example.com/blog/my-first-post"), QStringLiteral("my-first-post")},
        {QStringLiteral("https://github.com/org/repo/issues/12"), QStringLiteral("repo")},
        {QStringLiteral("https://example.com/docs/index.html"), QStringLiteral("docs")},
        {QStringLiteral("https://example.com/caf%C3%A9-menu"), QString::fromUtf8("café-menu")},
        {QStringLiteral("https://example.com/bad%FFbytes"), QStringLiteral("bad-ffbytes")},
        {QStringLiteral("https://example.com/a/12345/ok"), std::nullopt},
        {QStringLiteral("https://example.com/"), std::nullopt},
        {QStringLiteral("http://exa mple.com/x"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &test : cases)
        EXPECT_EQ(Organizer::subjectFromURL(test.address), test.subject) << test.address.value_or("(none)").toStdString();
}

TEST_F(OrganizationServiceNames, findsTheSubjectOfRecognisedText)
{
    // A line needs at least two different usable words, otherwise the next line is tried: "Ready
    // Ready" counts as one. Two-letter words, mail addresses, repeats and window-chrome words are
    // dropped. At most six words are kept, which is why the long line stops at "whole" although
    // "team" would still fit the slug's 48 characters.
    const struct {
        std::optional<QString> text;
        std::optional<QString> subject;
    } cases[] = {
        {QStringLiteral("File Edit View\nQuarterly revenue report for the whole team this year"),
         QStringLiteral("quarterly-revenue-report-for-the-whole")},
        {QStringLiteral("ok go\nab cd ef"), std::nullopt},
        {QStringLiteral("Write to anna@example.com today\nnothing"), QStringLiteral("write-today")},
        {QStringLiteral("Settings General\nsearch inbox"), std::nullopt},
        {QStringLiteral("Ready Ready\nDeploy finished without errors"), QStringLiteral("deploy-finished-without-errors")},
        {QStringLiteral("build build passed"), QStringLiteral("build-passed")},
        {QStringLiteral(""), std::nullopt},
    };
    for (const auto &test : cases)
        EXPECT_EQ(Organizer::subjectFromOCR(test.text), test.subject) << test.text.value_or("(none)").toStdString();
}

TEST_F(OrganizationServiceNames, describesAScreenshotByItsBestSubject)
{
    // Carries both a title and a link, so that the result shows which one wins.
    Screenshot titled = shot();
    titled.sourceWindowTitle = "Login Page";
    titled.sourceURL = "https://example.com/other";
    Screenshot linked = shot();
    linked.sourceURL = "https://example.com/blog/post-name";
    Screenshot nothing = shot();
    nothing.ocrText = "ab cd";
    auto bug = labelled(Category::bug);
    // The first ticket beats the window title and is written in lower case; the second is ignored.
    bug.entities.tickets = {"ABC-123", "DEF-4"};

    EXPECT_EQ(Organizer::generateDescription(titled, bug), "abc-123");
    EXPECT_EQ(Organizer::generateDescription(titled, labelled(Category::code)), "login-page");
    EXPECT_EQ(Organizer::generateDescription(linked, labelled(Category::code)), "post-name");
    // Two-letter words give no subject, so the description falls back to the category's own name
    // and is never empty here.
    EXPECT_EQ(Organizer::generateDescription(nothing, labelled(Category::code)), "code");
    EXPECT_EQ(Organizer::generateDescription(nothing, labelled(Category::bug)), "bug");
}

// The tab strip a browser or an editor draws holds every tab's title; the window's title
// names the one in front.
TEST_F(OrganizationServiceNames, namesABrowserOrEditorScreenshotByItsFrontTab)
{
    Screenshot browser = shot();
    browser.sourceAppName = QStringLiteral("Firefox");
    browser.sourceWindowTitle = QStringLiteral("std::vector - cppreference.com \u2014 Mozilla Firefox");
    // Begins with words from other tabs, so a name built from the recognised text would differ
    // from the expected one; the title has to be preferred.
    browser.ocrText = QStringLiteral("127.0.0.1:8000/orders Order #18471 order confirmation 114 std::vector\n"
                                     "std::vector\nDefined in header <vector>");
    Screenshot editor = shot();
    editor.sourceAppName = QStringLiteral("Code");
    editor.sourceWindowTitle = QStringLiteral("meeting-notes.md - work - Visual Studio Code");
    editor.ocrText = QStringLiteral("main.cpp meeting-notes.md\nAgenda for Monday");

    EXPECT_EQ(Organizer::generateFileName(browser, labelled(Category::documentation), Pattern::smart, {}),
              "documentation-std-vector-2025-01-31.png");
    // The subject already starts with the category, so "meeting" is not put in front a second
    // time.
    EXPECT_EQ(Organizer::generateFileName(editor, labelled(Category::meeting), Pattern::smart, {}),
              "meeting-notes-md-2025-01-31.png");
}

// Words of windows behind the one taken: recognised twice over, or far down the picture.
TEST_F(OrganizationServiceNames, namesAScreenshotOnlyByItsOwnWordsAndNeverRepeatsOne)
{
    // When the only description is the category itself, the name holds it once: bug-2025-01-31,
    // not bug-bug. The third case has its usable words on the sixth line, below five single-word
    // lines, and the file name leaves them out.
    const struct {
        const char *what;
        QString text;
        std::optional<QString> title;
        QString name;
    } cases[] = {
        {"a subject in the first lines", QStringLiteral("Quarterly revenue report\nmore"), std::nullopt,
         QStringLiteral("bug-quarterly-revenue-report-2025-01-31.png")},
        {"a word recognised twice over", QStringLiteral("ready ready"), std::nullopt,
         QStringLiteral("bug-2025-01-31.png")},
        {"a subject far down, from a window behind", QStringLiteral("alpha\nbeta\ngamma\ndelta\nepsilon\nready to merge branch"),
         std::nullopt, QStringLiteral("bug-2025-01-31.png")},
        {"the label itself as the subject", QStringLiteral("Bug report for login\n"), std::nullopt,
         QStringLiteral("bug-report-for-login-2025-01-31.png")},
    };
    for (const auto &test : cases) {
        Screenshot record = shot();
        record.ocrText = test.text;
        record.sourceWindowTitle = test.title;
        EXPECT_EQ(Organizer::generateFileName(record, labelled(Category::bug), Pattern::smart, {}), test.name) << test.what;
    }

    // The same six lines as in the table, but the app name now shares the word "merge" with the
    // last one, and the description does take that line. "to" is dropped as a two-letter word.
    Screenshot merging = shot();
    merging.ocrText = QStringLiteral("alpha\nbeta\ngamma\ndelta\nepsilon\nready to merge branch");
    merging.sourceAppName = QStringLiteral("Merge Tool");
    EXPECT_EQ(Organizer::generateDescription(merging, labelled(Category::code)), "ready-merge-branch");
    // The repeated "code" is collapsed even though one comes from a placeholder and the other from
    // the template's own text. Both dates stay, since a repeated date is not a repeated
    // neighbouring word: 31 is followed by 2025.
    EXPECT_EQ(Organizer::generateFileName(shot(), labelled(Category::code), Pattern::custom, "{category}-code-{date}-{date}"),
              "code-2025-01-31-2025-01-31.png");
}

TEST_F(OrganizationServiceNames, knowsTheWordsOfWindowChrome)
{
    // The exact count means that adding or removing a word must be matched here. "go" is not in
    // the set; a line such as "ok go" yields nothing because its words are too short.
    EXPECT_EQ(Organizer::chromeWords().size(), 24);
    EXPECT_TRUE(Organizer::chromeWords().contains("refactor"));
    EXPECT_FALSE(Organizer::chromeWords().contains("go"));
}
