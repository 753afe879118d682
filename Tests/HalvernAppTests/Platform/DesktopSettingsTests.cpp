#include "HalvernApp/Platform/DesktopSettings.h"

#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernApp/Settings/AppAppearance.h"
#include "HalvernApp/Style/Motion.h"

#include "PrivateBus.h"
#include "QtPrinters.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/types.h>

namespace {

using Appearance = AppPalette::Appearance;


// The desktop's settings portal: answers Read for what it holds and signals a change.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QHash<QString, QVariant> values; // "group/key"

    void change(const QString &group, const QString &key, const QVariant &value)
    {
        // Stored before the signal goes out, so a Read made in answer to the signal already finds
        // the new value.
        values.insert(group + u'/' + key, value);
        emit SettingChanged(group, key, QDBusVariant(value));
    }

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        const auto found = values.constFind(group + u'/' + key);
        if (found == values.constEnd()) {
            // Once an error reply is sent, Qt D-Bus ignores what the slot returns, so the empty
            // variant below never reaches the caller.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        // The portal's Read wraps the value in a second variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*found)));
    }

signals:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

// A gsettings program of the test's own: "get" answers from files in its folder, and
// "monitor" prints each line written to the folder's "changes" file (one process, as the real
// one is, whose pid it leaves in "monitor.pid"); a "hold" file makes every answer wait until
// it is removed. A "quiet" file makes the monitor wait for changes that never come, as the
// real one does, rather than follow the file (tail ends once no one reads it).
class FakeGsettings
{
public:
    FakeGsettings()
    {
        // The arguments come in gsettings' own order: command, schema, key. So $3 names the file
        // that holds the answer, and the schema is not looked at. exec keeps the shell's pid,
        // which is why the number written by echo $$ is still right once tail or sleep has taken
        // over. tail starts at the first line, so a change announced before it runs is printed
        // too.
        const QString script = QStringLiteral(
            "#!/bin/sh\n"
            "here=\"$(dirname \"$0\")\"\n"
            "while [ -e \"$here/hold\" ]; do sleep 0.02; done\n"
            "if [ \"$1\" = get ]; then\n"
            "  [ -f \"$here/$3\" ] || { echo 'No such key' >&2; exit 1; }\n"
            "  cat \"$here/$3\"; exit 0\n"
            "fi\n"
            "if [ \"$1\" = monitor ]; then\n"
            "  touch \"$here/changes\"\n"
            "  echo $$ > \"$here/monitor.pid\"\n"
            "  [ -e \"$here/quiet\" ] && exec sleep 600\n"
            "  exec tail -n +1 -f \"$here/changes\"\n"
            "fi\n");
        QFile file(path());
        file.open(QIODevice::WriteOnly);
        file.write(script.toUtf8());
        // Closed before it is run: this flushes the script, and Linux can refuse to execute a file
        // that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path() const { return m_folder.filePath(QStringLiteral("gsettings")); }
    QString folder() const { return m_folder.path(); }
    // Replaces the whole answer for a key. The caller gives the value as gsettings prints it, with
    // quotes around a string: "'default'", but plain "true".
    void set(const QString &key, const QByteArray &printed) { write(key, printed + '\n', QIODevice::WriteOnly); }
    // Appends, because tail follows the file's growth; a line has the form "key: value", as in
    // "gtk-theme: 'Adwaita'".
    void announce(const QByteArray &line) { write(QStringLiteral("changes"), line + '\n', QIODevice::Append); }
    // The script looks for this file as it starts, so hold() must come before the program is run.
    // It delays get and monitor alike.
    void hold() { write(QStringLiteral("hold"), {}, QIODevice::WriteOnly); }
    void quiet() { write(QStringLiteral("quiet"), {}, QIODevice::WriteOnly); }
    void release() { QFile::remove(m_folder.filePath(QStringLiteral("hold"))); }

private:
    void write(const QString &name, const QByteArray &bytes, QIODevice::OpenMode mode)
    {
        // The file is closed as it goes out of scope, so the bytes are on disk for the script when
        // this returns.
        QFile file(m_folder.filePath(name));
        file.open(mode);
        file.write(bytes);
    }

    // Deleted together with the script when the fake is destroyed, so the tests declare the fake
    // before the DesktopSettings that runs it.
    QTemporaryDir m_folder;
};

// No connection is ever made under this name, and Qt answers an unknown name with a disconnected
// object, so no portal can be reached through it.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("no-bus"));
}

// Set in the copy of this program that starts a monitor and is killed.
constexpr const char *killedAppVariable = "TALLOWIN_KILLED_WITH_A_MONITOR";

bool running(pid_t pid)
{
    // Signal 0 delivers nothing and only asks whether the process can be signalled.
    if (::kill(pid, 0) != 0)
        return false;
    // A zombie has ended; only its parent has yet to collect it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The process may end between the two looks, and then its /proc entry is gone.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program's name stands in brackets and may hold a ')' itself, so the last one counts. In
    // "42 (sleep) Z 1" it is at index 9, and the state letter is two further on, at 11. A line
    // without a bracket counts as running, and the caller's polling looks again.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

TEST(DesktopSettings, followsThePortalsColorSchemeWhileRunning)
{
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "needs dbus-daemon";
    QDBusConnection server = bus.connect(QStringLiteral("portal-side"));
    FakePortal portal;
    // The portal's numbers are 0 for no preference, 1 for dark and 2 for light. The test goes
    // through 2, 1 and 0, so each step is a real change and must bring one more signal.
    portal.values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), QVariant::fromValue(uint(2)));
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    // The name is claimed after the object is in place, so whoever finds the service also finds
    // its settings.
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    DesktopSettings desktop(bus.connect(QStringLiteral("app-side")), QString());
    // Attached before start(), so that the first answer cannot slip past the spy.
    QSignalSpy changed(&desktop, &DesktopSettings::colorSchemeChanged);
    desktop.start();
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(desktop.colorScheme(), Appearance::light);

    portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                  QVariant::fromValue(uint(1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == 2; }, 5000));
    EXPECT_EQ(desktop.colorScheme(), Appearance::dark);

    portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                  QVariant::fromValue(uint(0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == 3; }, 5000));
    EXPECT_EQ(desktop.colorScheme(), std::nullopt);
}

TEST(DesktopSettings, aPortalWithoutAPreferenceLeavesItToTheThemeName)
{
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "needs dbus-daemon";
    QDBusConnection server = bus.connect(QStringLiteral("portal-side"));
    FakePortal portal;
    // A 0 from the portal is an answer without a choice. The scheme must then come from gsettings,
    // where 'default' leaves it to the theme name, and "Adwaita-dark" gives dark.
    portal.values.insert(QStringLiteral("org.freedesktop.appearance/color-scheme"), QVariant::fromValue(uint(0)));
    // A portal that answers everything it is asked, as the desktop's own do.
    portal.values.insert(QStringLiteral("org.gnome.desktop.interface/enable-animations"), QVariant::fromValue(true));
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    FakeGsettings gsettings;
    gsettings.set(QStringLiteral("color-scheme"), "'default'");
    gsettings.set(QStringLiteral("gtk-theme"), "'Adwaita-dark'");

    DesktopSettings desktop(bus.connect(QStringLiteral("app-side")), gsettings.path());
    desktop.start();

    // Waits for the final state, not for a number of signals, since the portal and gsettings
    // answer independently of each other.
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.colorScheme() == Appearance::dark; }, 5000));
}

TEST(DesktopSettings, readsGsettingsWhereNoPortalRunsAndFollowsItsChanges)
{
    FakeGsettings gsettings;
    gsettings.set(QStringLiteral("color-scheme"), "'default'");
    gsettings.set(QStringLiteral("gtk-theme"), "'Adwaita-dark'");
    gsettings.set(QStringLiteral("enable-animations"), "true");
    DesktopSettings desktop(noBus(), gsettings.path());
    QSignalSpy scheme(&desktop, &DesktopSettings::colorSchemeChanged);
    QSignalSpy animations(&desktop, &DesktopSettings::animationsChanged);

    desktop.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scheme.isEmpty() && !animations.isEmpty(); }, 5000));
    EXPECT_EQ(desktop.colorScheme(), Appearance::dark);
    EXPECT_EQ(desktop.animationsEnabled(), true);

    // Only the theme is announced; together with the 'default' read at the start it gives no
    // preference. The 'prefer-dark' that follows then wins over the plain theme name.
    gsettings.announce("gtk-theme: 'Adwaita'");
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.size() == 2; }, 5000));
    EXPECT_EQ(desktop.colorScheme(), std::nullopt);
    gsettings.announce("color-scheme: 'prefer-dark'");
    gsettings.announce("enable-animations: false");
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.size() == 3 && animations.size() == 2; }, 5000));
    EXPECT_EQ(desktop.colorScheme(), Appearance::dark);
    EXPECT_EQ(desktop.animationsEnabled(), false);
}

TEST(DesktopSettings, readsAGnomeSchemeFromItsColorSchemeElseItsThemeName)
{
    // A stated preference beats the theme name: "prefer-light" with "Adwaita-dark" is light.
    // Otherwise a dark theme name gives dark, whatever the case of its letters, and a plain name
    // gives nullopt, not light.
    const struct
    {
        const char *colorScheme;
        const char *gtkTheme;
        std::optional<Appearance> expected;
    } cases[] = {
        {"prefer-dark", "Adwaita", Appearance::dark},
        {"prefer-light", "Adwaita-dark", Appearance::light},
        {"default", "Adwaita-dark", Appearance::dark},
        {"default", "Breeze-Dark", Appearance::dark},
        {"", "Adwaita", std::nullopt},
        {"default", "", std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(DesktopSettings::gnomeScheme(QString::fromUtf8(testCase.colorScheme),
                                               QString::fromUtf8(testCase.gtkTheme)),
                  testCase.expected)
            << testCase.colorScheme << " " << testCase.gtkTheme;
}

TEST(DesktopSettings, statesNothingWithoutAPortalOrGsettings)
{
    // Both values stay nullopt, which is distinct from light and from animations being off: nobody
    // has stated anything.
    DesktopSettings desktop(noBus(), QString());
    desktop.start();
    QTest::qWait(50); // ample for an answer, were there one
    EXPECT_EQ(desktop.colorScheme(), std::nullopt);
    EXPECT_EQ(desktop.animationsEnabled(), std::nullopt);
}

TEST(DesktopSettings, theAppFollowsTheDesktopsSwitchWhenItMatchesTheSystem)
{
    FakeGsettings gsettings;
    gsettings.set(QStringLiteral("color-scheme"), "'prefer-light'");
    DesktopSettings desktop(noBus(), gsettings.path());
    // The function is kept beyond this call and refers to a local object, so it has to be replaced
    // before the test ends.
    AppAppearance::setDesktopScheme([&desktop] { return desktop.colorScheme(); });
    AppAppearance::followDesktop(desktop);
    SettingsStore store;
    store.update([](AppSettings &settings) { settings.theme = QStringLiteral("system"); });
    QSignalSpy scheme(&desktop, &DesktopSettings::colorSchemeChanged);
    desktop.start();
    ASSERT_TRUE(scheme.wait(5000));
    EXPECT_EQ(AppPalette::appearanceOf(QApplication::palette()), Appearance::light);

    gsettings.announce("color-scheme: 'prefer-dark'");
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return AppPalette::appearanceOf(QApplication::palette()) == Appearance::dark; }, 5000));

    // A theme of its own holds against the desktop.
    store.update([](AppSettings &settings) { settings.theme = QStringLiteral("light"); });
    // The palette is dark at this point, so apply() has to turn it light before the desktop's next
    // changes can show whether they are ignored.
    AppAppearance::apply();
    // The desktop already stands at dark, so announcing 'prefer-dark' alone would change nothing;
    // going by way of 'default' makes it a change again.
    gsettings.announce("color-scheme: 'default'");
    gsettings.announce("color-scheme: 'prefer-dark'");
    QTest::qWait(200); // ample for the desktop's change to reach the palette, were it followed
    EXPECT_EQ(AppPalette::appearanceOf(QApplication::palette()), Appearance::light);

    // Drops the reference to the local desktop and stores "system" again, as both settings outlast
    // this test.
    AppAppearance::setDesktopScheme([] { return std::nullopt; });
    store.update([](AppSettings &settings) { settings.theme = QStringLiteral("system"); });
}

// An app that is killed, or crashes, runs no cleanup: its gsettings monitor must end all the
// same, not run on for good under init.
TEST(DesktopSettings, itsGsettingsMonitorEndsWhenTheAppIsKilled)
{
    // The test runs in two processes. The copy started further down finds the variable set, takes
    // this branch and never leaves it alive; the variable's value is the path of the fake
    // gsettings.
    if (qEnvironmentVariableIsSet(killedAppVariable)) {
        const QString program = qEnvironmentVariable(killedAppVariable);
        auto *desktop = new DesktopSettings(noBus(), program);
        desktop->start();
        const QString pidFile = QFileInfo(program).path() + QStringLiteral("/monitor.pid");
        // The shell creates the file before echo fills it, so the size is checked, not mere
        // existence. A timeout ends in an ordinary exit, which the parent tells apart from the
        // kill by its exit status.
        if (!QTest::qWaitFor([&] { return QFileInfo(pidFile).size() > 0; }, 10000))
            std::_Exit(EXIT_FAILURE);
        ::kill(::getpid(), SIGKILL);
    }
    FakeGsettings gsettings;
    gsettings.quiet();
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(killedAppVariable), gsettings.path());
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The filter makes the copy run this test alone. It repeats the test's name, so the two must
    // be renamed together.
    app.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=DesktopSettings.itsGsettingsMonitorEndsWhenTheAppIsKilled")});
    ASSERT_TRUE(app.waitForFinished(30000));
    ASSERT_EQ(app.exitStatus(), QProcess::CrashExit) << "the app was killed";
    QFile pidFile(gsettings.folder() + QStringLiteral("/monitor.pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly)) << "the monitor had started";
    const pid_t monitor = pid_t(pidFile.readAll().trimmed().toLongLong());
    ASSERT_GT(monitor, 0);

    // The monitor is not this process's child and cannot be waited for, so its pid is polled.
    const bool ended = QTest::qWaitFor([monitor] { return !running(monitor); }, 5000);

    // A monitor that failed the check is ended here, so it does not sleep on after the test run.
    if (!ended)
        ::kill(monitor, SIGKILL);
    EXPECT_TRUE(ended) << "gsettings monitor " << monitor << " outlived the app";
}

// The desktop's reduced-motion switch comes from gsettings here; a slow gsettings must not
// hold the UI thread, and its late answer still counts.
TEST(Motion, readsTheDesktopsAnimationSwitchWithoutWaitingForIt)
{
    FakeGsettings gsettings;
    gsettings.set(QStringLiteral("enable-animations"), "false");
    gsettings.hold();
    // The fake's folder comes first in PATH, so looking up gsettings by name finds the script. The
    // bus address leads nowhere, which keeps a real portal from answering instead.
    qputenv("PATH", (gsettings.folder() + u':' + qEnvironmentVariable("PATH")).toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    Motion::setReduced(std::nullopt);

    EXPECT_FALSE(Motion::reduced()); // unknown yet: the interface animates
    gsettings.release();

    // The sense is turned round: animations "false" means reduced motion is true. The wait runs
    // the event loop, which the late answer needs to get through.
    EXPECT_TRUE(QTest::qWaitFor([] { return Motion::reduced(); }, 5000));
}

}

#include "DesktopSettingsTests.moc"
