/*
 * Runs read_file through the harness and checks which records a path can reach and what comes back
 * for them. A path is trimmed and normalized, then has to equal that of a stored record that is
 * not deleted; what lies on the disk plays no part in these tests. The others cover the optional
 * keys, which are left out of the result when there is nothing to report, and the cut of long
 * texts.
 */
#include "ToolHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Brenwick;

namespace {

// Takes the character as a string because one such as "é" is several bytes long, which the fill
// constructor of std::string can't repeat.
std::string repeated(const std::string &character, std::size_t count)
{
    std::string text;
    for (std::size_t index = 0; index < count; ++index)
        text += character;
    return text;
}

} // namespace

TEST(ReadFileTool, returnsTheStoredTextFactsAndTags)
{
    ToolHarness harness;
    FixtureFile file = documentFile("uber-receipt.pdf", "receipt", "Uber receipt. Total $23.50 USD.");
    // "\/" is a valid JSON escape for a slash, so the second tag must come back as work/trips.
    // That shows the tags are parsed and not passed through as text.
    file.tags = R"(["travel","work\/trips"])";
    file.fileSize = 48213;
    file.createdAt = "2025-03-30 10:11:12.131";
    file.facts->sender = "Uber";
    file.facts->amount = 23.5;
    file.facts->currency = "USD";
    harness.library().add({ file });

    // Compares the whole object, so a key too many fails as well as one missing. No docDate is
    // set, which is why "date" is the day of createdAt.
    EXPECT_EQ(harness.result("read_file", { { "path", "/Users/test/Documents/uber-receipt.pdf" } }),
        (nlohmann::json{ { "name", "uber-receipt.pdf" }, { "path", "/Users/test/Documents/uber-receipt.pdf" },
            { "kind", "receipt" }, { "sender", "Uber" }, { "amount", 23.5 }, { "currency", "USD" },
            { "date", "2025-03-30" }, { "category", "document" }, { "subcategory", "receipt" },
            { "sizeBytes", 48213 }, { "addedAt", "2025-03-30 10:11:12.131" },
            { "tags", { "travel", "work/trips" } }, { "fileKind", "pdf" }, { "status", "filed" },
            { "text", "Uber receipt. Total $23.50 USD." } }));
}

TEST(ReadFileTool, refusesAnyPathThatIsNotAStoredRecord)
{
    ToolHarness harness;
    FixtureFile deleted = documentFile("old.pdf", "receipt", "gone");
    deleted.isDeleted = true;
    harness.library().add({ deleted });
    // One message for the refused paths, so a caller can't tell a deleted record from a path that
    // was never indexed.
    const std::string refusal
        = "That path is not in the library. Only files the app has indexed can be read; use "
          "search_files to find them.";
    EXPECT_EQ(harness.error("read_file", { { "path", "/etc/passwd" } }), refusal);
    EXPECT_EQ(harness.error("read_file", { { "path", "/Users/test/Documents/old.pdf" } }), refusal);
    // A "%" would match the stored file if the path went into a LIKE pattern; it has to be
    // compared literally.
    EXPECT_EQ(harness.error("read_file", { { "path", "/Users/test/Documents/%" } }), refusal);
    EXPECT_EQ(harness.error("read_file"), "\"path\" is required.");
    EXPECT_EQ(harness.error("read_file", { { "path", "  " } }), "\"path\" is required.");
    EXPECT_EQ(harness.error("read_file", { { "path", 1 } }), "\"path\" must be a string.");
}

TEST(ReadFileTool, findsTheRecordFromTildeAndDotDotForms)
{
    const char *home = std::getenv("HOME");
    // Building a std::string from a null pointer is undefined, so the test stops here when HOME is
    // not set.
    ASSERT_NE(home, nullptr);
    ToolHarness harness;
    FixtureFile inHome = documentFile("a.pdf", "receipt", "in the home folder");
    inHome.filePath = std::string(home) + "/Documents/a.pdf";
    FixtureFile nested = documentFile("b.pdf", "receipt", "nested");
    harness.library().add({ inHome, nested });

    EXPECT_EQ(harness.result("read_file", { { "path", "~/Documents/a.pdf" } })["text"], "in the home folder");
    // "..", "." and doubled slashes are resolved before the lookup, as the stored path has none of
    // them.
    EXPECT_EQ(harness.result("read_file", { { "path", "~/Documents/../Documents//a.pdf" } })["text"],
        "in the home folder");
    EXPECT_EQ(harness.result("read_file", { { "path", "/Users/test/Desktop/../Documents/./b.pdf" } })["text"],
        "nested");
    // Spaces and line breaks around the path are dropped.
    EXPECT_EQ(
        harness.result("read_file", { { "path", " /Users/test/Documents/b.pdf\n" } })["text"], "nested");
}

TEST(ReadFileTool, cutsTextLongerThanTwentyThousandCharacters)
{
    ToolHarness harness;
    // "é" takes two bytes in UTF-8, so the 20000 characters are 40000 bytes. A limit counted in
    // bytes would cut this text in half.
    FixtureFile whole = documentFile("whole.pdf", "other", repeated("é", 20000));
    FixtureFile cut = documentFile("cut.pdf", "other", repeated("é", 20001));
    harness.library().add({ whole, cut });

    const nlohmann::json wholeResult = harness.result("read_file", { { "path", whole.filePath } });
    EXPECT_EQ(wholeResult["text"], repeated("é", 20000));
    EXPECT_FALSE(wholeResult.contains("textTruncated"));
    EXPECT_FALSE(wholeResult.contains("textLength"));

    const nlohmann::json cutResult = harness.result("read_file", { { "path", cut.filePath } });
    EXPECT_EQ(cutResult["text"], repeated("é", 20000));
    EXPECT_EQ(cutResult["textTruncated"], true);
    // The length of the full text, not of the part returned, so the caller can tell how much is
    // left out.
    EXPECT_EQ(cutResult["textLength"], 20001);
}

TEST(ReadFileTool, leavesOutTagsThatAreEmptyOrNotAListOfTexts)
{
    ToolHarness harness;
    std::vector<FixtureFile> files;
    // An empty list, text that is no JSON, a list of numbers, a bare string and an object. For
    // each the key is missing and the call still succeeds, so bad tags don't make a file
    // unreadable.
    for (const char *tags : { "[]", "not json", "[1, 2]", "\"travel\"", "{}" }) {
        // The tags go into the file name to give each record a path of its own.
        FixtureFile file = documentFile(std::string("tags ") + tags, "other");
        file.tags = tags;
        files.push_back(file);
    }
    harness.library().add(files);
    for (const FixtureFile &file : files) {
        const nlohmann::json result = harness.result("read_file", { { "path", file.filePath } });
        EXPECT_FALSE(result.contains("tags")) << file.tags;
        // These records have no text, yet "text" is there as an empty string, unlike the optional
        // keys.
        EXPECT_EQ(result["text"], "") << file.tags;
    }
}

TEST(ReadFileTool, readsALibraryWithoutDocumentFacts)
{
    ToolHarness harness(FixtureLibrary::Schema::WithoutFacts);
    FixtureFile shot;
    shot.fileName = "shot.png";
    shot.filePath = "/Users/test/Desktop/shot.png";
    shot.category = "ui";
    shot.ocrText = "Settings";
    harness.library().add({ shot });

    const nlohmann::json result = harness.result("read_file", { { "path", shot.filePath } });
    // With no facts table the record's category serves as the kind, and the keys that come from
    // facts are absent.
    EXPECT_EQ(result["kind"], "ui");
    EXPECT_EQ(result["text"], "Settings");
    EXPECT_FALSE(result.contains("fileKind"));
    EXPECT_FALSE(result.contains("status"));
}
