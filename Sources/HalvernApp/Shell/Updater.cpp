/*
 * Creates at most one update controller, and only from a complete configuration and a factory;
 * shared() has neither, so its start() and checkNow() do nothing.
 */
#include "HalvernApp/Shell/Updater.h"

#include "HalvernCore/Models/AppSettings.h"

Updater &Updater::shared()
{
    static Updater instance(UpdateConfiguration{}, nullptr);
    return instance;
}

Updater::Updater(UpdateConfiguration configuration, ControllerFactory factory)
    : m_configuration(std::move(configuration))
    , m_factory(std::move(factory))
{
}

void Updater::start()
{
    // Checked here too, so the settings are not touched when no controller can result.
    if (m_controller || !m_configuration.isComplete() || !m_factory)
        return;
    start(AppSettings::shared().checkForUpdates);
}

void Updater::start(bool checkAutomatically)
{
    if (m_controller || !m_configuration.isComplete() || !m_factory)
        return;
    std::unique_ptr<UpdateController> controller = m_factory(m_configuration);
    // A factory may decline with null; m_controller stays empty and a later start() asks again.
    if (!controller)
        return;
    controller->setAutomaticallyChecks(checkAutomatically);
    m_controller = std::move(controller);
}

void Updater::checkNow()
{
    if (m_controller)
        m_controller->checkForUpdates();
}
