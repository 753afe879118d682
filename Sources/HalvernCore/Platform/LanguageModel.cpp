#include "LanguageModel.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex sharedModelLock;

std::shared_ptr<LanguageModel> &sharedModel()
{
    static std::shared_ptr<LanguageModel> model = std::make_shared<SystemLanguageModel>();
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
    QMutexLocker locker(&sharedModelLock);
    sharedModel() = model ? std::move(model) : std::make_shared<SystemLanguageModel>();
}

bool SystemLanguageModel::isAvailable() const
{
    return false;
}

QCoro::Task<LanguageModel::Answer> SystemLanguageModel::respond(Request request)
{
    Q_UNUSED(request);
    throw LanguageModelError(QStringLiteral("No on-device language model is available on this system."));
    co_return {};
}
