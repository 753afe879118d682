#include "HalvernCore/Platform/CredentialStore.h"

#include "FakeCredentialStore.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Set in the child process that runs inside its own session bus.
constexpr const char *privateServiceVariable = "TALLOWIN_PRIVATE_SECRET_SERVICE";
const QString secretsService = QStringLiteral("org.freedesktop.secrets");

bool anyFileBelowContains(const QString &folder, const QByteArray &text)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

// Starts gnome-keyring's Secret Service on the session bus with a new, unlocked login
// keyring in this process's temporary home, and stops it when the test ends.
class PrivateSecretService
{
public:
    PrivateSecretService()
    {
        m_daemon.setProgram(QStringLiteral("gnome-keyring-daemon"));
        m_daemon.setArguments({ "--foreground", "--unlock", "--components=secrets" });
        m_daemon.start();
        if (!m_daemon.waitForStarted(10000))
            return;
        // The new keyring's password; it is read up to the end of input.
        m_daemon.write("tallowin-test-keyring");
        m_daemon.waitForBytesWritten(5000);
        m_daemon.closeWriteChannel();
        // A daemon that gives up leaves the service missing; the tests that need it skip.
        (void)QTest::qWaitFor([this] {
            return m_daemon.state() != QProcess::Running
                || QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsService);
        }, 10000);
    }

    ~PrivateSecretService()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    bool isRunning() const
    {
        return m_daemon.state() == QProcess::Running
            && QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsService);
    }

private:
    QProcess m_daemon;
};

void roundTripInsideThePrivateSession()
{
    PrivateSecretService service;
    if (!service.isRunning())
        GTEST_SKIP() << "gnome-keyring-daemon did not offer a Secret Service";

    KeychainCredentialStore keychain;
    const QString item = QStringLiteral("githubIntegration.token");
    EXPECT_EQ(keychain.read(item), std::nullopt);

    keychain.write(item, QStringLiteral("ghp_first ünïcode"));
    EXPECT_EQ(keychain.read(item), QStringLiteral("ghp_first ünïcode"));
    keychain.write(item, QStringLiteral("ghp_second"));
    EXPECT_EQ(keychain.read(item), QStringLiteral("ghp_second"));

    keychain.remove(item);
    EXPECT_EQ(keychain.read(item), std::nullopt);
    EXPECT_NO_THROW(keychain.remove(item));

    // The settings through the real keychain: the token comes back in a later process.
    TestFolder folder;
    auto defaults = UserDefaults::atPath(folder.filePath("Tallowin.conf"));
    SettingsStorage::setStores(*defaults, keychain);
    AppSettings settings = SettingsStorage::current();
    settings.notionIntegration.apiToken = QStringLiteral("secret_notion_token");
    SettingsStorage::save(settings);
    SettingsStorage::setStores(*defaults, keychain);
    EXPECT_EQ(SettingsStorage::current().notionIntegration.apiToken, "secret_notion_token");
    EXPECT_FALSE(anyFileBelowContains(folder.path(), "secret_notion_token"));

    static FakeCredentialStore nothing;
    SettingsStorage::setStores(UserDefaults::standard(), nothing);
}

} // namespace

TEST(KeychainCredentialStore, roundTripsThroughAPrivateSecretService)
{
    if (qEnvironmentVariableIsSet(privateServiceVariable)) {
        roundTripInsideThePrivateSession();
        return;
    }
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (runSession.isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        GTEST_SKIP() << "needs dbus-run-session and gnome-keyring-daemon";

    // A session bus of its own, so no person's keychain is ever touched.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(privateServiceVariable, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(runSession,
        { "--", QCoreApplication::applicationFilePath(),
            "--gtest_filter=KeychainCredentialStore.roundTripsThroughAPrivateSecretService" });
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());

    if (output.contains("[  SKIPPED ]"))
        GTEST_SKIP() << "no Secret Service could be started here";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

TEST(KeychainCredentialStore, failsClearlyWhereNoSecretServiceRuns)
{
    if (qEnvironmentVariableIsSet(privateServiceVariable))
        GTEST_SKIP() << "runs outside the private session only";
    TestFolder folder;
    // A session bus address where nothing listens.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("no-bus").toUtf8());

    KeychainCredentialStore keychain(KeychainCredentialStore::defaultService, 10s);

    EXPECT_THROW(keychain.read(QStringLiteral("githubToken")), CredentialStoreError);
    EXPECT_THROW(keychain.write(QStringLiteral("githubToken"), QStringLiteral("ghp_never_in_the_clear")),
        CredentialStoreError);
    EXPECT_FALSE(anyFileBelowContains(TestEnvironment::home(), "ghp_never_in_the_clear"));
}

TEST(KeychainCredentialStore, aSecretServiceThatNeverStartsCountsAsNoAnswer)
{
    if (qEnvironmentVariableIsSet(privateServiceVariable))
        GTEST_SKIP() << "runs outside the private session only";
    const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (busDaemon.isEmpty())
        GTEST_SKIP() << "needs dbus-daemon";
    // A bus of its own whose Secret Service is started on demand and never comes up; the bus
    // gives up on it after half a second instead of 25.
    TestFolder folder;
    folder.write("services/org.freedesktop.secrets.service",
                 "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 30\n");
    const QString config = folder.write(
        "bus.conf",
        QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen><servicedir>%2</servicedir>"
                       "<limit name=\"service_start_timeout\">500</limit>"
                       "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
                       "<allow receive_sender=\"*\"/></policy>"
                       "</busconfig>")
            .arg(folder.filePath("bus"), folder.filePath("services"))
            .toUtf8());
    QProcess bus;
    bus.start(busDaemon, {"--nofork", "--config-file=" + config});
    ASSERT_TRUE(bus.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.filePath("bus")); }, 5000));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("bus").toUtf8());

    // Answered slowly, the failure is the keychain not answering, which stops further asking;
    // answered at once, it is a plain failure.
    const auto reasonOfRead = [](std::chrono::milliseconds slowAnswer) -> std::optional<CredentialStoreError::Reason> {
        KeychainCredentialStore keychain(KeychainCredentialStore::defaultService, 10s, slowAnswer);
        try {
            keychain.read(QStringLiteral("githubToken"));
        } catch (const CredentialStoreError &error) {
            return error.reason();
        }
        return std::nullopt;
    };
    EXPECT_EQ(reasonOfRead(200ms), CredentialStoreError::Reason::timedOut);
    EXPECT_EQ(reasonOfRead(10s), CredentialStoreError::Reason::failed);
    bus.kill();
    bus.waitForFinished(5000);
}
