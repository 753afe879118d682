#pragma once

// The process-wide notification centre. Core code posts named events from any thread;
// observers receive them on the thread of their context object (the main thread for
// windows and services), queued, never inside the poster's call.

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace Notifications {
inline const QString documentsChanged = QStringLiteral("com.halvern.documentsChanged");
inline const QString screenshotProcessed = QStringLiteral("com.halvern.screenshotProcessed");
inline const QString screenshotOrganized = QStringLiteral("com.halvern.screenshotOrganized");
// Posted by the library after each committed write that moved its document figures; the object
// is a HalvernDatabase::CountsChange.
inline const QString documentCountsChanged = QStringLiteral("com.halvern.documentCountsChanged");
// Posted by the library, once for the life of the connection, when SQLite first reports the file
// damaged while the app runs; the object is the text that says so, for the person.
inline const QString libraryDamaged = QStringLiteral("com.halvern.libraryDamaged");
// Posted once a run by the filing profile store when the learned profile does not read: new
// documents go to the standard folders meanwhile. The object is the path the file is kept
// at, empty when it could not be moved aside.
inline const QString filingProfileUnreadable = QStringLiteral("com.halvern.filingProfileUnreadable");
// Declared with the engine's names; nothing posts or observes them.
inline const QString searchCompleted = QStringLiteral("com.halvern.searchCompleted");
inline const QString syncCompleted = QStringLiteral("com.halvern.syncCompleted");
inline const QString showPlace = QStringLiteral("tallowinShowPlace");
inline const QString menuBarWillOpen = QStringLiteral("halvernMenuBarWillOpen");
inline const QString showSettingsPage = QStringLiteral("halvernShowSettingsPage");
}

class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    static NotificationCenter &shared();

    // Posts an event with an optional object (a record, a place name).
    void post(const QString &name, const QVariant &object = {});

    // Calls handler with the object of every later post of that name, on context's
    // thread; the connection ends with context.
    QMetaObject::Connection observe(const QString &name, QObject *context,
                                    std::function<void(const QVariant &object)> handler);

signals:
    void posted(const QString &name, const QVariant &object);
};
