// scripts/install-desktop-entry, run as scripts/run runs it, into a data folder of the test's own.

#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

const QString script = QStringLiteral(TALLOWIN_SOURCE_DIR "/scripts/install-desktop-entry");

struct ToolRun
{
    // Stays -1 when the tool could not be started or ran out of time, so a check for exit code 0
    // fails then too.
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Both streams land in output, so a test finds a message whichever stream the tool wrote it
    // to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started at all; the default ToolRun then reports -1
    // and no output.
    if (!process.waitForFinished(30000))
        return {};
    return { process.exitCode(), QString::fromUtf8(process.readAll()) };
}

class EntryWorld
{
public:
    EntryWorld()
    {
        // The copy keeps PATH, so the script still finds its tools; the lines after it turn every
        // folder that script and xdg-mime look up from these variables towards the test folder.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("HOME", m_folder.filePath("home"));
        m_environment.insert("XDG_DATA_HOME", m_folder.filePath("home/.local/share"));
        m_environment.insert("XDG_CONFIG_HOME", m_folder.filePath("home/.config"));
        // The generic way of xdg-mime, whatever desktop the test runs under.
        for (const char *name : { "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID" })
            m_environment.remove(QString::fromLatin1(name));
    }

    QString applications() const { return m_folder.filePath("home/.local/share/applications"); }
    QString entry() const { return applications() + "/tallowin.desktop"; }
    QProcessEnvironment &environment() { return m_environment; }

    // A program file in a folder of that name.
    QString programIn(const QString &folderName) const
    {
        const QString path = m_folder.write(folderName + "/tallowin", "#!/bin/sh\n");
        // Replaces the whole mode: the owner may read, write and execute, and nobody else has any
        // right.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    ToolRun install(const QString &program) { return runTool(script, { program }, m_environment); }

private:
    TestFolder m_folder;
    QProcessEnvironment m_environment;
};

// The Exec key's program, read back by the Desktop Entry rules: the value's string escapes
// first, then the quoting of the command line, then "%%".
std::optional<QString> execProgram(const QString &entryText)
{
    // The last Exec line wins. With none, the value stays empty and fails the check for an opening
    // quote below.
    QString value;
    for (const QString &line : entryText.split('\n')) {
        if (line.startsWith("Exec="))
            value = line.mid(5);
    }
    QString unescaped;
    for (qsizetype index = 0; index < value.size(); ++index) {
        // First layer, the string escapes. A backslash in a folder name stands as four in the
        // file, becomes two here and one in the loop below; a "$" goes from two backslashes and
        // "$" to one and "$", then to "$" alone.
        if (value[index] == u'\\' && index + 1 < value.size()) {
            const QChar next = value[++index];
            // Any other escaped character stands for itself, which is how a doubled backslash
            // becomes one.
            unescaped += next == u's' ? u' ' : next == u'n' ? u'\n' : next == u't' ? u'\t' : next == u'r' ? u'\r' : next;
        } else {
            unescaped += value[index];
        }
    }
    if (!unescaped.startsWith(u'"'))
        return std::nullopt;
    QString program;
    qsizetype index = 1;
    // Second layer, the quoting. It starts behind the opening quote and stops at the first quote
    // without a backslash, or at the end of the text if there is none.
    for (; index < unescaped.size() && unescaped[index] != u'"'; ++index) {
        if (unescaped[index] == u'\\') {
            if (++index >= unescaped.size())
                return std::nullopt;
            const QChar next = unescaped[index];
            // Inside quotes only these four characters may be escaped. Any other escape makes the
            // entry invalid instead of being read leniently.
            if (!QStringLiteral("\"`$\\").contains(next))
                return std::nullopt;
            program += next;
        } else {
            program += unescaped[index];
        }
    }
    // The rest must be the closing quote and the %u field code, nothing more. Without a closing
    // quote the rest is empty and fails here as well.
    if (unescaped.mid(index) != QStringLiteral("\" %u"))
        return std::nullopt;
    // Undone last, since a doubled percent sign belongs to the field codes: "100%%" becomes
    // "100%".
    return program.replace("%%", "%");
}

QString readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so the caller's comparison fails with a
    // readable message.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(InstallDesktopEntry, writesAValidEntryWhoseExecNamesTheProgramExactly)
{
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty() || QStandardPaths::findExecutable("xdg-mime").isEmpty())
        GTEST_SKIP() << "needs desktop-file-utils and xdg-utils (scripts/setup)";
    // Together the names hold a space and each character that needs escaping in one of the layers:
    // quote, dollar, backslash, backtick and percent. The plain name shows that ordinary paths
    // work too.
    for (const QString &folderName : { QStringLiteral("a \"b\" $c"), QStringLiteral("back\\slash 100% `tick`"),
             QStringLiteral("plain") }) {
        EntryWorld world;
        const QString program = world.programIn(folderName);

        const ToolRun run = world.install(program);

        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        const ToolRun validation = runTool("desktop-file-validate", { world.entry() }, world.environment());
        EXPECT_EQ(validation.exitCode, 0) << validation.output.toStdString();
        // The validator can print warnings and still exit with 0, so its output has to be empty as
        // well.
        EXPECT_TRUE(validation.output.trimmed().isEmpty()) << validation.output.toStdString();
        EXPECT_EQ(execProgram(readAll(world.entry())), program) << readAll(world.entry()).toStdString();
        for (const char *scheme : { "tallowin", "dunmarrow", "halvern" }) {
            // Asked in the world's own environment, so the answer comes from the test's home
            // folder and shows that the script made the entry the handler of each scheme.
            const ToolRun query = runTool("xdg-mime", { "query", "default", QStringLiteral("x-scheme-handler/") + scheme },
                world.environment());
            EXPECT_EQ(query.output.trimmed(), "tallowin.desktop") << scheme;
        }
    }
}

TEST(InstallDesktopEntry, aSecondRunReplacesTheEntryAndLeavesNothingElse)
{
    EntryWorld world;
    const QString first = world.programIn("first");
    const QString second = world.programIn("second");
    ASSERT_EQ(world.install(first).exitCode, 0);

    const ToolRun run = world.install(second);

    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    QStringList entries = QDir(world.applications()).entryList(QDir::Files | QDir::Hidden);
    // update-desktop-database writes this cache. Where that tool is not installed there is nothing
    // to remove, and the comparison holds all the same.
    entries.removeAll("mimeinfo.cache");
    EXPECT_EQ(entries, QStringList{ "tallowin.desktop" });
    EXPECT_EQ(execProgram(readAll(world.entry())), second);
}

TEST(InstallDesktopEntry, refusesAPathWithALineBreakAndWritesNothing)
{
    EntryWorld world;
    const QString program = world.programIn("two\nlines");

    const ToolRun run = world.install(program);

    EXPECT_NE(run.exitCode, 0);
    // An exit code of -1 would pass the check above too; the message shows that the script itself
    // refused the path.
    EXPECT_TRUE(run.output.contains("line break")) << run.output.toStdString();
    EXPECT_FALSE(QFile::exists(world.entry()));
}

TEST(InstallDesktopEntry, skipsMissingDesktopToolsWithALineEach)
{
    EntryWorld world;
    const QString program = world.programIn("plain");
    // Only what the script itself needs, without xdg-mime and update-desktop-database.
    TestFolder tools;
    // PATH will hold nothing but links to these tools, which hides the two desktop tools even on a
    // machine that has them.
    for (const char *tool : { "bash", "env", "mkdir", "mktemp", "chmod", "mv", "rm", "dirname" }) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        ASSERT_FALSE(found.isEmpty()) << tool;
        ASSERT_TRUE(QFile::link(found, tools.filePath(QString::fromLatin1(tool))));
    }
    world.environment().insert("PATH", tools.path());

    // bash is started by its full path, so it needs no lookup; what the script calls by name is
    // then searched in the reduced PATH.
    const ToolRun run = runTool(tools.filePath("bash"), { script, program }, world.environment());

    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(QFile::exists(world.entry()));
    EXPECT_EQ(run.output.count("update-desktop-database is not installed; skipped"), 1) << run.output.toStdString();
    // One line in all, although there are three schemes to register.
    EXPECT_EQ(run.output.count("xdg-mime is not installed; skipped"), 1) << run.output.toStdString();
}

TEST(InstallDesktopEntry, installsTheIconsTheBuildDrewBesideTheProgram)
{
    EntryWorld world;
    const QString program = world.programIn("build/bin");
    // The program lies in build/bin, so this path leads to build/share/icons/hicolor.
    const QString icons = QFileInfo(program).absolutePath() + "/../share/icons/hicolor";
    for (const QString &icon : { QStringLiteral("48x48/apps/tallowin.png"), QStringLiteral("scalable/apps/tallowin.svg") }) {
        QDir().mkpath(QFileInfo(icons + "/" + icon).absolutePath());
        QFile file(icons + "/" + icon);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each icon's content is its own relative path, so the checks below would also notice two
        // icons that changed places.
        file.write(icon.toUtf8());
    }

    const ToolRun run = world.install(program);

    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QString themed = world.environment().value("XDG_DATA_HOME") + "/icons/hicolor/";
    EXPECT_EQ(readAll(themed + "48x48/apps/tallowin.png"), "48x48/apps/tallowin.png");
    EXPECT_EQ(readAll(themed + "scalable/apps/tallowin.svg"), "scalable/apps/tallowin.svg");
    // The line breaks on both sides make this match a whole line: a bare theme name, without
    // folder or file ending.
    EXPECT_TRUE(readAll(world.entry()).contains("\nIcon=tallowin\n"));
}

}
