/*
 * Exercises the model behind the folders step: which folders it offers, which switches start on,
 * how each row is described and what a save writes to the settings. A model is built from a
 * settings store and a set of sources, load fills the list and starts the counts, setOn changes a
 * choice in memory and save writes the choices, restarts watching and then signals. The fixture
 * supplies one fake drive and counts the restarts. Counts are made off the main thread and come
 * back through the event loop, so tests that need them wait.
 */
#include "HalvernApp/Welcome/FoldersStepModel.h"

#include "PreviewFixtures.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using PreviewFixtures::waitUntil;

// Gives each test default settings, one drive named Nextcloud in a test folder and a restart
// counter. With that drive the list has three entries: index 0 is Downloads, 1 is Desktop and 2 is
// the drive.
class FoldersStepModelTest : public ::testing::Test
{
protected:
    void SetUp() override { store.setSettings(AppSettings{}); }

    // The drive callback returns the member as it stands at the time of the call, so a test can
    // change drives after load and have save see the change. Every count is 0 here.
    FoldersStepModel::Sources sources()
    {
        return FoldersStepModel::Sources{
            home, [this](const QString &) { return drives; }, [](const QString &) { return qint64(0); },
            [this] { ++restarts; }};
    }

    // Reduces the choices to their switches, in list order, for comparing with a plain list.
    QList<bool> switches(const FoldersStepModel &model) const
    {
        QList<bool> on;
        for (const FolderChoice &choice : model.choices())
            on.append(choice.on);
        return on;
    }

    SettingsStore store;
    const QString home = QDir::homePath();
    const TestFolder cloud;
    // Its initial value uses cloud, so cloud has to be declared above it: members are initialised
    // in the order of declaration.
    QList<CloudFolders::Drive> drives{{QStringLiteral("Nextcloud"), cloud.filePath(QStringLiteral("Nextcloud"))}};
    int restarts = 0;
};

TEST_F(FoldersStepModelTest, offersDownloadsDesktopAndEveryDriveInThatOrder)
{
    FoldersStepModel model(store, sources());
    model.load();

    ASSERT_EQ(model.choices().size(), 3);
    // The expected choices carry no count, because load returns before any count has come back
    // through the event loop.
    EXPECT_EQ(model.choices()[0],
              (FolderChoice{home + QStringLiteral("/Downloads"), QStringLiteral("Downloads"), std::nullopt, true}));
    EXPECT_EQ(model.choices()[1],
              (FolderChoice{home + QStringLiteral("/Desktop"), QStringLiteral("Desktop"), std::nullopt, true}));
    // The drive starts off because default settings list no synced folder, and it carries a note
    // that Downloads and Desktop lack.
    EXPECT_EQ(model.choices()[2], (FolderChoice{drives[0].path, QStringLiteral("Nextcloud"),
                                                QStringLiteral("Filed inside the drive"), false}));
}

TEST_F(FoldersStepModelTest, startsEachSwitchFromTheDocumentFoldersOfTheSettings)
{
    struct Case
    {
        const char *name;
        bool documentsEnabled;
        QStringList documentFolders;
        bool driveListed;
        QList<bool> on;
    };
    // Each row gives the stored settings and the three switches they lead to. With documents off
    // the stored lists are ignored and the defaults apply: Downloads and Desktop on, the drive off
    // although it is listed. With documents on, a folder is on when it is stored, written with a
    // tilde or in full. A stored folder that is not offered turns nothing on, so the last row
    // cannot continue.
    const Case cases[] = {
        {"fresh settings", true, AppSettings{}.documentFolders, false, {true, true, false}},
        {"documents off", false, {QStringLiteral("~/Desktop")}, true, {true, true, false}},
        {"a listed drive", true, {QStringLiteral("~/Desktop")}, true, {false, true, true}},
        {"full paths count", true, {home + QStringLiteral("/Downloads")}, false, {true, false, false}},
        {"only folders not offered", true, {QStringLiteral("/srv/scans")}, false, {false, false, false}},
    };
    for (const Case &entry : cases) {
        store.update([&](AppSettings &settings) {
            settings.documentsEnabled = entry.documentsEnabled;
            settings.documentFolders = entry.documentFolders;
            // Written for each case, also as an empty list, so the drive listed by one case does
            // not carry over to the next.
            settings.syncedFolders = entry.driveListed ? QStringList{drives[0].path} : QStringList{};
        });
        FoldersStepModel model(store, sources());
        model.load();
        EXPECT_EQ(switches(model), entry.on) << entry.name;
        EXPECT_EQ(model.canContinue(), entry.on.contains(true)) << entry.name;
    }
}

TEST_F(FoldersStepModelTest, buildsTheListOnceAndContinuesOnlyWithSomethingOn)
{
    FoldersStepModel model(store, sources());
    EXPECT_FALSE(model.canContinue()) << "an empty list";
    model.load();
    model.setOn(0, false);
    // A second load must leave the list alone; building it again would turn Downloads back on and
    // lose the choice made above.
    model.load();
    EXPECT_EQ(switches(model), (QList<bool>{false, true, false}));

    model.setOn(1, false);
    EXPECT_FALSE(model.canContinue());
    // The drive alone is enough to continue.
    model.setOn(2, true);
    EXPECT_TRUE(model.canContinue());
}

TEST_F(FoldersStepModelTest, describesEachFolderByItsNoteAndCount)
{
    struct Case
    {
        std::optional<QString> note;
        std::optional<qint64> count;
        QString detail;
    };
    const QString note = FoldersStepModel::driveNote;
    // Without a note a missing count reads as counting; with a note the note stands alone until
    // the count is there, and then both are joined. The singular is for exactly 1, so 0 reads "0
    // files", and thousands are grouped.
    const Case cases[] = {
        {std::nullopt, std::nullopt, QStringLiteral("Counting\u2026")},
        {note, std::nullopt, QStringLiteral("Filed inside the drive")},
        {std::nullopt, 1, QStringLiteral("1 file")},
        {std::nullopt, 0, QStringLiteral("0 files")},
        {std::nullopt, 1234, QStringLiteral("1,234 files")},
        {note, 0, QStringLiteral("Filed inside the drive \u00B7 0 files")},
        {note, 1, QStringLiteral("Filed inside the drive \u00B7 1 file")},
    };
    for (const Case &entry : cases) {
        FolderChoice choice{QStringLiteral("/x"), QStringLiteral("x"), entry.note, true, entry.count};
        EXPECT_EQ(FoldersStepModel::detail(choice), entry.detail);
    }
}

TEST_F(FoldersStepModelTest, countsTheFoldersOneAfterAnotherOffTheMainThread)
{
    QDir().mkpath(home + QStringLiteral("/Downloads"));
    // Four files are made but three are expected in the count, since the hidden one is left out.
    // The text file does count.
    for (const char *name : {"a.pdf", "b.pdf", "c.txt", ".hidden"})
        QFile(home + QStringLiteral("/Downloads/") + QLatin1StringView(name)).open(QIODevice::WriteOnly);
    QDir().mkpath(drives[0].path);
    QFile(drives[0].path + QStringLiteral("/one.pdf")).open(QIODevice::WriteOnly);

    // Takes the real counting from the standard sources, while the drives come from the fixture
    // and nothing is restarted.
    FoldersStepModel::Sources counted = FoldersStepModel::Sources::standard();
    counted.restartWatching = {};
    counted.detectDrives = [this](const QString &) { return drives; };
    std::atomic<bool> onMainThread = false;
    // The real function is copied out before the member is replaced, so the wrapper below can
    // still call it.
    const auto count = counted.countFiles;
    counted.countFiles = [&onMainThread, count](const QString &path) {
        if (QThread::currentThread() == qApp->thread())
            onMainThread = true;
        return count(path);
    };
    FoldersStepModel model(store, counted);
    QSignalSpy arrivals(&model, &FoldersStepModel::countChanged);
    model.load();

    // One signal for each of the three folders, and the indexes must arrive in list order, which
    // shows that the counts run one after another.
    ASSERT_TRUE(waitUntil([&] { return arrivals.size() == 3; }));
    EXPECT_FALSE(onMainThread);
    EXPECT_EQ(arrivals[0][0].toLongLong(), 0);
    EXPECT_EQ(arrivals[1][0].toLongLong(), 1);
    EXPECT_EQ(arrivals[2][0].toLongLong(), 2);
    EXPECT_EQ(FoldersStepModel::detail(model.choices()[0]), QStringLiteral("3 files"));
    EXPECT_EQ(FoldersStepModel::detail(model.choices()[1]), QStringLiteral("0 files")) << "no Desktop folder";
    EXPECT_EQ(FoldersStepModel::detail(model.choices()[2]), QStringLiteral("Filed inside the drive \u00B7 1 file"));
}

TEST_F(FoldersStepModelTest, dropsCountsThatArriveAfterTheStepIsGone)
{
    // Both semaphores are shared with the counting callback, which may go on running after the
    // model is destroyed.
    auto release = std::make_shared<QSemaphore>();
    auto counted = std::make_shared<QSemaphore>();
    FoldersStepModel::Sources blocked = sources();
    // Every count blocks until the test releases it, so none can finish while the model still
    // exists.
    blocked.countFiles = [release, counted](const QString &) {
        release->acquire();
        counted->release();
        return qint64(7);
    };
    auto model = std::make_unique<FoldersStepModel>(store, blocked);
    model->load();
    model.reset();

    // One permit for each of the three folders. The counts signal as they pass, and the test waits
    // up to five seconds for all three before it lets the event loop deliver the results.
    release->release(3);
    ASSERT_TRUE(counted->tryAcquire(3, 5000));
    // Results of the counts may be waiting in the event loop by now; handling them must not touch
    // the destroyed model.
    QApplication::processEvents();
    SUCCEED() << "the late counts reached no step";
}

TEST_F(FoldersStepModelTest, savesNothingBeforeContinue)
{
    // The spy is on the store, so any write by load or setOn would show up.
    QSignalSpy saves(&store, &SettingsStore::settingsChanged);
    FoldersStepModel model(store, sources());
    model.load();
    model.setOn(1, false);
    model.setOn(2, true);
    EXPECT_EQ(saves.size(), 0);
    EXPECT_EQ(restarts, 0);
}

TEST_F(FoldersStepModelTest, putsTheChosenFoldersFirstAndKeepsTheOnesNotOffered)
{
    store.update([&](AppSettings &settings) {
        // Desktop is stored twice, once with a tilde and once in full. Turning it off has to
        // remove both spellings, while Scans, which is not offered, has to stay.
        settings.documentFolders = {QStringLiteral("~/Downloads"), QStringLiteral("~/Desktop"),
                                    QStringLiteral("~/Scans"), home + QStringLiteral("/Desktop")};
    });
    FoldersStepModel desktopOff(store, sources());
    desktopOff.load();
    desktopOff.setOn(1, false);
    // Connected after the settings were prepared, so only the signals of the save are counted.
    QSignalSpy saves(&store, &SettingsStore::settingsChanged);
    QSignalSpy saved(&desktopOff, &FoldersStepModel::saved);
    // The value -1 stands for a signal that never came. The slot notes the number of restarts at
    // the moment of saved, so 1 proves that the restart came before the signal.
    int restartsWhenSaved = -1;
    QObject::connect(&desktopOff, &FoldersStepModel::saved, [&] { restartsWhenSaved = restarts; });

    desktopOff.save();

    EXPECT_EQ(store.settings().documentFolders, (QStringList{QStringLiteral("~/Downloads"), QStringLiteral("~/Scans")}));
    EXPECT_EQ(saves.size(), 3);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(restartsWhenSaved, 1) << "the flow moves on after the restart";
    EXPECT_EQ(saved.size(), 1);

    // Starts from what the first model saved, Downloads and Scans. Desktop is turned on again and
    // lands before Scans, because offered folders are written first and in the order offered.
    FoldersStepModel bothOn(store, sources());
    bothOn.load();
    bothOn.setOn(1, true);
    bothOn.save();
    EXPECT_EQ(store.settings().documentFolders,
              (QStringList{QStringLiteral("~/Downloads"), QStringLiteral("~/Desktop"), QStringLiteral("~/Scans")}));
}

TEST_F(FoldersStepModelTest, putsAChosenDriveFirstInTheSyncedFoldersAndTurnsDocumentsOn)
{
    store.update([&](AppSettings &settings) {
        settings.documentsEnabled = false;
        settings.syncedFolders = {QStringLiteral("/mnt/other drive")};
    });
    FoldersStepModel model(store, sources());
    model.load();
    model.setOn(0, false);
    model.setOn(1, false);
    model.setOn(2, true);

    // Documents were off when the model loaded; choosing a folder has to turn them on, or the
    // choice would have no effect. The other drive's entry is not offered and must stay behind the
    // chosen one.
    model.save();

    const AppSettings settings = store.settings();
    EXPECT_EQ(settings.syncedFolders, (QStringList{drives[0].path, QStringLiteral("/mnt/other drive")}));
    EXPECT_EQ(settings.documentFolders, QStringList{}) << "Downloads and Desktop were offered and left off";
    EXPECT_TRUE(settings.documentsEnabled);
}

TEST_F(FoldersStepModelTest, storesAVanishedDriveAsADocumentFolderWithTildeOnlyBelowHome)
{
    const QString belowHome = home + QStringLiteral("/Nextcloud");
    // With a home of /home/ana this is /home/anaBox/Work: it begins with the same letters but is
    // not inside the home folder. A plain prefix test would wrongly shorten it, so the slash after
    // the home path matters.
    const QString besideHome = home + QStringLiteral("Box/Work");
    drives = {{QStringLiteral("Box (Work)"), besideHome}, {QStringLiteral("Nextcloud"), belowHome}};
    // Both drives are listed as synced, so load turns their switches on, at index 2 and 3.
    store.update([&](AppSettings &settings) { settings.syncedFolders = {besideHome, belowHome}; });
    FoldersStepModel model(store, sources());
    model.load();
    model.setOn(0, false);
    model.setOn(1, false);
    // The drives disappear between load and save. save looks for them again, finds none and must
    // store the chosen paths as ordinary document folders, not as synced ones.
    drives.clear();

    model.save();

    EXPECT_EQ(store.settings().documentFolders, (QStringList{besideHome, QStringLiteral("~/Nextcloud")}));
    EXPECT_EQ(store.settings().syncedFolders, QStringList{});
}

}
