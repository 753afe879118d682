#include "TestEnvironment.h"

#include "FakeCredentialStore.h"
#include "Models/SettingsStorage.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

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

}

int main(int argc, char **argv)
{
    // gtest_discover_tests may run the binary without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir root;
    if (!root.isValid())
        return EXIT_FAILURE;
    isolateHome(root.path());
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
