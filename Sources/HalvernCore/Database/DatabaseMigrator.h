#pragma once

#include "HalvernCore/Database/DatabaseQueue.h"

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

    // Throws LibraryOpenError, with a message for the person and its reason, when the file at
    // path is damaged (no database header, or cut short with no log that holds the rest), holds tables, none of them the
    // library's, and no record of migrations (another program's database), or records a
    // migration this version does not know (a newer version's library). Reads the file, and
    // its write-ahead log when one holds pages, on a read-only connection of its own with no
    // settings applied, so nothing is written to it or made or changed beside it; run it
    // before the file is opened for writing. A missing or empty file passes.
    void refuseForeignOrNewer(const QString &path) const;

    // The recorded identifiers, in the order they were applied; empty when the table is absent.
    static QStringList appliedIdentifiers(Database &database);
    // What a LibraryOpenError of Reason::damaged says of the file at path.
    static QString damagedDescription(const QString &path, const QString &what);

    // Creates the table of applied migrations when it is absent.
    static void createMigrationsTable(Database &database);

private:
    // The check of refuseForeignOrNewer over what the file holds.
    void refuse(const QString &path, const QStringList &tables, const QStringList &applied) const;
    // Refuses a file whose header is not a database file's, before SQLite reads any of it;
    // whether the file is shorter than its header says, which SQLite is then asked about.
    static bool refuseDamaged(const QString &path);

    struct Entry
    {
        QString identifier;
        Migration migration;
    };
    QList<Entry> m_migrations;
};
