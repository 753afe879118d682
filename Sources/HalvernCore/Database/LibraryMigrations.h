#pragma once

// The library's schema: the named migrations that bring a file to the current
// version and the full-text table that every opening (and an erase) creates again when it
// is missing. brenwick reads the tables these make, so their names, columns, declared
// types and stored forms are fixed.

#include "HalvernCore/Database/DatabaseMigrator.h"

#include <QString>

namespace LibraryMigrations {

inline const QString createScreenshotsTable = QStringLiteral("v1_create_screenshots_table");
inline const QString suggestedCategory = QStringLiteral("v2_suggested_category");
inline const QString fileFactsAndMoves = QStringLiteral("v3_file_facts_and_moves");
inline const QString fullTextRowids = QStringLiteral("v4_full_text_rowids");
inline const QString selectiveIndexesMigration = QStringLiteral("v5_selective_indexes");
inline const QString windowIndexMigration = QStringLiteral("v6_window_index");
inline const QString textSourceMigration = QStringLiteral("v7_text_source");
inline const QString factsStatusIndexMigration = QStringLiteral("v8_facts_status_index");
inline const QString contentHashUuidMigration = QStringLiteral("v9_content_hash_uuid_index");
inline const QString foldedTextMigration = QStringLiteral("v10_folded_text");
inline const QString searchFormMigration = QStringLiteral("v11_search_form");

// Where an older library's full-text table waits while its rebuild runs, and how far the
// rebuild has got: records up to doneThroughId are in the new table; records after lastId
// were written after the rebuild began and have their entries already.
inline const QString oldFullTextTable = QStringLiteral("screenshots_fts_old");
inline const QString rebuildStateTable = QStringLiteral("tallowin_fts_rebuild");

// The migrations in their order.
DatabaseMigrator migrator();

// Runs the migrator as opening the library does. An error whose description mentions an
// existing table is taken for a second process racing this one: it is logged and opening
// goes on (the rest is tried again next time). Any other error throws LibraryOpenError
// with "Failed to migrate database: " and the error.
void migrate(DatabaseQueue &queue, const DatabaseMigrator &migrator);

// Samples every index for the planner (ANALYZE with a small analysis limit).
void gatherStatistics(Database &database);

// The tokenizer of "screenshots_fts" and its arguments, as the table's definition names them:
// a search cuts its words with the same.
inline const char *const fullTextTokenizer = "unicode61";
inline const char *const fullTextTokenizerArguments[] = { "remove_diacritics", "1", "tokenchars", "-_@." };

// Creates "screenshots_fts" when it does not exist. Each of its rows has the rowid of the
// record it indexes.
void createFullTextTable(Database &database);

} // namespace LibraryMigrations
