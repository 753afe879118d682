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

    // Throws the error of the first migration that fails. A file that is no library of ours
    // or that a newer version wrote (refuseForeignOrNewer) is refused before the first write.
    void migrate(DatabaseQueue &queue) const;

    // Throws LibraryOpenError, with a message for the person, when the file at path holds
    // tables, none of them the library's, and no record of migrations (another program's
    // database), or records a
    // migration this version does not know (a newer version's library). Reads the file on a
    // read-only connection of its own with no settings applied, so nothing is written to it;
    // run it before the file is opened for writing. A missing or empty file passes.
    void refuseForeignOrNewer(const QString &path) const;

    // The recorded identifiers, in the order they were applied; empty when the table is absent.
    static QStringList appliedIdentifiers(Database &database);
    // Creates the table of applied migrations when it is absent.
    static void createMigrationsTable(Database &database);

private:
    // The check of refuseForeignOrNewer over what the file holds.
    void refuse(const QString &path, const QStringList &tables, const QStringList &applied) const;

    struct Entry
    {
        QString identifier;
        Migration migration;
    };
    QList<Entry> m_migrations;
};
