/*
 * Checks the column list that Facts builds for queries over file_facts, against a current table, a
 * missing one and an altered one. Each fact keeps its f_ alias and its place in the list, with
 * NULL standing in for a column that can't be read, so code reading the rows need not know which
 * schema it has.
 */
#include "Brenwick/Tools/Facts.h"

#include "TestFolder.h"

#include "Brenwick/SelfTest/FixtureLibrary.h"

#include <gtest/gtest.h>

using namespace Brenwick;

TEST(BrenwickFacts, selectsEveryFactColumnOfACurrentLibrary)
{
    TestFolder folder;
    FixtureLibrary library(folder.file("library.sqlite"));
    const Facts facts(library.connection());
    EXPECT_TRUE(facts.tableExists);
    EXPECT_EQ(facts.select(),
        "f.fileKind AS f_fileKind, f.docKind AS f_docKind, f.sender AS f_sender, "
        "f.amount AS f_amount, f.currency AS f_currency, f.docDate AS f_docDate, "
        "f.dueDate AS f_dueDate, f.expiresAt AS f_expiresAt, f.status AS f_status");
}

TEST(BrenwickFacts, selectsNullForEveryColumnWhenTheTableIsMissing)
{
    TestFolder folder;
    FixtureLibrary library(folder.file("library.sqlite"), FixtureLibrary::Schema::WithoutFacts);
    const Facts facts(library.connection());
    EXPECT_FALSE(facts.tableExists);
    EXPECT_TRUE(facts.presentColumns.empty());
    EXPECT_EQ(facts.select(),
        "NULL AS f_fileKind, NULL AS f_docKind, NULL AS f_sender, NULL AS f_amount, "
        "NULL AS f_currency, NULL AS f_docDate, NULL AS f_dueDate, NULL AS f_expiresAt, "
        "NULL AS f_status");
}

TEST(BrenwickFacts, selectsNullOnlyForAMissingColumnAndComparesNamesExactly)
{
    TestFolder folder;
    FixtureLibrary library(folder.file("library.sqlite"));
    // The indexes go first because SQLite refuses to drop a column that an index uses. SQLite
    // itself would still accept sender for Sender, but Facts compares names exactly, so the
    // renamed column has to come out as NULL just like the dropped one.
    library.connection().executeScript(
        "DROP INDEX idx_file_facts_status; DROP INDEX idx_file_facts_statusUuid;"
        "ALTER TABLE file_facts DROP COLUMN status;"
        "ALTER TABLE file_facts RENAME COLUMN sender TO Sender;");
    // Built after the script, so that it sees the altered table.
    const Facts facts(library.connection());
    EXPECT_EQ(facts.select(),
        "f.fileKind AS f_fileKind, f.docKind AS f_docKind, NULL AS f_sender, "
        "f.amount AS f_amount, f.currency AS f_currency, f.docDate AS f_docDate, "
        "f.dueDate AS f_dueDate, f.expiresAt AS f_expiresAt, NULL AS f_status");
}
