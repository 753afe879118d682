#include "HalvernCore/Platform/LanguageModel.h"

#include "HalvernCore/Platform/OllamaLanguageModel.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>

namespace {

QMutex sharedModelLock;

// Linux's on-device model is a local model server, found through the environment.
std::shared_ptr<LanguageModel> platformModel()
{
    return std::make_shared<OllamaLanguageModel>(OllamaLanguageModel::Options::fromEnvironment());
}

std::shared_ptr<LanguageModel> &sharedModel()
{
    static std::shared_ptr<LanguageModel> model = platformModel();
    return model;
}

}

std::shared_ptr<LanguageModel> LanguageModel::shared()
{
    QMutexLocker locker(&sharedModelLock);
    return sharedModel();
}

void LanguageModel::setShared(std::shared_ptr<LanguageModel> model)
{
    std::shared_ptr<LanguageModel> replaced;
    {
        QMutexLocker locker(&sharedModelLock);
        replaced = std::exchange(sharedModel(), model ? std::move(model) : platformModel());
    }
    // A model's last owner may be this call: it stops outside the lock.
    replaced.reset();
}

void LanguageModel::observeAvailability(QObject *context, std::function<void(bool available)> handler)
{
    {
        std::lock_guard locker(m_observersLock);
        m_observers.removeIf([](const Observer &observer) { return observer.context.isNull(); });
        m_observers.append(Observer{context, std::move(handler)});
    }
    // Asking is what starts a model that looks for its server.
    isAvailable();
}

void LanguageModel::availabilityChanged(bool available)
{
    std::lock_guard locker(m_observersLock);
    for (const Observer &observer : std::as_const(m_observers)) {
        if (QObject *context = observer.context.data()) {
            QMetaObject::invokeMethod(
                context, [context = observer.context, handler = observer.handler, available] {
                    if (context)
                        handler(available);
                },
                Qt::QueuedConnection);
        }
    }
}
