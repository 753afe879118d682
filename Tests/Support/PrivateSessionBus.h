#pragma once

// Runs one test again in a child process under a session bus of its own (dbus-run-session),
// so services the test registers never reach the person's desktop. The child sees `variable`
// set and runs the test's real body.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

inline void rerunUnderPrivateSessionBus(const char *variable, const QString &testName)
{
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (runSession.isEmpty())
        GTEST_SKIP() << "needs dbus-run-session";

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(variable, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(runSession, {"--", QCoreApplication::applicationFilePath(), "--gtest_filter=" + testName});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());

    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A test the child skipped (a program it needs is missing) is skipped here too, with its reason.
    if (child.exitCode() == 0 && output.contains(QStringLiteral("[  SKIPPED ] 1 test"))) {
        const qsizetype reason = output.indexOf(QStringLiteral("Skipped\n"));
        GTEST_SKIP() << (reason >= 0 ? output.mid(reason).section(u'\n', 1, 1) : output).toStdString();
    }
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
