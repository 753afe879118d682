/*
 * Exercises the documents settings model on a SettingsStore, with its contacts to the outside
 * replaced by callbacks. The fixture's members supply the callbacks' answers and record their
 * calls, so a test sets a member, calls the model, then checks the counters, lists and stored
 * settings. Learning runs on another thread and is held between two semaphores, and its end is
 * awaited with qWaitFor, which keeps the event loop running. Further tests cover the texts for
 * rules, folders, shell commands and JSON.
 */
#include "HalvernApp/Settings/DocumentsSettingsModel.h"

#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernApp/Settings/LearnedRuleText.h"

#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Builds a payslip rule in which only the folder, the two counts and the year switch vary. By
// default it rests on 2 files, has no count of moves and does not file by year.
LearnedRule rule(const QString &folder, qint64 evidence = 2, std::optional<qint64> moves = {}, bool byYear = false)
{
    LearnedRule made;
    made.basis = LearnedRule::Basis::kind;
    made.key = QStringLiteral("payslip");
    made.kind = DocKind::payslip;
    made.folder = folder;
    made.evidence = evidence;
    made.moves = moves;
    made.byYear = byYear;
    return made;
}

class DocumentsModel : public ::testing::Test
{
protected:
    // Starts from default settings, so folders or switches saved by one test cannot reach the
    // next. Several tests rely on these defaults without setting them.
    void SetUp() override { m_store.setSettings(AppSettings{}); }

    // The callbacks read the fixture's members when called, so a test may change m_chosen or
    // m_unlistable after the model is built. They hold a bare pointer to the fixture, so none may
    // run once the test has ended.
    DocumentsSettingsModel::Seams seams()
    {
        DocumentsSettingsModel::Seams made;
        made.restartWatching = [this] { ++m_restarts; };
        made.chooseFolder = [this](const QString &) { return m_chosen; };
        made.relearn = [this](const AppSettings &) {
            // The release tells the test that learning has begun, and the acquire parks the worker
            // until the test lets it go. On the test's own thread this would block for good.
            // m_learned is read from the worker, so a test must fill it before handing over the
            // permit.
            m_relearnStarted.release();
            m_relearnMayEnd.acquire();
            return m_learned;
        };
        // Keeps the flag of each call, so a test can check both how often a reread was asked for
        // and whether it was forced.
        made.rereadIfRulesChanged = [this](bool force) { m_rereads.append(force); };
        made.remindersBlocked = [this] { return m_remindersBlocked; };
        made.canList = [this](const QString &path) { return !m_unlistable.contains(path); };
        made.copyText = [this](const QString &text) { m_clipboard = text; };
        made.revealer = [this](const QString &path) { m_revealed.append(path); };
        made.programFolder = QStringLiteral("/opt/tallowin/bin");
        return made;
    }

    // Models made here share the fixture's store and see changes made through it after they were
    // built. Leaving out the profile gives a model that has learned nothing yet.
    std::unique_ptr<DocumentsSettingsModel> makeModel(std::optional<FilingProfile> profile = {},
                                                      QList<CloudFolders::Drive> drives = {})
    {
        return std::make_unique<DocumentsSettingsModel>(m_store, seams(), drives, profile);
    }

    // Counts the change signals sent while the action runs. The spy has to exist before the
    // action, and a save made later from the event loop would not be counted.
    int savesDuring(const std::function<void()> &action)
    {
        QSignalSpy saves(&m_store, &SettingsStore::settingsChanged);
        action();
        return int(saves.count());
    }

    SettingsStore m_store;
    TestFolder m_folder;
    int m_restarts = 0;
    // No value means no folder was chosen; addFolder must then neither save nor restart.
    std::optional<QString> m_chosen;
    QSemaphore m_relearnStarted;
    QSemaphore m_relearnMayEnd;
    FilingProfile m_learned;
    QList<bool> m_rereads;
    bool m_remindersBlocked = false;
    QStringList m_unlistable;
    QString m_clipboard;
    QStringList m_revealed;
};

TEST_F(DocumentsModel, patternExampleFollowsThePatternAndTheDateSwitch)
{
    struct Case
    {
        const char *pattern;
        bool dateInName;
        const char *name;
    };
    // An empty pattern gives sender, kind and amount, and the switch adds the date before the
    // extension. A pattern of the user's own replaces that name whole, so {year} {sender} gives
    // 2026 Uber.pdf.
    const Case cases[] = {
        {"", false, "Uber receipt $23.40.pdf"},
        {"", true, "Uber receipt $23.40 2026-11-03.pdf"},
        {"{year} {sender}", false, "2026 Uber.pdf"},
        {"{kind}", false, "receipt.pdf"},
    };
    auto model = makeModel();
    for (const Case &example : cases) {
        // The model already exists when the settings change, so a text worked out once at
        // construction would fail here.
        m_store.update([&example](AppSettings &settings) {
            settings.namePattern = QString::fromUtf8(example.pattern);
            settings.dateInName = example.dateInName;
        });

        EXPECT_EQ(model->patternExample(),
                  QStringLiteral("Like %1. Words in braces: sender, kind, amount, date, year, month.").arg(QString::fromUtf8(example.name)))
            << example.pattern << ' ' << example.dateInName;
        // This second example follows the switch alone: with the pattern {kind} it still reads
        // Uber receipt $23.40.
        EXPECT_EQ(model->dateExample(), example.dateInName ? QStringLiteral("Uber receipt $23.40 2026-11-03")
                                                           : QStringLiteral("Uber receipt $23.40"));
    }
}

TEST(LearnedRuleText, writesMovesBeforeFilesAndOneInWords)
{
    struct Case
    {
        qint64 evidence;
        std::optional<qint64> moves;
        const char *line;
    };
    // A count of moves above zero wins over the evidence, so 5 files with 3 moves read as 3 moved.
    // Zero moves count as none, and 12000 is written without a thousands separator.
    const Case cases[] = {
        {5, 1, "You moved one here"},
        {5, 3, "You moved 3 here"},
        {1, {}, "From 1 of your files"},
        {7, {}, "From 7 of your files"},
        {7, 0, "From 7 of your files"},
        {12000, {}, "From 12000 of your files"},
    };
    for (const Case &example : cases)
        EXPECT_EQ(LearnedRuleText::evidence(rule(QStringLiteral("/x"), example.evidence, example.moves)), QString::fromUtf8(example.line));
}

TEST_F(DocumentsModel, showsTheFirstTwelveRulesWithTheirFoldersInTheHomeForm)
{
    FilingProfile profile;
    // Evidence rises from 1 to 15, so finding rule 0 first and rule 11 last shows that the list is
    // cut in its given order and not sorted by evidence. Only rule 0 files by year, which adds
    // /year to its folder text.
    for (int index = 0; index < 15; ++index)
        profile.rules.append(rule(QDir::homePath() + QStringLiteral("/Documents/R%1").arg(index), index + 1, {}, index == 0));
    auto model = makeModel(profile);

    const QList<LearnedRule> shown = model->shownRules();

    ASSERT_EQ(shown.size(), 12);
    EXPECT_EQ(shown.constFirst(), profile.rules.constFirst());
    EXPECT_EQ(shown.constLast(), profile.rules.at(11));
    EXPECT_EQ(DocumentsSettingsModel::ruleFolderText(shown.at(0)), QStringLiteral("~/Documents/R0/year"));
    EXPECT_EQ(DocumentsSettingsModel::ruleFolderText(shown.at(1)), QStringLiteral("~/Documents/R1"));
    // With a home of /home/al this path is /home/alx/Tax, a neighbour and not a subfolder. The
    // tilde may replace the home path only where a whole folder name ends.
    EXPECT_EQ(DocumentsSettingsModel::ruleFolderText(rule(QDir::homePath() + QStringLiteral("x/Tax"))),
              QDir::homePath() + QStringLiteral("x/Tax"));
    EXPECT_TRUE(makeModel()->shownRules().isEmpty());
}

TEST_F(DocumentsModel, offersTheNameStyleOnlyForAStyleOfItsOwn)
{
    FilingProfile plain;
    FilingProfile dated;
    // A date format alone is not enough for the offer, while a separator alone is, as the dashed
    // profile shows.
    dated.style.dateFormat = QStringLiteral("yyyy-MM-dd");
    FilingProfile dashed;
    dashed.style.separator = QStringLiteral("-");
    FilingProfile underscored;
    underscored.style.separator = QStringLiteral("_");
    underscored.style.lowercase = true;

    EXPECT_FALSE(makeModel()->offersNameStyle());
    EXPECT_FALSE(makeModel(plain)->offersNameStyle());
    EXPECT_FALSE(makeModel(dated)->offersNameStyle());
    EXPECT_TRUE(makeModel(dashed)->offersNameStyle());
    auto model = makeModel(underscored);
    EXPECT_TRUE(model->offersNameStyle());
    EXPECT_EQ(model->nameStyleLine(), QStringLiteral("Your files often look like uber_receipt_$23.40. Off: Uber receipt $23.40"));
}

TEST_F(DocumentsModel, blockedFoldersAreTheExistingUnlistableOnesOnce)
{
    const QString shared = QDir::homePath() + QStringLiteral("/Shared");
    const QString readable = QDir::homePath() + QStringLiteral("/Readable");
    const QString missing = QDir::homePath() + QStringLiteral("/Missing");
    const QString documents = m_folder.filePath(QStringLiteral("Documents"));
    for (const QString &folder : {shared, readable, documents})
        QDir().mkpath(folder);
    // Missing is unlistable but never created, so it must be left out, and Shared is in both
    // settings lists but may appear only once. The fake matches full paths, so ~/Shared has to be
    // expanded before canList is asked. The result names learning folders before document folders.
    m_unlistable = {shared, missing, documents};
    m_store.update([&](AppSettings &settings) {
        settings.learnFromFolders = {QStringLiteral("~/Shared"), QStringLiteral("~/Missing"), QStringLiteral("~/Readable")};
        settings.documentFolders = {documents, QStringLiteral("~/Shared")};
    });
    auto model = makeModel();

    EXPECT_EQ(model->blockedFolders(), (QStringList{shared, documents}));
    EXPECT_EQ(DocumentsSettingsModel::blockedText(shared), QStringLiteral("Can't read ~/Shared. Check its permissions."));

    // The model has to ask again on each call; a remembered answer would still name both folders.
    m_unlistable.clear();
    EXPECT_TRUE(model->blockedFolders().isEmpty());
}

TEST_F(DocumentsModel, theSystemListingTellsAFolderFromWhatCannotBeListed)
{
    // Takes the real callback instead of the fixture's. An empty folder must count as listable, so
    // finding no entries is not the same as failing to list, while a plain file has to be refused.
    const auto canList = DocumentsSettingsModel::systemSeams({}).canList;
    const QString file = m_folder.write(QStringLiteral("note.txt"), "x");
    QDir().mkpath(m_folder.filePath(QStringLiteral("Empty")));

    EXPECT_TRUE(canList(m_folder.path()));
    EXPECT_TRUE(canList(m_folder.filePath(QStringLiteral("Empty"))));
    EXPECT_FALSE(canList(file));
}

TEST_F(DocumentsModel, addsAFolderOnlyWhenItsTextIsNotListed)
{
    auto model = makeModel();

    // ~/Downloads is already among the default document folders, so choosing it is a duplicate and
    // causes no save and no restart.
    m_chosen = QStringLiteral("~/Downloads");
    EXPECT_EQ(savesDuring([&] { model->addFolder(); }), 0);
    m_chosen.reset();
    EXPECT_EQ(savesDuring([&] { model->addFolder(); }), 0);
    EXPECT_EQ(m_restarts, 0);

    m_chosen = QStringLiteral("~/Scans");
    EXPECT_EQ(savesDuring([&] { model->addFolder(); }), 1);
    EXPECT_EQ(m_restarts, 1);
    EXPECT_EQ(m_store.settings().documentFolders,
              (QStringList{QStringLiteral("~/Downloads"), QStringLiteral("~/Desktop"), QStringLiteral("~/Scans")}));
}

TEST_F(DocumentsModel, removingAFolderDropsEveryEqualEntryWithOneSaveAndOneRestart)
{
    m_store.update([](AppSettings &settings) {
        settings.documentFolders = {QStringLiteral("~/Downloads"), QStringLiteral("~/Desktop"), QStringLiteral("~/Downloads")};
    });
    auto model = makeModel();

    // Both copies have to go in one update; removing them one at a time would save and restart
    // twice.
    EXPECT_EQ(savesDuring([&] { model->removeFolder(QStringLiteral("~/Downloads")); }), 1);

    EXPECT_EQ(m_restarts, 1);
    EXPECT_EQ(m_store.settings().documentFolders, QStringList{QStringLiteral("~/Desktop")});
}

TEST_F(DocumentsModel, aDriveSwitchDropsEveryEntryAndAddsOneAtTheEnd)
{
    const CloudFolders::Drive dropbox{QStringLiteral("Dropbox"), QStringLiteral("/home/al/Dropbox")};
    m_store.update([&](AppSettings &settings) {
        // The drive's path stands on both sides of another folder, so switching it off must remove
        // both copies and keep Box.
        settings.syncedFolders = {dropbox.path, QStringLiteral("/home/al/Box"), dropbox.path};
    });
    auto model = makeModel({}, {dropbox});
    ASSERT_TRUE(model->isSynced(dropbox));

    model->setSynced(dropbox, false);
    EXPECT_EQ(m_store.settings().syncedFolders, QStringList{QStringLiteral("/home/al/Box")});
    EXPECT_FALSE(model->isSynced(dropbox));
    EXPECT_EQ(m_restarts, 1);

    model->setSynced(dropbox, true);
    // Switching on again leaves a single entry at the end of the list, yet it still restarts the
    // watching. With the one restart from switching off, the count reaches 3.
    model->setSynced(dropbox, true);
    EXPECT_EQ(m_store.settings().syncedFolders, (QStringList{QStringLiteral("/home/al/Box"), dropbox.path}));
    EXPECT_EQ(m_restarts, 3);
}

TEST_F(DocumentsModel, warnsOfBlockedRemindersOnlyWhileBillRemindersAreOn)
{
    auto model = makeModel();
    EXPECT_FALSE(model->showsRemindersWarning());

    m_remindersBlocked = true;
    EXPECT_TRUE(model->showsRemindersWarning());
    // The folder is still blocked here, so the warning can only go away because of the switch.
    // Bill reminders are on in the default settings.
    m_store.update([](AppSettings &settings) { settings.remindForBills = false; });
    EXPECT_FALSE(model->showsRemindersWarning());

    model->revealRemindersFolder();
    EXPECT_TRUE(m_revealed.isEmpty()); // no library folder yet
    // The empty result above holds only if nothing has created the library folder before this
    // point. The same call goes through once the folder exists.
    QDir().mkpath(DataFolder::library());
    model->revealRemindersFolder();
    EXPECT_EQ(m_revealed, QStringList{DataFolder::library()});
    EXPECT_EQ(DocumentsSettingsModel::daysText(37), QStringLiteral("Remind 37 days before an ID or warranty ends"));
}

TEST(DocumentsSettingsLines, quoteThePathSafelyForTheShellAndAsJson)
{
    struct Case
    {
        const char *path;
        const char *command;
    };
    // Double quotes serve for spaces and apostrophes. A path with a dollar, a double quote, or a
    // backslash and exclamation mark goes into single quotes, where the shell expands nothing. An
    // apostrophe must then close the string, add an escaped quote and open it again, so it's
    // becomes it'\''s.
    const Case cases[] = {
        {"/opt/tallowin/bin/brenwick", R"(claude mcp add tallowin -- "/opt/tallowin/bin/brenwick")"},
        {"/home/al/My Apps/brenwick", R"(claude mcp add tallowin -- "/home/al/My Apps/brenwick")"},
        {"/home/al/it's/brenwick", R"(claude mcp add tallowin -- "/home/al/it's/brenwick")"},
        {"/home/al/it's $5/brenwick", R"(claude mcp add tallowin -- '/home/al/it'\''s $5/brenwick')"},
        {R"(/home/al/"q"/brenwick)", R"(claude mcp add tallowin -- '/home/al/"q"/brenwick')"},
        {"/home/al/$HOME/brenwick", R"(claude mcp add tallowin -- '/home/al/$HOME/brenwick')"},
        {R"(/home/al/b\s!/brenwick)", R"(claude mcp add tallowin -- '/home/al/b\s!/brenwick')"},
    };
    for (const Case &example : cases) {
        const QString path = QString::fromUtf8(example.path);

        EXPECT_EQ(DocumentsSettingsModel::commandLine(path), QString::fromUtf8(example.command));

        const QString entry = DocumentsSettingsModel::configurationEntry(path);
        EXPECT_FALSE(entry.contains(u'\n'));
        EXPECT_TRUE(entry.startsWith(QStringLiteral("\"tallowin\": { \"command\": \""))) << entry.toStdString();
        EXPECT_TRUE(entry.endsWith(QStringLiteral("\" }")));
        QJsonParseError error;
        // The entry is one JSON member without the object around it, so braces are added to make
        // it parse. Reading the path back catches wrong escaping of quotes and backslashes, which
        // the checks on its start and end would miss.
        const QJsonDocument parsed = QJsonDocument::fromJson((u'{' + entry + u'}').toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << entry.toStdString();
        EXPECT_EQ(parsed.object().value(QStringLiteral("tallowin")).toObject().value(QStringLiteral("command")).toString(), path);
    }
    EXPECT_EQ(DocumentsSettingsModel::configurationEntry(QStringLiteral("/opt/t/brenwick")),
              QStringLiteral(R"("tallowin": { "command": "/opt/t/brenwick" })"));
}

TEST_F(DocumentsModel, copyingPutsTheLineOnTheClipboardAndMovesCopied)
{
    auto model = makeModel();
    // The path is the program folder from the seams with the server's file name added.
    EXPECT_EQ(model->serverPath(), QStringLiteral("/opt/tallowin/bin/brenwick"));
    EXPECT_EQ(model->copyTitle(QStringLiteral("code")), QStringLiteral("Copy Setup"));

    model->copy(QStringLiteral("line one"), QStringLiteral("code"));
    EXPECT_EQ(m_clipboard, QStringLiteral("line one"));
    EXPECT_EQ(model->copyTitle(QStringLiteral("code")), QStringLiteral("Copied"));
    EXPECT_EQ(model->copyTitle(QStringLiteral("json")), QStringLiteral("Copy Setup"));

    // Only one button at a time carries the mark, so copying under json takes it away from code.
    model->copy(QStringLiteral("line two"), QStringLiteral("json"));
    EXPECT_EQ(m_clipboard, QStringLiteral("line two"));
    EXPECT_EQ(model->copyTitle(QStringLiteral("code")), QStringLiteral("Copy Setup"));
    EXPECT_EQ(model->copyTitle(QStringLiteral("json")), QStringLiteral("Copied"));
}

TEST_F(DocumentsModel, aCopyButtonSaysCopiedForAMomentThenOffersToCopyAgain)
{
    DocumentsSettingsModel::Seams quick = seams();
    // Keeps the mark for just 20 milliseconds, so the wait below ends soon.
    quick.copiedMilliseconds = 20;
    DocumentsSettingsModel model(m_store, quick, {}, std::nullopt);

    model.copy(QStringLiteral("line one"), QStringLiteral("code"));
    ASSERT_EQ(model.copyTitle(QStringLiteral("code")), QStringLiteral("Copied"));

    // The title changes back while qWaitFor runs the event loop; a plain sleep would keep a timer
    // on this thread from firing. The 5000 is only an upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.copyTitle(QStringLiteral("code")) == QStringLiteral("Copy Setup"); },
                                5000));
    EXPECT_FALSE(model.copied());
}

TEST_F(DocumentsModel, learningAgainShowsTheNewProfileThenAsksForOneForcedReread)
{
    m_learned.rules = {rule(QStringLiteral("/home/al/Payslips"))};
    auto model = makeModel();

    model->learnAgain();
    // From here the worker is parked inside relearn, so the checks and the second learnAgain below
    // run while learning is surely under way.
    ASSERT_TRUE(m_relearnStarted.tryAcquire(1, 5000));
    EXPECT_TRUE(model->learning());
    EXPECT_EQ(model->noRulesText(), QStringLiteral("Reading your folders…"));
    model->learnAgain(); // ignored while learning
    m_relearnMayEnd.release();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->learning(); }, 5000));
    EXPECT_EQ(model->profile(), m_learned);
    EXPECT_EQ(m_rereads, QList<bool>{true});
    // The first run used up its only permit, so another one here would mean that the ignored call
    // had started a second run.
    EXPECT_FALSE(m_relearnStarted.tryAcquire(1, 50));
    EXPECT_EQ(model->noRulesText(),
              QStringLiteral("No habits found yet. Keep a few files in folders of your own and they will show here."));
}

TEST_F(DocumentsModel, theRereadIsAskedForAlsoWhenThePageClosedWhileLearning)
{
    auto model = makeModel();
    model->learnAgain();
    ASSERT_TRUE(m_relearnStarted.tryAcquire(1, 5000));

    // The worker gets its permit only after the model is gone, so a destructor that waited for the
    // worker would hang here. The order of these two lines is the point of the test.
    model.reset();
    m_relearnMayEnd.release();

    // The request has to arrive without a living model. The wait also keeps the fixture alive
    // until the callback has written to m_rereads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_rereads.isEmpty(); }, 5000));
    EXPECT_EQ(m_rereads, QList<bool>{true});
}

}
