#pragma once

// A delegate's world for the shell's tests: its own user defaults, a settings store reset to
// the defaults with the screenshots folder inside a test folder, a scripted desktop
// screenshot tool, and services that record each call in order.

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/ScreenshotLocation.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernApp/Shell/AppDelegate.h"

#include "TestEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QThreadPool>
#include <QWidget>

#include <memory>

class FakeScreenshotLocation : public ScreenshotLocation
{
public:
    bool supported = true;
    std::optional<QString> folder;
    QStringList setCalls;

    bool isSupported() const override { return supported; }
    std::optional<QString> current() const override { return folder; }
    void set(const QString &to) override { setCalls.append(to); }
};

// A window content that says which window it belongs to.
inline QWidget *taggedView(const QString &name)
{
    auto *view = new QWidget;
    view->setObjectName(name);
    return view;
}

class DelegateWorld
{
public:
    TestFolder folder;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::atPath(folder.filePath("defaults.conf"));
    SettingsStore settings;
    FakeScreenshotLocation location;
    QStringList calls;
    QDateTime now = QDateTime(QDate(2025, 3, 14), QTime(10, 30), Qt::UTC);

    // What the scripted core does when asked.
    std::function<QCoro::Task<>()> initializeEngine = [this]() -> QCoro::Task<> {
        calls.append("initializeEngine");
        co_return;
    };
    std::function<QCoro::Task<int>()> processExisting;
    std::function<QCoro::Task<std::optional<Screenshot>>()> newestScreenshot;

    QList<Screenshot> previews;
    QStringList notifications; // "title | body"

    DelegateWorld()
    {
        AppSettings fresh;
        fresh.screenshotLocation = folder.filePath("Screenshots Inbox");
        settings.setSettings(fresh);
        defaults->setBoolean(AppDelegate::welcomeDoneKey, true);
    }

    QString screenshotsFolder() const { return folder.filePath("Screenshots Inbox"); }

    AppDelegate::Services services()
    {
        AppDelegate::Services services;
        const auto record = [this](const char *name) { return [this, name] { calls.append(QString::fromUtf8(name)); }; };
        services.initializeEngine = [this] { return initializeEngine(); };
        services.shutdownEngine = record("shutdownEngine");
        if (processExisting)
            services.processExistingScreenshots = [this] { return processExisting(); };
        if (newestScreenshot)
            services.newestScreenshot = [this] { return newestScreenshot(); };
        services.registerFonts = record("registerFonts");
        services.offerMoveToApplications = record("offerMoveToApplications");
        services.syncLoginItem = record("syncLoginItem");
        services.applyAppearance = record("applyAppearance");
        services.setUpMenuBar = record("setUpMenuBar");
        services.startUpdater = record("startUpdater");
        services.startReminderAlarms = record("startReminderAlarms");
        services.showMenuPanel = record("showMenuPanel");
        services.captureInteractively = record("captureInteractively");
        services.showCapturePreview = [this](const Screenshot &shown) { previews.append(shown); };
        services.showNotification = [this](const QString &title, const QString &body) {
            notifications.append(title + " | " + body);
        };
        services.makeDocumentsView = [] { return taggedView("documents"); };
        services.makeSettingsView = [] { return taggedView("settings"); };
        services.makeWelcomeView = [] { return taggedView("welcome"); };
        services.settings = &settings;
        services.defaults = defaults.get();
        services.screenshotLocation = &location;
        services.now = [this] { return now; };
        services.hasXDisplay = [] { return false; };
        services.openFolder = [this](const QString &opened) { calls.append("openFolder " + opened); };
        services.relaunch = record("relaunch");
        return services;
    }
};

// Delivers queued calls and posts, including those the delivered ones queue, and lets the
// background work the launch started (the screenshot tool, for one) answer first.
inline void deliverQueued()
{
    for (int round = 0; round < 3; ++round) {
        workPool()->waitForDone(10000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Closes and deletes the alerts a test left open.
inline void closeAlerts()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QMessageBox"))
            delete widget;
    }
}
