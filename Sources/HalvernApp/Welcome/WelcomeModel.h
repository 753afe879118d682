#pragma once

// The first-run welcome flow without its widgets: where the flow stands and how it ends
// (WelcomeModel), the folder choices of the folders step (FoldersStepModel) and the live
// reading of the library (ReadingModel). Counting and reading run on pool threads; each
// result comes back to the main thread, where the models live, and is dropped once its
// step is gone.

#include <QObject>

#include <functional>

class AppSettings;
class QWidget;

class WelcomeModel : public QObject
{
    Q_OBJECT

public:
    enum class Step { hello, folders, reading };
    Q_ENUM(Step)

    // What the flow asks of the rest of the app; an empty one does nothing. standard() is
    // the app's own, over the welcome window and the documents opener the shell gives it;
    // tests give fakes.
    struct Services
    {
        std::function<void()> syncLoginItem; // the login item brought in line with the settings
        std::function<void()> askToNotify; // permission for notifications, where the desktop asks
        std::function<QWidget *()> welcomeWindow; // the open "welcome" window, if any
        std::function<void()> showDocuments; // the documents window opened or raised

        static Services standard(std::function<QWidget *()> welcomeWindow = {},
                                 std::function<void()> showDocuments = {});
    };

    // A new flow always starts at hello, going forward.
    explicit WelcomeModel(Services services = Services::standard(), QObject *parent = nullptr);

    Step step() const { return m_step; }
    // The direction of the last move; only the slide uses it.
    bool forward() const { return m_forward; }
    const Services &services() const { return m_services; }

    // Sets the direction, then the step; announced even when the step stays the same.
    void go(Step step, bool forward);

    // Ends the welcome: "welcome.done" stored, the login item synced, notifications asked
    // for when bills or auto-filing want them, the "welcome" window closed if there is one,
    // the documents window shown. Never fails.
    void finish();

    // Whether finishing asks for notifications under these settings.
    static bool wantsNotifications(const AppSettings &settings);

    // The preference that keeps the welcome from opening at the next launch.
    static inline const QString doneKey = QStringLiteral("welcome.done");

signals:
    void stepChanged(WelcomeModel::Step step, bool forward);
    void finished();

private:
    Services m_services;
    Step m_step = Step::hello;
    bool m_forward = true;
};
