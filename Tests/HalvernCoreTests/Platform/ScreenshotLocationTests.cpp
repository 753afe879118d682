/*
 * Checks how the folder for GNOME's screenshots is read and written through gsettings. The fixture
 * builds a GnomeScreenshotLocation from a fake runner, a program path, a desktop name and schema
 * folders, so that support, arguments and failures are tested without touching the user's own
 * settings. The text format of the value is tested through the static pair settingValue and
 * folderOf. The last two tests start real programs through processRunner to check exit status,
 * output and the time limit.
 */
#include "HalvernCore/Platform/ScreenshotLocation.h"

#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

namespace {

struct Call
{
    QString program;
    QStringList arguments;
    int limit = 0;
};

// A runner scripted with one outcome, recording every call.
struct FakeRunner
{
    ProgramRun outcome{ProgramRun::Outcome::exited, 0, {}};
    QList<Call> calls;

    // The returned function captures this object by pointer and reads outcome at call time, so a
    // test may change outcome even after a location was built. The FakeRunner must outlive any
    // location that holds the function.
    ProgramRunner runner()
    {
        return [this](const QString &program, const QStringList &arguments, int limit) {
            calls.append({program, arguments, limit});
            return outcome;
        };
    }
};

class GnomeLocation : public ::testing::Test
{
protected:
    void SetUp() override { m_folder.write(QStringLiteral("schemas/org.gnome.gnome-screenshot.gschema.xml"), "<schemalist/>"); }

    GnomeScreenshotLocation location(const QString &desktop = QStringLiteral("GNOME"))
    {
        // The first folder is never created and the second is the one SetUp fills, so support
        // depends on the search going on past a missing folder.
        return GnomeScreenshotLocation(m_runner.runner(), QStringLiteral("/usr/bin/gsettings"), desktop,
                                       {m_folder.filePath(QStringLiteral("none")), m_folder.filePath(QStringLiteral("schemas"))});
    }

    TestFolder m_folder;
    FakeRunner m_runner;
};

TEST_F(GnomeLocation, isSupportedOnlyOnGnomeWithTheToolsSchemaAndGsettings)
{
    // The desktop name is a colon-separated list, matched entry by entry and without regard to
    // case: "ubuntu:GNOME" passes by its second entry, while "NOTGNOME" fails although it contains
    // the word.
    const struct
    {
        const char *desktop;
        bool supported;
    } desktops[] = {{"GNOME", true}, {"ubuntu:GNOME", true}, {"GNOME-Classic:GNOME", true}, {"gnome", true},
                    {"KDE", false}, {"XFCE", false}, {"", false}, {"NOTGNOME", false}};
    for (const auto &desktop : desktops)
        EXPECT_EQ(location(QString::fromUtf8(desktop.desktop)).isSupported(), desktop.supported) << desktop.desktop;

    const GnomeScreenshotLocation noSchema(m_runner.runner(), QStringLiteral("/usr/bin/gsettings"), QStringLiteral("GNOME"),
                                           {m_folder.filePath(QStringLiteral("none"))});
    EXPECT_FALSE(noSchema.isSupported());
    const GnomeScreenshotLocation noProgram(m_runner.runner(), QString(), QStringLiteral("GNOME"),
                                            {m_folder.filePath(QStringLiteral("schemas"))});
    EXPECT_FALSE(noProgram.isSupported());
    EXPECT_EQ(location().toolName(), QStringLiteral("GNOME Screenshot"));
    // Asking for support or for the tool's name must not start a program.
    EXPECT_TRUE(m_runner.calls.isEmpty());
}

TEST_F(GnomeLocation, writesTheFoldersFileUriThroughGsettingsWithoutAShell)
{
    GnomeScreenshotLocation gnome = location();
    EXPECT_NO_THROW(gnome.set(QStringLiteral("/home/al/Pictures/Tallowin/Inbox")));

    ASSERT_EQ(m_runner.calls.size(), 1);
    EXPECT_EQ(m_runner.calls[0].program, QStringLiteral("/usr/bin/gsettings"));
    // The value carries its own single quotes because gsettings parses it as GVariant text. With
    // no shell in between, nothing strips them.
    EXPECT_EQ(m_runner.calls[0].arguments,
              (QStringList{QStringLiteral("set"), QStringLiteral("org.gnome.gnome-screenshot"),
                           QStringLiteral("auto-save-directory"), QStringLiteral("'file:///home/al/Pictures/Tallowin/Inbox'")}));
    EXPECT_EQ(m_runner.calls[0].limit, 5000);
}

TEST_F(GnomeLocation, reportsEveryWayTheWriteCanFail)
{
    const struct
    {
        const char *name;
        ProgramRun run;
    } failures[] = {
        {"exit 1", {ProgramRun::Outcome::exited, 1, {}}},
        {"not started", {ProgramRun::Outcome::notStarted, -1, {}}},
        {"timed out", {ProgramRun::Outcome::timedOut, -1, {}}},
    };
    for (const auto &failure : failures) {
        m_runner.outcome = failure.run;
        GnomeScreenshotLocation gnome = location();
        EXPECT_THROW(gnome.set(QStringLiteral("/home/al/Inbox")), ScreenshotLocationError) << failure.name;
    }
    // Drops the calls recorded by the loop, so that the empty list below shows an unsupported
    // desktop being refused before anything runs.
    m_runner.calls.clear();
    GnomeScreenshotLocation kde = location(QStringLiteral("KDE"));
    EXPECT_THROW(kde.set(QStringLiteral("/home/al/Inbox")), ScreenshotLocationError);
    EXPECT_TRUE(m_runner.calls.isEmpty());
}

TEST_F(GnomeLocation, readsTheCurrentFolder)
{
    // gsettings prints the quoted value with a line break after it. Quotes and line break must go,
    // and %20 must become the space in "My Shots".
    m_runner.outcome = {ProgramRun::Outcome::exited, 0, "'file:///home/al/My%20Shots'\n"};
    EXPECT_EQ(location().current(), QStringLiteral("/home/al/My Shots"));
    EXPECT_EQ(m_runner.calls.constFirst().arguments,
              (QStringList{QStringLiteral("get"), QStringLiteral("org.gnome.gnome-screenshot"), QStringLiteral("auto-save-directory")}));

    // An empty setting reads as no folder, not as an empty path.
    m_runner.outcome = {ProgramRun::Outcome::exited, 0, "''\n"};
    EXPECT_EQ(location().current(), std::nullopt);
    // This output alone would parse to a folder, so it is exit code 1 that has to make the result
    // empty.
    m_runner.outcome = {ProgramRun::Outcome::exited, 1, "'file:///x'"};
    EXPECT_EQ(location().current(), std::nullopt);
    EXPECT_EQ(ScreenshotLocation().current(), std::nullopt);
}

TEST(GnomeScreenshotLocation, quotesAnyFolderSoItReadsBack)
{
    // An apostrophe or a backslash would end or alter a quoted value, and the per cent sign and
    // the accented letter need encoding in a URI. Each folder must survive the way out and back.
    for (const QString &folder : {QStringLiteral("/home/al/Inbox"), QStringLiteral("/home/al/it's here"),
                                  QStringLiteral("/home/al/back\\slash"), QStringLiteral("/home/al/Bilder/Écran 100%")}) {
        const QString value = GnomeScreenshotLocation::settingValue(folder);
        EXPECT_TRUE(value.startsWith(u"'file:///")) << folder.toStdString();
        EXPECT_EQ(GnomeScreenshotLocation::folderOf(value.toUtf8()), folder);
    }
    // The doubled backslash is one character in the setting, which escapes the apostrophe inside
    // the quoted text.
    EXPECT_EQ(GnomeScreenshotLocation::settingValue(QStringLiteral("/home/al/it's")), QStringLiteral("'file:///home/al/it\\'s'"));
    // Unquoted text, another scheme and a path without a scheme give no folder instead of a guess.
    for (const char *garbage : {"", "nothing", "'https://example.com/x'", "'relative/path'"})
        EXPECT_EQ(GnomeScreenshotLocation::folderOf(garbage), std::nullopt) << garbage;
}

TEST(ScreenshotLocation, supportsNothingByDefault)
{
    ScreenshotLocation nowhere;
    EXPECT_FALSE(nowhere.isSupported());
    EXPECT_TRUE(nowhere.toolName().isEmpty());
    // The base class refuses with an error, so a caller cannot mistake a write that did nothing
    // for a success.
    EXPECT_THROW(nowhere.set(QStringLiteral("/home/al/Inbox")), ScreenshotLocationError);
}

TEST(ScreenshotLocationRunner, readsTheExitStatusAndOutput)
{
    const ProgramRunner run = GnomeScreenshotLocation::processRunner();

    const ProgramRun echoed = run(QStringLiteral("/bin/echo"), {QStringLiteral("a b"), QStringLiteral("$HOME")}, 5000);
    EXPECT_EQ(echoed.outcome, ProgramRun::Outcome::exited);
    EXPECT_EQ(echoed.exitCode, 0);
    EXPECT_EQ(echoed.output, "a b $HOME\n") << "arguments reach the program as they are, with no shell";

    const ProgramRun failed = run(QStringLiteral("/bin/false"), {}, 5000);
    // A program that ran and failed still counts as exited, so callers have to look at exitCode as
    // well as outcome.
    EXPECT_EQ(failed.outcome, ProgramRun::Outcome::exited);
    EXPECT_EQ(failed.exitCode, 1);

    const ProgramRun missing = run(QStringLiteral("/nonexistent/gsettings"), {}, 5000);
    EXPECT_EQ(missing.outcome, ProgramRun::Outcome::notStarted);
}

TEST(ScreenshotLocationRunner, leavesAProgramThatOutlivesTheLimitRunning)
{
    const TestFolder folder;
    const QString mark = folder.filePath(QStringLiteral("finished"));
    const ProgramRunner run = GnomeScreenshotLocation::processRunner();

    // With sh -c the argument after the script becomes $0, so the script touches mark after 0.4
    // seconds, well past the limit of 100 milliseconds.
    const ProgramRun slow = run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.4; touch \"$0\""), mark}, 100);

    EXPECT_EQ(slow.outcome, ProgramRun::Outcome::timedOut);
    // Shows that the call came back before the program was done. The wait below then gives the
    // file up to five seconds to appear, which needs the program to be still alive.
    EXPECT_FALSE(QFile::exists(mark));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mark); }, 5000)) << "the program was killed";

    // From a pool thread, as the Capture page runs it.
    const QString poolMark = folder.filePath(QStringLiteral("finished from the pool"));
    // The lambda holds run and poolMark by reference, so the future has to finish before they
    // leave scope.
    QFuture<ProgramRun> pooled = QtConcurrent::run([&] {
        return run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.4; touch \"$0\""), poolMark}, 100);
    });
    pooled.waitForFinished();
    EXPECT_EQ(pooled.result().outcome, ProgramRun::Outcome::timedOut);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(poolMark); }, 5000)) << "the program was killed";
}

}
