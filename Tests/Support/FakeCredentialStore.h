#pragma once

#include "HalvernCore/Platform/CredentialStore.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>

// An in-memory credential store, scripted per item name: reads or writes that fail, or a
// store that is not there at all. It logs each call by item name, never by secret.
class FakeCredentialStore : public CredentialStore
{
public:
    QHash<QString, QString> items;
    bool available = true;
    QSet<QString> failingReads;
    QSet<QString> failingWrites;
    QStringList calls; // "read name", "write name", "remove name"
    // Runs inside each write, before the item changes.
    std::function<void(const QString &name)> duringWrite;

    std::optional<QString> read(const QString &name) override
    {
        calls.append(QStringLiteral("read ") + name);
        failIf(!available || failingReads.contains(name));
        if (!items.contains(name))
            return std::nullopt;
        return items.value(name);
    }

    void write(const QString &name, const QString &secret) override
    {
        calls.append(QStringLiteral("write ") + name);
        if (duringWrite)
            duringWrite(name);
        failIf(!available || failingWrites.contains(name));
        items.insert(name, secret);
    }

    void remove(const QString &name) override
    {
        calls.append(QStringLiteral("remove ") + name);
        failIf(!available);
        items.remove(name);
    }

    QStringList callsOf(const QString &kind) const
    {
        QStringList matching;
        for (const QString &call : calls) {
            if (call.startsWith(kind + QLatin1Char(' ')))
                matching.append(call.sliced(kind.size() + 1));
        }
        return matching;
    }

private:
    void failIf(bool failing) const
    {
        if (failing)
            throw CredentialStoreError(available ? CredentialStoreError::Reason::accessDenied
                                                 : CredentialStoreError::Reason::notAvailable);
    }
};
