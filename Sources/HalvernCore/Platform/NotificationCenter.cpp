/*
 * Passes posted events through one shared signal; each observer's connection filters by name and
 * runs its handler on its context's thread.
 */
#include "HalvernCore/Platform/NotificationCenter.h"

NotificationCenter &NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString &name, const QVariant &object)
{
    emit posted(name, object);
}

QMetaObject::Connection NotificationCenter::observe(const QString &name, QObject *context,
                                                    std::function<void(const QVariant &)> handler)
{
    // Queued delivery copies both arguments, so the poster's own may go away at once.
    return connect(
        this, &NotificationCenter::posted, context,
        [name, handler = std::move(handler)](const QString &postedName, const QVariant &object) {
            if (postedName == name)
                handler(object);
        },
        Qt::QueuedConnection);
}
