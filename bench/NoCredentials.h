#pragma once

// A credential store that holds nothing: the benches that wire the engine read no secrets.

#include "HalvernCore/Platform/CredentialStore.h"

#include <QString>

#include <optional>

class NoCredentials : public CredentialStore
{
public:
    std::optional<QString> read(const QString &) override { return std::nullopt; }
    void write(const QString &, const QString &) override {}
    void remove(const QString &) override {}
};
