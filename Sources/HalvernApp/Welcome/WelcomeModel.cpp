/*
 * Holds the current step of the welcome and carries out its end. go() records a move and announces
 * it; finish() stores the done mark, then runs the services in a fixed order and emits finished()
 * last. The services are replaceable functions, and an empty one is skipped.
 */
#include "HalvernApp/Welcome/WelcomeModel.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernApp/Settings/Journey.h"
#include "HalvernApp/Shell/AppDelegate.h"

#include <QWidget>

namespace {

// Calling an empty std::function throws, so an unset service is passed over here.
void run(const std::function<void()> &action)
{
    if (action)
        action();
}

}

WelcomeModel::Services WelcomeModel::Services::standard()
{
    Services services;
    services.syncLoginItem = [] { Journey::syncLoginItem(); };
    // Desktop notifications need no permission here: nothing to ask.
    services.askToNotify = [] {};
    services.welcomeWindow = []() -> QWidget * {
        AppDelegate *shell = AppDelegate::current();
        return shell ? shell->window(AppDelegate::welcomeWindow) : nullptr;
    };
    services.showDocuments = [] {
        if (AppDelegate *shell = AppDelegate::current())
            shell->openFiles();
    };
    return services;
}

WelcomeModel::WelcomeModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

void WelcomeModel::go(Step step, bool forward)
{
    // Both members are set ahead of the signal, so a slot that asks the model sees the new step.
    m_forward = forward;
    m_step = step;
    emit stepChanged(step, forward);
}

bool WelcomeModel::wantsNotifications(const AppSettings &settings)
{
    return settings.remindForBills || settings.autoFileNewDocuments;
}

void WelcomeModel::finish()
{
    UserDefaults::standard().setBoolean(doneKey, true);
    run(m_services.syncLoginItem);
    if (wantsNotifications(AppSettings::shared()))
        run(m_services.askToNotify);
    // The window is looked up only now, and may be null when there is no shell.
    if (QWidget *window = m_services.welcomeWindow ? m_services.welcomeWindow() : nullptr)
        window->close();
    run(m_services.showDocuments);
    emit finished();
}
