#pragma once

// Software updates. A build names an update feed and the key its updates are signed with;
// only then does start() make a controller, and the "Check for Updates…" command and the
// settings' update controls exist. Linux builds name none: Debian's packages update the
// app, so there is no controller and no update machinery. Any controller written later must
// verify an Ed25519 signature of what it downloads before running any of it. UI thread.

#include <QString>

#include <functional>
#include <memory>

class UpdateController
{
public:
    virtual ~UpdateController() = default;
    // Checks at once; the controller shows its own windows.
    virtual void checkForUpdates() = 0;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
};

struct UpdateConfiguration
{
    QString feedAddress;
    QString publicKey; // the Ed25519 key updates are signed with

    bool isComplete() const { return !feedAddress.isEmpty() && !publicKey.isEmpty(); }
};

class Updater
{
public:
    using ControllerFactory = std::function<std::unique_ptr<UpdateController>(const UpdateConfiguration &)>;

    // The build's updater: no feed, no controller.
    static Updater &shared();
    Updater(UpdateConfiguration configuration, ControllerFactory factory);

    // Makes the controller once, when the build is configured; automatic checks follow the
    // checkForUpdates setting. A second call changes nothing.
    void start();
    void start(bool checkAutomatically);
    // None unless start() made one.
    UpdateController *controller() const { return m_controller.get(); }
    // What the menu command and the action do: check when there is a controller.
    void checkNow();

private:
    UpdateConfiguration m_configuration;
    ControllerFactory m_factory;
    std::unique_ptr<UpdateController> m_controller;
};
