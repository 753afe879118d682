// The built tallowin program, started as the desktop starts it: offscreen, in a home folder
// of its own, with no session bus to reach.

#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class ProgramWorld
{
public:
    ProgramWorld()
    {
        const QString home = m_folder.filePath("home");
        const QString runtime = m_folder.filePath("runtime");
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_LOGGING_RULES" })
            m_environment.remove(QString::fromLatin1(name));
        m_environment.insert("HOME", home);
        m_environment.insert("XDG_DATA_HOME", home + "/.local/share");
        m_environment.insert("XDG_CONFIG_HOME", home + "/.config");
        m_environment.insert("XDG_CACHE_HOME", home + "/.cache");
        m_environment.insert("XDG_STATE_HOME", home + "/.local/state");
        m_environment.insert("XDG_RUNTIME_DIR", runtime);
        m_environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_environment.insert("QT_FORCE_STDERR_LOGGING", "1");
        // No desktop to reach: not the person's keychain, nor their notifications.
        m_environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_folder.filePath("no-bus"));
    }

    QString home() const { return m_folder.filePath("home"); }

    std::unique_ptr<QProcess> start(const QStringList &arguments = {}) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(TALLOWIN_PROGRAM), arguments);
        return process;
    }

private:
    TestFolder m_folder;
    QProcessEnvironment m_environment;
};

// Reads the program's output until it holds the text; everything read so far is kept.
bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &text, int milliseconds = 20000)
{
    QElapsedTimer waited;
    waited.start();
    while (!output.contains(text) && waited.elapsed() < milliseconds) {
        if (process.state() == QProcess::NotRunning) {
            output += process.readAll();
            break;
        }
        process.waitForReadyRead(100);
        output += process.readAll();
    }
    return output.contains(text);
}

TEST(TallowinProgram, runsOffscreenUntilTerminatedAndThenQuitsCleanly)
{
    const ProgramWorld world;
    auto app = world.start();
    ASSERT_TRUE(app->waitForStarted());
    QByteArray output;
    ASSERT_TRUE(waitForOutput(*app, output, "Tallowin launching")) << output.toStdString();

    ::kill(pid_t(app->processId()), SIGTERM);

    ASSERT_TRUE(app->waitForFinished(20000)) << output.toStdString();
    output += app->readAll();
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output.count("Tallowin terminating"), 1) << output.toStdString();
}

TEST(TallowinProgram, aSecondLaunchHandsItsLinkToTheRunningAppAndEnds)
{
    const ProgramWorld world;
    auto app = world.start();
    QByteArray output;
    ASSERT_TRUE(waitForOutput(*app, output, "Tallowin launching")) << output.toStdString();

    for (const QString &ignored : { QStringLiteral("x-other://a"), QStringLiteral("tallowin://") + QString(3000, u'f') }) {
        auto second = world.start({ ignored });
        ASSERT_TRUE(second->waitForFinished(10000));
        EXPECT_EQ(second->exitCode(), 0);
    }
    auto second = world.start({ "tallowin://files" });
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(second->readAll().contains("Tallowin launching")) << "the second launch does not start the app";

    ASSERT_TRUE(waitForOutput(*app, output, "Opening link tallowin://files")) << output.toStdString();
    EXPECT_EQ(output.count("Opening link"), 1) << "the other arguments were ignored";
    ::kill(pid_t(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(20000));
    EXPECT_EQ(app->exitCode(), 0);
}

TEST(TallowinProgram, quitsTheSameWayOnInterruptAndHangup)
{
    for (const int signalNumber : { SIGINT, SIGHUP }) {
        const ProgramWorld world;
        auto app = world.start();
        QByteArray output;
        ASSERT_TRUE(waitForOutput(*app, output, "Tallowin launching")) << output.toStdString();

        ::kill(pid_t(app->processId()), signalNumber);

        ASSERT_TRUE(app->waitForFinished(20000));
        output += app->readAll();
        EXPECT_EQ(app->exitCode(), 0) << signalNumber;
        EXPECT_EQ(output.count("Tallowin terminating"), 1) << signalNumber;
    }
}

}
