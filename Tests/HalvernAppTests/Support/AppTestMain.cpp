// The interface tests' main(): the shared test world (a temporary HOME and XDG folders,
// offscreen windows, credentials kept in memory) under a QApplication, since widgets need
// one, in US English and UTC so texts and dates read the same on every machine.

#include "FakeCredentialStore.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "DemoLibrary.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    // Whatever this program starts carries the mark, so the check after the tests finds
    // any of it still running.
    qputenv("TALLOWIN_TEST_RUN", TALLOWIN_TEST_RUN_MARK);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    tzset();

    QTemporaryDir root;
    if (!root.isValid())
        return EXIT_FAILURE;
    DemoLibrary::isolateHome(root.path());
    QStandardPaths::setTestModeEnabled(false);

    QApplication app(argc, argv);
    QApplication::setApplicationName("Tallowin");
    QApplication::setOrganizationName("Tallowin");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    static FakeCredentialStore credentials;
    SettingsStorage::setStores(UserDefaults::standard(), credentials);

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
