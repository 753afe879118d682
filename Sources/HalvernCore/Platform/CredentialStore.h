#pragma once

// Where the person's credentials (the exporters' tokens and keys) are kept: never in the
// settings file. CredentialStore is the interface the settings storage uses; each call is
// synchronous and may be made from any thread. KeychainCredentialStore keeps one item per
// credential in the desktop's Secret Service (the macOS build's Keychain), through qtkeychain.

#include "HalvernCore/Support/Errors.h"

#include <QString>
#include <QThread>

#include <chrono>
#include <memory>
#include <optional>

class QObject;

// A store that could not do what was asked. The item, if any, is left as it was.
class CredentialStoreError : public HalvernError
{
public:
    enum class Reason {
        notAvailable, // no Secret Service runs (or none is installed)
        accessDenied, // the keychain is locked, or the person refused
        timedOut, // no answer within the store's time limit
        failed, // any other failure of the store
    };

    explicit CredentialStoreError(Reason reason);

    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The item's text; none when the store holds no such item. Throws CredentialStoreError
    // when the store cannot tell, which is never the same as no item.
    virtual std::optional<QString> read(const QString &name) = 0;
    // Adds the item or replaces its text. Throws CredentialStoreError.
    virtual void write(const QString &name, const QString &secret) = 0;
    // Removes the item; no item is no error. Throws CredentialStoreError.
    virtual void remove(const QString &name) = 0;
};

// The desktop keychain. qtkeychain's jobs answer through signals, so they run on a thread of
// this store's own and each call waits for its job there: the caller's thread runs no event
// loop in between, so no other work can slip in while the caller holds a lock. The plaintext
// fallback of qtkeychain is never enabled: without a Secret Service, every call fails.
class KeychainCredentialStore : public CredentialStore
{
public:
    static inline const QString defaultService = QStringLiteral("com.halvern.app");

    // Long enough for the person to unlock the keychain when the desktop asks. A failure that
    // took longer than slowAnswer is the bus giving up on a Secret Service that never came up
    // (D-Bus waits 25 s to start one): counted as no answer, so callers stop asking.
    explicit KeychainCredentialStore(const QString &service = defaultService,
        std::chrono::milliseconds timeLimit = std::chrono::seconds(30),
        std::chrono::milliseconds slowAnswer = std::chrono::seconds(10));
    ~KeychainCredentialStore() override;

    std::optional<QString> read(const QString &name) override;
    void write(const QString &name, const QString &secret) override;
    void remove(const QString &name) override;

private:
    struct Outcome;
    enum class Operation { read, write, remove };
    Outcome run(Operation operation, const QString &name, const QString &secret = {});

    QString m_service;
    std::chrono::milliseconds m_timeLimit;
    std::chrono::milliseconds m_slowAnswer;
    QThread m_thread;
    QObject *m_context; // lives on m_thread; the jobs are started from it
};
