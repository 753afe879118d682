/*
 * Pins down how a Row converts SQLite's stored types when a string, a double or an integer is
 * asked for. readingsOf() evaluates one SQL expression in a fresh in-memory database and reads the
 * single column through all three getters, so a case needs only the expression and its expected
 * readings.
 */
#include "Brenwick/Database/Row.h"

#include "Brenwick/Database/SqliteConnection.h"

#include <gtest/gtest.h>

using namespace Brenwick;

namespace {

// An empty member means that the getter found no reading of that type.
struct Readings
{
    std::optional<std::string> string;
    std::optional<double> real;
    std::optional<std::int64_t> integer;
};

Readings readingsOf(const std::string &expression)
{
    SqliteConnection connection(":memory:", SqliteConnection::Access::ReadWriteCreate);
    // A SELECT without FROM gives exactly one row, so the row can be dereferenced.
    const auto row = connection.fetchOne("SELECT " + expression + " AS v");
    return { row->string("v"), row->real("v"), row->integer("v") };
}

} // namespace

TEST(BrenwickRow, readsEachStoredTypeAsTheTypeAskedFor)
{
    struct Case
    {
        const char *expression;
        std::optional<std::string> string;
        std::optional<double> real;
        std::optional<std::int64_t> integer;
    };
    // Stored reals lose their fraction toward zero (-2.75 gives -2), but text becomes an integer
    // only when written as one: '7e2' reads as 700.0 and has no integer. Spaces or a comma leave
    // text without a number. 9223372036854775808 is one above the largest 64-bit integer.
    const Case cases[] = {
        { "NULL", std::nullopt, std::nullopt, std::nullopt },
        { "42", "42", 42.0, 42 },
        { "-7", "-7", -7.0, -7 },
        { "12.0", "12.0", 12.0, 12 },
        { "12.5", "12.5", 12.5, 12 },
        { "-2.75", "-2.75", -2.75, -2 },
        { "0.1", "0.1", 0.1, 0 },
        { "1e300", "1e+300", 1e300, std::nullopt },
        { "'12.50'", "12.50", 12.5, std::nullopt },
        { "'12,50'", "12,50", std::nullopt, std::nullopt },
        { "' 12'", " 12", std::nullopt, std::nullopt },
        { "'12 '", "12 ", std::nullopt, std::nullopt },
        { "''", "", std::nullopt, std::nullopt },
        { "'+7'", "+7", 7.0, 7 },
        { "'-7'", "-7", -7.0, -7 },
        { "'7e2'", "7e2", 700.0, std::nullopt },
        { "'9223372036854775808'", "9223372036854775808", 9223372036854775808.0, std::nullopt },
        { "x'00ff'", std::nullopt, std::nullopt, std::nullopt },
        { "'caf' || char(233)", "caf\xC3\xA9", std::nullopt, std::nullopt },
    };
    for (const Case &testCase : cases) {
        const Readings readings = readingsOf(testCase.expression);
        EXPECT_EQ(readings.string, testCase.string) << testCase.expression;
        EXPECT_EQ(readings.real, testCase.real) << testCase.expression;
        EXPECT_EQ(readings.integer, testCase.integer) << testCase.expression;
    }
}

TEST(BrenwickRow, repairsStoredTextThatIsNotUtf8)
{
    // The byte ff never occurs in UTF-8, so U+FFFD takes its place. The literal is split because
    // "\xBDB" would be read as one longer hex escape.
    EXPECT_EQ(readingsOf("CAST(x'41ff42' AS TEXT)").string,
        "A\xEF\xBF\xBD"
        "B");
}

TEST(BrenwickRow, refusesAColumnTheQueryDidNotSelect)
{
    SqliteConnection connection(":memory:", SqliteConnection::Access::ReadWriteCreate);
    const auto row = connection.fetchOne("SELECT 1 AS a");
    // An exception, not an empty value, so a misspelled column cannot pass for NULL.
    EXPECT_THROW(row->value("b"), std::logic_error);
}
