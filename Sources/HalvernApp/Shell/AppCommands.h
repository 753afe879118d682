#pragma once

// The app's menu commands. A tray app has no application menu here, so each window of the
// app carries them as its own actions: their shortcuts work in every app window. A window
// with a primary menu button (documents, settings) also lists them there, with their keys:
// Settings…, Undo, About Tallowin and Quit Tallowin.

#include <QString>

class AppDelegate;
class QMessageBox;
class QWidget;

namespace AppCommands {

// The command titles; the two with an ellipsis use the single character "…".
inline const QString settingsTitle = QStringLiteral("Settings\u2026");
inline const QString checkForUpdatesTitle = QStringLiteral("Check for Updates\u2026");
inline const QString filesTitle = QStringLiteral("Files");
inline const QString screenshotsTitle = QStringLiteral("Screenshots");
inline const QString quitTitle = QStringLiteral("Quit Tallowin");
inline const QString undoTitle = QStringLiteral("Undo");
inline const QString aboutTitle = QStringLiteral("About Tallowin");
inline const QString closeTitle = QStringLiteral("Close Window");

// Adds "Settings…" (Ctrl+,), "Check for Updates…" (enabled only with an update controller),
// "Files" (Ctrl+Shift+F), "Screenshots" (Ctrl+Shift+L), "Quit Tallowin" (Ctrl+Q) and
// "Close Window" (the desktop's close key, Ctrl+W) to the window, and fills the window's
// primary menu when it has one.
void install(QWidget &window, AppDelegate &delegate, bool canCheckForUpdates);
// What the licence grants, in a few words.
QString licenceName();

// The app's name, its version, what it does and its licence, as rich text.
QString aboutText();
// The About box of that text with the app's icon, not shown yet.
QMessageBox *makeAbout(QWidget *parent);
// Escape closes the window too, as it does a dialog: for the settings, which hold nothing
// Escape would otherwise cancel.
void closeOnEscape(QWidget &window);
// The About box over the window, until it is closed.
void showAbout(QWidget *parent);

}
