#include "HalvernCore/Platform/LoginItem.h"

#include "FileChecks.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

struct ExecCase
{
    const char *name;
    QString path;
    QString exec; // as written after "Exec="
};

TEST(LoginItem, quotesTheProgramPathForTheExecKey)
{
    const ExecCase cases[] = {
        {"plain", QStringLiteral("/usr/bin/tallowin"), QStringLiteral("\"/usr/bin/tallowin\"")},
        {"space", QStringLiteral("/opt/My Apps/tallowin"), QStringLiteral("\"/opt/My Apps/tallowin\"")},
        {"double quote", QStringLiteral("/opt/a\"b/tallowin"), QStringLiteral("\"/opt/a\\\\\"b/tallowin\"")},
        {"dollar", QStringLiteral("/opt/$HOME/tallowin"), QStringLiteral("\"/opt/\\\\$HOME/tallowin\"")},
        {"backtick", QStringLiteral("/opt/`id`/tallowin"), QStringLiteral("\"/opt/\\\\`id\\\\`/tallowin\"")},
        {"percent", QStringLiteral("/opt/100%u/tallowin"), QStringLiteral("\"/opt/100%%u/tallowin\"")},
        {"backslash", QStringLiteral("/opt/a\\b/tallowin"), QStringLiteral("\"/opt/a\\\\\\\\b/tallowin\"")},
    };
    for (const ExecCase &testCase : cases)
        EXPECT_EQ(LoginItem::execValue(testCase.path), testCase.exec) << testCase.name;
}

TEST(LoginItem, refusesAPathThatWouldBreakTheEntry)
{
    const TestFolder folder;
    for (const QString &path : {QStringLiteral("/opt/a\nExec=evil"), QStringLiteral("/opt/a\rb"), QStringLiteral("/opt/a\tb")}) {
        EXPECT_THROW(LoginItem::execValue(path), LoginItemError);
        const LoginItem item(folder.path(), path);
        EXPECT_THROW(item.registerItem(), LoginItemError);
        EXPECT_FALSE(QFile::exists(item.filePath()));
    }
}

TEST(LoginItem, writesAnEntryTheDesktopToolsAccept)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is installed by scripts/setup";
    const TestFolder folder;
    for (const QString &program : {QStringLiteral("/usr/bin/tallowin"), QStringLiteral("/opt/My \"odd\" $dir/100%/a\\b`c`/tallowin")}) {
        const LoginItem item(folder.filePath(QStringLiteral("autostart")), program);
        item.registerItem();

        QProcess validate;
        validate.start(validator, {item.filePath()});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString()
                                          << validate.readAllStandardError().toStdString();
        const QByteArray entry = bytesOf(item.filePath());
        EXPECT_TRUE(entry.contains("\nExec=" + LoginItem::execValue(program).toUtf8() + "\n"));
        // Skipped by the desktop once the program is gone, its own backslashes escaped.
        EXPECT_TRUE(entry.contains("\nTryExec=" + QString(program).replace("\\", "\\\\").toUtf8() + "\n"));
        EXPECT_TRUE(entry.contains("\nIcon=tallowin\n"));
        EXPECT_FALSE(entry.contains("launchAtLogin"));
    }
}

TEST(LoginItem, readsWhetherTheDesktopStartsTheEntry)
{
    const TestFolder folder;
    const LoginItem item(folder.path(), QStringLiteral("/usr/bin/tallowin"));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    item.registerItem();
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);

    const struct
    {
        const char *name;
        QByteArray entry;
        LoginItem::Status status;
    } cases[] = {
        {"hidden", "[Desktop Entry]\nType=Application\nExec=tallowin\nHidden=true\n", LoginItem::Status::notRegistered},
        {"GNOME switch off", "[Desktop Entry]\nExec=tallowin\nX-GNOME-Autostart-enabled=false\n",
         LoginItem::Status::notRegistered},
        {"GNOME switch on", "[Desktop Entry]\nExec=tallowin\nX-GNOME-Autostart-enabled=true\n", LoginItem::Status::enabled},
        {"hidden false", "[Desktop Entry]\nExec=tallowin\nHidden=false\n", LoginItem::Status::enabled},
        {"keys of another group", "[Desktop Entry]\nExec=tallowin\n[Desktop Action x]\nHidden=true\n",
         LoginItem::Status::enabled},
    };
    for (const auto &testCase : cases) {
        folder.write(LoginItem::entryName, testCase.entry);
        EXPECT_EQ(item.status(), testCase.status) << testCase.name;
    }
}

TEST(LoginItem, registeringReplacesAnEntryThePersonSwitchedOff)
{
    const TestFolder folder;
    folder.write(LoginItem::entryName, "[Desktop Entry]\nExec=old\nHidden=true\n");
    const LoginItem item(folder.path(), QStringLiteral("/usr/bin/tallowin"));

    item.registerItem();

    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    EXPECT_FALSE(bytesOf(item.filePath()).contains("Hidden"));
}

TEST(LoginItem, unregisteringRemovesOnlyItsOwnEntry)
{
    const TestFolder folder;
    const QString other = folder.write(QStringLiteral("other.desktop"), "[Desktop Entry]\nExec=other\n");
    const LoginItem item(folder.path(), QStringLiteral("/usr/bin/tallowin"));
    item.registerItem();

    item.unregisterItem();
    item.unregisterItem();

    EXPECT_FALSE(QFile::exists(item.filePath()));
    EXPECT_EQ(bytesOf(other), "[Desktop Entry]\nExec=other\n");
}

TEST(LoginItem, failsWhenTheAutostartFolderCannotBeMade)
{
    // A plain file where the folder belongs stops even root.
    const TestFolder folder;
    const QString blocker = folder.write(QStringLiteral("config"), "not a folder");
    const LoginItem item(blocker + QStringLiteral("/autostart"), QStringLiteral("/usr/bin/tallowin"));

    EXPECT_THROW(item.registerItem(), LoginItemError);
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
}

}
