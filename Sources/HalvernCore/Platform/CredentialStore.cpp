#include "HalvernCore/Platform/CredentialStore.h"

#include "HalvernCore/Support/Logging.h"

#include <QObject>

#include <qt6keychain/keychain.h>

#include <future>

namespace {

QString describe(CredentialStoreError::Reason reason)
{
    using Reason = CredentialStoreError::Reason;
    switch (reason) {
    case Reason::notAvailable:
        return QStringLiteral("No keychain is available.");
    case Reason::accessDenied:
        return QStringLiteral("The keychain refused access.");
    case Reason::timedOut:
        return QStringLiteral("The keychain did not answer in time.");
    case Reason::failed:
        return QStringLiteral("The keychain could not complete the request.");
    }
    return {};
}

} // namespace

CredentialStoreError::CredentialStoreError(Reason reason)
    : HalvernError(describe(reason))
    , m_reason(reason)
{
}

struct KeychainCredentialStore::Outcome
{
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
    QString errorString; // the backend's own words; never holds the secret
    bool slow = false;
};

KeychainCredentialStore::KeychainCredentialStore(
    const QString &service, std::chrono::milliseconds timeLimit, std::chrono::milliseconds slowAnswer)
    : m_service(service)
    , m_timeLimit(timeLimit)
    , m_slowAnswer(slowAnswer)
    , m_context(new QObject)
{
    m_thread.setObjectName(QStringLiteral("com.halvern.keychain"));
    m_context->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

KeychainCredentialStore::~KeychainCredentialStore()
{
    m_thread.quit();
    m_thread.wait();
}

KeychainCredentialStore::Outcome KeychainCredentialStore::run(
    Operation operation, const QString &name, const QString &secret)
{
    // Shared with the job: a job that answers after the caller gave up finds it still there.
    auto promise = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> answer = promise->get_future();

    QMetaObject::invokeMethod(
        m_context,
        [service = m_service, operation, name, secret, promise] {
            QKeychain::Job *job = nullptr;
            switch (operation) {
            case Operation::read:
                job = new QKeychain::ReadPasswordJob(service);
                break;
            case Operation::write: {
                auto *writeJob = new QKeychain::WritePasswordJob(service);
                writeJob->setTextData(secret);
                job = writeJob;
                break;
            }
            case Operation::remove:
                job = new QKeychain::DeletePasswordJob(service);
                break;
            }
            job->setKey(name);
            job->setAutoDelete(true);
            job->setInsecureFallback(false);
            QObject::connect(
                job, &QKeychain::Job::finished, job, [operation, promise](QKeychain::Job *finished) {
                    Outcome outcome{ finished->error(), {}, finished->errorString() };
                    if (operation == Operation::read && outcome.error == QKeychain::NoError)
                        outcome.text = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
                    promise->set_value(std::move(outcome));
                });
            job->start();
        },
        Qt::QueuedConnection);

    const auto asked = std::chrono::steady_clock::now();
    if (answer.wait_for(m_timeLimit) != std::future_status::ready)
        throw CredentialStoreError(CredentialStoreError::Reason::timedOut);
    Outcome outcome = answer.get();
    outcome.slow = std::chrono::steady_clock::now() - asked >= m_slowAnswer;
    return outcome;
}

namespace {

// EntryNotFound is handled by each caller: it is an answer for a read and success for a removal.
[[noreturn]] void fail(QKeychain::Error error, const QString &name, const QString &errorString, bool slow)
{
    using Reason = CredentialStoreError::Reason;
    Reason reason = slow ? Reason::timedOut : Reason::failed;
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        reason = Reason::notAvailable;
        break;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        reason = Reason::accessDenied;
        break;
    default:
        break;
    }
    qCDebug(lcSettings) << "Keychain item" << name << "failed:" << errorString;
    throw CredentialStoreError(reason);
}

} // namespace

std::optional<QString> KeychainCredentialStore::read(const QString &name)
{
    const Outcome outcome = run(Operation::read, name);
    if (outcome.error == QKeychain::EntryNotFound)
        return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        fail(outcome.error, name, outcome.errorString, outcome.slow);
    return outcome.text;
}

void KeychainCredentialStore::write(const QString &name, const QString &secret)
{
    const Outcome outcome = run(Operation::write, name, secret);
    if (outcome.error != QKeychain::NoError)
        fail(outcome.error, name, outcome.errorString, outcome.slow);
}

void KeychainCredentialStore::remove(const QString &name)
{
    const Outcome outcome = run(Operation::remove, name);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        fail(outcome.error, name, outcome.errorString, outcome.slow);
}
