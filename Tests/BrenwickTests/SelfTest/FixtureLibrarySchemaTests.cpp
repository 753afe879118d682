#include "Brenwick/SelfTest/FixtureLibrary.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A library's schema as SQLite keeps it: each entry's statement by name, and each table's
// columns as PRAGMA table_info gives them ("cid|name|type|notnull|default|pk").
struct Schema
{
    std::map<std::string, std::string> statements;
    std::map<std::string, std::vector<std::string>> columns;
};

// The statement with its layout taken out: runs of white space as one space, none beside
// brackets and commas (a column added later is stored as ", name ..." after the last line).
std::string withoutLayout(const std::string &statement)
{
    std::string result;
    bool space = false;
    for (const char c : statement) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            continue;
        }
        const bool tight = c == '(' || c == ')' || c == ',';
        if (space && !tight && !result.empty() && result.back() != '(' && result.back() != ',')
            result += ' ';
        space = false;
        result += c;
    }
    return result;
}

// The app's own record of the migrations it ran; brenwick never reads it.
const std::set<std::string> appBookkeeping = { "tallowin_migrations" };

std::string textAt(sqlite3_stmt *statement, int column)
{
    const unsigned char *text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char *>(text) : "NULL";
}

Schema schemaOf(const std::string &path)
{
    sqlite3 *opened = nullptr;
    const int status = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> connection(opened, sqlite3_close);
    if (status != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    const auto rows = [&](const std::string &sql, const auto &eachRow) {
        sqlite3_stmt *prepared = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &prepared, nullptr), SQLITE_OK) << sql;
        const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(prepared, sqlite3_finalize);
        while (sqlite3_step(statement.get()) == SQLITE_ROW)
            eachRow(statement.get());
    };

    Schema schema;
    std::vector<std::string> tables;
    rows("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'", [&](sqlite3_stmt *row) {
        schema.statements[textAt(row, 1)] = withoutLayout(textAt(row, 2));
        if (textAt(row, 0) == "table")
            tables.push_back(textAt(row, 1));
    });
    for (const std::string &table : tables) {
        rows("PRAGMA table_info(\"" + table + "\")", [&](sqlite3_stmt *row) {
            std::string column;
            for (int field = 0; field < 6; ++field) {
                if (field)
                    column += '|';
                column += textAt(row, field);
            }
            schema.columns[table].push_back(column);
        });
    }
    return schema;
}

// The library the app's own migrations make in that data folder, by the core tests' helper
// program; its path, or nothing when the helper failed.
std::string appLibraryIn(const std::string &folder)
{
    const std::string command = "'" APP_LIBRARY_HELPER "' '" + folder + "'";
    const std::unique_ptr<FILE, decltype(&pclose)> helper(popen(command.c_str(), "r"), pclose);
    if (!helper)
        return {};
    std::array<char, 4096> line{};
    if (!std::fgets(line.data(), int(line.size()), helper.get()))
        return {};
    std::string path = line.data();
    if (!path.empty() && path.back() == '\n')
        path.pop_back();
    return path;
}

} // namespace

TEST(FixtureLibrarySchema, holdsTheTablesAndIndexesOfTheLibraryTheAppMakes)
{
    TestFolder folder;
    const std::string fixturePath = folder.file("fixture.sqlite");
    {
        Brenwick::FixtureLibrary fixture(fixturePath);
    }
    const std::string appPath = appLibraryIn(folder.file("app"));
    ASSERT_FALSE(appPath.empty()) << "the app's library could not be made";

    const Schema fixture = schemaOf(fixturePath);
    const Schema app = schemaOf(appPath);

    ASSERT_FALSE(fixture.statements.empty());
    for (const auto &[name, statement] : fixture.statements) {
        SCOPED_TRACE(name);
        const auto made = app.statements.find(name);
        ASSERT_NE(made, app.statements.end()) << "the app's library has no " << name;
        EXPECT_EQ(statement, made->second);
    }
    for (const auto &[name, statement] : app.statements) {
        if (!appBookkeeping.count(name)) {
            EXPECT_TRUE(fixture.statements.count(name)) << "the fixture has no " << name;
        }
    }
    for (const auto &[table, columns] : fixture.columns) {
        SCOPED_TRACE(table);
        const auto made = app.columns.find(table);
        ASSERT_NE(made, app.columns.end());
        EXPECT_EQ(columns, made->second);
    }
}
