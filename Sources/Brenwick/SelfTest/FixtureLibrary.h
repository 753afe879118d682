#pragma once

// A library file made the way the app makes it: its tables, declared types and stored forms
// (identifiers as 16 bytes, dashed upper-case text in the full-text table, dates as
// "yyyy-MM-dd HH:mm:ss.SSS" UTC, lists as JSON text), in write-ahead-log mode. The self test
// builds its library with it, and so do the tests.

#include "Brenwick/Database/SqliteConnection.h"
#include "Brenwick/Support/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Brenwick {

struct FixtureFacts
{
    std::string fileKind = "pdf";
    std::string docKind;
    std::optional<std::string> sender;
    std::optional<double> amount;
    std::optional<std::string> currency;
    std::optional<std::string> docDate;
    std::optional<std::string> dueDate;
    std::optional<std::string> expiresAt;
    std::string status = "filed";
    std::string updatedAt = "2025-01-01 00:00:00.000";
};

struct FixtureFile
{
    Uuid uuid = Uuid::random();
    std::string fileName;
    std::string filePath;
    std::int64_t fileSize = 1000;
    std::string createdAt = "2025-01-01 00:00:00.000";
    std::string category = "document";
    std::optional<std::string> subcategory;
    std::optional<std::string> ocrText;
    std::string tags = "[]";
    bool isDeleted = false;
    std::optional<FixtureFacts> facts; // Documents have facts; screenshots have none.
};

class FixtureLibrary
{
public:
    enum class Schema {
        Current, // Every table of the app's current library.
        WithoutFacts, // A library from before documents: "screenshots" and its full-text table.
    };

    // Creates the file and its schema. Throws DatabaseError.
    explicit FixtureLibrary(const std::string &path, Schema schema = Schema::Current);

    // Adds the files in one write, with their full-text rows and their facts.
    void add(const std::vector<FixtureFile> &files);

    // For tests that need stored values the app would not write.
    SqliteConnection &connection() { return m_connection; }

private:
    void insert(const FixtureFile &file);

    SqliteConnection m_connection;
    Schema m_schema;
};

} // namespace Brenwick
