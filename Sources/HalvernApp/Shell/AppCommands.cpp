#include "AppCommands.h"

#include "Shell/AppDelegate.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace AppCommands {

void install(QWidget &window, AppDelegate &delegate, bool canCheckForUpdates)
{
    const auto add = [&](const QString &title, const QKeySequence &shortcut, void (AppDelegate::*command)()) {
        auto *action = new QAction(title, &window);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, &delegate, command);
        window.addAction(action);
        return action;
    };
    add(settingsTitle, QKeySequence(Qt::CTRL | Qt::Key_Comma), &AppDelegate::openSettings);
    add(checkForUpdatesTitle, QKeySequence(), &AppDelegate::checkForUpdates)->setEnabled(canCheckForUpdates);
    add(filesTitle, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), &AppDelegate::openFiles);
    add(screenshotsTitle, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), &AppDelegate::openMainWindow);
    add(quitTitle, QKeySequence(Qt::CTRL | Qt::Key_Q), &AppDelegate::quit);
}

}
