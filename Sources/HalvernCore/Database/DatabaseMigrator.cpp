#include "DatabaseMigrator.h"

#include "DatabaseError.h"

void DatabaseMigrator::registerMigration(const QString &identifier, Migration migration)
{
    for (const Entry &entry : m_migrations) {
        if (entry.identifier == identifier)
            throw DatabaseMisuse(QStringLiteral("The migration %1 is registered twice.").arg(identifier));
    }
    m_migrations.append({ identifier, std::move(migration) });
}

QStringList DatabaseMigrator::identifiers() const
{
    QStringList names;
    for (const Entry &entry : m_migrations)
        names.append(entry.identifier);
    return names;
}

void DatabaseMigrator::createMigrationsTable(Database &database)
{
    database.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                    "identifier TEXT NOT NULL PRIMARY KEY, "
                                    "migrated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP)")
                         .arg(tableName));
}

QStringList DatabaseMigrator::appliedIdentifiers(Database &database)
{
    if (!database.tableExists(tableName))
        return {};
    Statement statement
        = database.prepare(QStringLiteral("SELECT identifier FROM %1 ORDER BY rowid").arg(tableName));
    QStringList applied;
    while (statement.step())
        applied.append(statement.text(0));
    return applied;
}

void DatabaseMigrator::migrate(DatabaseQueue &queue) const
{
    queue.write([](Database &database) { createMigrationsTable(database); });
    const QStringList applied = queue.read([](Database &database) { return appliedIdentifiers(database); });
    for (const Entry &entry : m_migrations) {
        if (applied.contains(entry.identifier))
            continue;
        queue.write([&](Database &database) {
            entry.migration(database);
            database.execute(QStringLiteral("INSERT INTO %1 (identifier) VALUES (?)").arg(tableName),
                { entry.identifier });
        });
    }
}
