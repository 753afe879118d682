#pragma once

#include "DatabaseQueue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Named schema migrations, applied once each and recorded by identifier in a table of
// the file. Each pending migration runs in its own write transaction together with the
// row that records it, in registration order; the first that fails is rolled back,
// stays unrecorded and stops the run.
class DatabaseMigrator
{
public:
    static inline const QString tableName = QStringLiteral("tallowin_migrations");

    using Migration = std::function<void(Database &)>;

    void registerMigration(const QString &identifier, Migration migration);
    QStringList identifiers() const;

    // Throws the error of the first migration that fails.
    void migrate(DatabaseQueue &queue) const;

    // The recorded identifiers, in the order they were applied; empty when the table is absent.
    static QStringList appliedIdentifiers(Database &database);
    // Creates the table of applied migrations when it is absent.
    static void createMigrationsTable(Database &database);

private:
    struct Entry
    {
        QString identifier;
        Migration migration;
    };
    QList<Entry> m_migrations;
};
