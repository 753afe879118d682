#include "TestEnvironment.h"

#include "FakeCredentialStore.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/UserDefaults.h"

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Points HOME and every XDG folder into one temporary folder for the whole process.
void isolateHome(const QString &root)
{
    const QString home = root + "/home";
    const struct {
        const char *name;
        QString path;
    } folders[] = {
        {"HOME", home},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"XDG_STATE_HOME", home + "/.local/state"},
        {"XDG_RUNTIME_DIR", root + "/runtime"},
    };
    for (const auto &folder : folders) {
        QDir().mkpath(folder.path);
        qputenv(folder.name, folder.path.toUtf8());
    }
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Points the language model at a loopback port that is bound for the whole process and
// never listens: whatever runs on this computer, a test that leaves the shared model in
// place finds no model server, and the address is refused on connecting at once.
void isolateModelServer()
{
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (holder < 0 || ::bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        std::abort();
    qputenv("OLLAMA_HOST", "127.0.0.1:" + QByteArray::number(ntohs(address.sin_port)));
    qunsetenv("TALLOWIN_MODEL");
}

}

int main(int argc, char **argv)
{
    // Whatever this program starts carries the mark, so the check after the tests finds
    // any of it still running.
    qputenv("TALLOWIN_TEST_RUN", TALLOWIN_TEST_RUN_MARK);
    // gtest_discover_tests may run the binary without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir root;
    if (!root.isValid())
        return EXIT_FAILURE;
    isolateHome(root.path());
    isolateModelServer();
    QStandardPaths::setTestModeEnabled(false);

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallowin");
    QGuiApplication::setOrganizationName("Tallowin");

    // No test reaches the person's own keychain: the settings keep their credentials in
    // memory unless a test hands in stores of its own.
    static FakeCredentialStore credentials;
    SettingsStorage::setStores(UserDefaults::standard(), credentials);

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
