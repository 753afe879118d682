/*
 * Gives a window its keyboard commands and, where it has a primary menu button, fills that
 * button's menu. Commands are actions owned by the window; most lead to the delegate, while
 * closing and the About box act on the window itself. The menu reuses the window's settings and
 * quit actions but has its own Undo entry, which looks up what to undo when the menu opens and
 * again when it is chosen. The About text, its box and its display are separate steps.
 */
#include "HalvernApp/Shell/AppCommands.h"

#include "HalvernApp/Shell/AppDelegate.h"
#include "HalvernApp/Views/PrimaryMenuButton.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <memory>

namespace AppCommands {

namespace {

// The window's own Undo (the documents window has one), enabled or not; none elsewhere.
QAction *windowUndo(QWidget &window)
{
    for (QAction *action : window.findChildren<QAction *>()) {
        // Entries owned by a menu are passed over: the primary menu's Undo carries the same key,
        // and choosing it here would make that entry trigger itself.
        if (action->shortcut() == QKeySequence::Undo && action->parent() != nullptr
            && !qobject_cast<QMenu *>(action->parent()))
            return action;
    }
    return nullptr;
}

// Undo means the text being typed while a field that can take its typing back has the
// focus, and the window's own Undo otherwise, as Ctrl+Z does.
// Empty when nothing in the window can be undone.
std::function<void()> undoTarget(QWidget &window)
{
    QWidget *focused = QApplication::focusWidget();
    // The focus is looked up for the whole application, so a field in another window must not
    // count.
    if (focused && (focused == &window || window.isAncestorOf(focused))) {
        // A field with nothing to take back falls through to the window's Undo. The returned
        // functions hold plain pointers, so a target is meant to be used at once and not stored.
        if (auto *field = qobject_cast<QLineEdit *>(focused); field && field->isUndoAvailable())
            return [field] { field->undo(); };
        if (auto *text = qobject_cast<QPlainTextEdit *>(focused); text && text->document()->isUndoAvailable())
            return [text] { text->undo(); };
        if (auto *text = qobject_cast<QTextEdit *>(focused); text && text->document()->isUndoAvailable())
            return [text] { text->undo(); };
    }
    if (QAction *action = windowUndo(window); action && action->isEnabled())
        return [action] { action->trigger(); };
    return {};
}

void fillPrimaryMenu(QWidget &window, QMenu &menu, QAction *settings, QAction *quit)
{
    // Deletes the entries the menu owns, such as an earlier Undo. The settings and quit actions
    // belong to the window and survive, so they can be added again.
    menu.clear();
    menu.addAction(settings);
    menu.addSeparator();
    // Shows Ctrl+Z as the key; the key itself is the field's or the window's.
    QAction *undo = menu.addAction(undoTitle);
    undo->setShortcut(QKeySequence::Undo);
    // With window scope this key would compete with the window's own Ctrl+Z, and Qt runs neither
    // of two actions whose shortcuts are ambiguous.
    undo->setShortcutContext(Qt::WidgetShortcut);
    // Focus and typing history change between openings, so the enabled state is worked out each
    // time. The entry is the connection's context, so clearing the menu also ends the connection.
    QObject::connect(&menu, &QMenu::aboutToShow, undo, [&window, undo] { undo->setEnabled(bool(undoTarget(window))); });
    // Looked up afresh, because the target found when the menu opened may no longer apply.
    QObject::connect(undo, &QAction::triggered, &window, [&window] {
        if (const std::function<void()> undoNow = undoTarget(window))
            undoNow();
    });
    menu.addSeparator();
    QAction *about = menu.addAction(aboutTitle);
    QObject::connect(about, &QAction::triggered, &window, [&window] { showAbout(&window); });
    menu.addAction(quit);
}

}

void install(QWidget &window, AppDelegate &delegate, bool canCheckForUpdates)
{
    // Being added to the window is what makes a shortcut work there, even when the action appears
    // in no menu.
    const auto add = [&](const QString &title, const QKeySequence &shortcut, void (AppDelegate::*command)()) {
        auto *action = new QAction(title, &window);
        action->setShortcut(shortcut);
        // Limits the key to this window, so several windows can each carry the same set without
        // their shortcuts clashing.
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, &delegate, command);
        window.addAction(action);
        return action;
    };
    QAction *settings = add(settingsTitle, QKeySequence(Qt::CTRL | Qt::Key_Comma), &AppDelegate::openSettings);
    add(checkForUpdatesTitle, QKeySequence(), &AppDelegate::checkForUpdates)->setEnabled(canCheckForUpdates);
    add(filesTitle, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), &AppDelegate::openFiles);
    add(screenshotsTitle, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), &AppDelegate::openMainWindow);
    QAction *quit = add(quitTitle, QKeySequence(Qt::CTRL | Qt::Key_Q), &AppDelegate::quit);
    auto *close = new QAction(closeTitle, &window);
    // Ctrl+W first, whatever else the desktop closes windows with (Ctrl+F4).
    QList<QKeySequence> closeKeys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    // Many desktops already bind Close to Ctrl+W; the check keeps that key from being listed
    // twice.
    for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!closeKeys.contains(keys))
            closeKeys.append(keys);
    }
    close->setShortcuts(closeKeys);
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, &window, [&window] { window.close(); });
    window.addAction(close);
    // The button must already be in the window when this runs. A window without one still gets all
    // the shortcuts.
    if (auto *button = window.findChild<PrimaryMenuButton *>())
        fillPrimaryMenu(window, *button->primaryMenu(), settings, quit);
}

QString licenceName()
{
    return QStringLiteral(TALLOWIN_LICENSE_NAME);
}

// Version and licence are escaped because the text is shown as HTML. Both go into one arg call, so
// a "%2" inside the version would not be taken for the licence's place.
QString aboutText()
{
    // Says nothing that depends on a setting: filing on its own may be off.
    return QStringLiteral("<p><b>Tallowin</b><br>Version %1</p><p>Reads the new files in the folders it watches "
                          "and gives each a name and a place, with undo. Everything it reads "
                          "stays on this computer.</p><p>Licence: %2</p>")
        .arg(QCoreApplication::applicationVersion().toHtmlEscaped(), licenceName().toHtmlEscaped());
}

// The box is returned without being shown. With a null parent, the caller alone is responsible for
// deleting it.
QMessageBox *makeAbout(QWidget *parent)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, aboutTitle, aboutText(), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::RichText);
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    return box;
}

void closeOnEscape(QWidget &window)
{
    auto *escape = new QAction(closeTitle, &window);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WindowShortcut);
    // Goes through close(), so the window's own close handling still runs and may refuse.
    QObject::connect(escape, &QAction::triggered, &window, [&window] { window.close(); });
    window.addAction(escape);
}

void showAbout(QWidget *parent)
{
    // Deletes the box as soon as it is dismissed; left to its parent, one more box would pile up
    // with each opening.
    const std::unique_ptr<QMessageBox> box(makeAbout(parent));
    box->exec();
}

}
