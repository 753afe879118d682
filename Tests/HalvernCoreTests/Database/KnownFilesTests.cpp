/*
 * Checks how records are looked up by file path and how one is forgotten, with a separate library
 * for each test. The first test asks about the same paths in a short and a long list and expects
 * the same single answer. The second passes what the lookup returned to the removal, then looks
 * for leftovers among the records, the facts and the search.
 */
#include "HalvernCore/Database/KnownFiles.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "LibraryTestSupport.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace LibraryTestSupport;

TEST(KnownFiles, givesTheNewestLiveRecordOfEachAskedPathHoweverManyAreAsked)
{
    TestLibrary library;
    Screenshot older = makeRecord("/home/ada/Downloads/invoice.pdf");
    // The two records share a path, so the differing size and the hash tell which of them came
    // back.
    older.fileSize = 0;
    library->insert(older);
    Screenshot newer = makeRecord("/home/ada/Downloads/invoice.pdf");
    newer.fileSize = 2550;
    newer.cryptographicHash = QString(64, u'a');
    library->insert(newer);
    Screenshot trashed = makeRecord("/home/ada/Downloads/trashed.pdf");
    trashed.isDeleted = true;
    library->insert(trashed);
    Screenshot other = makeRecord("/home/ada/Downloads/other.pdf");
    library->insert(other);

    QStringList many{ "/home/ada/Downloads/invoice.pdf", "/home/ada/Downloads/trashed.pdf" };
    for (int index = 0; index < 700; ++index)
        many.append(QStringLiteral("/home/ada/Downloads/unknown-%1.pdf").arg(index));
    // The second round asks for 702 paths, 700 of them without a record.
    for (const QStringList &asked : { many.mid(0, 2), many }) {
        const QHash<QString, KnownFiles::Content> contents = KnownFiles::liveContents(*library, asked);

        // A trashed or unknown path must be absent from the result, not present with empty
        // content.
        ASSERT_EQ(contents.size(), 1) << asked.size();
        const KnownFiles::Content content = contents.value("/home/ada/Downloads/invoice.pdf");
        EXPECT_EQ(content.id, newer.id);
        EXPECT_EQ(content.uuid, newer.uuid);
        EXPECT_EQ(content.size, 2550);
        EXPECT_EQ(content.modifiedAt, newer.modifiedAt);
        EXPECT_EQ(content.hash, newer.cryptographicHash);
    }
    EXPECT_TRUE(KnownFiles::liveContents(*library, {}).isEmpty());
}

TEST(KnownFiles, forgetsARecordWithItsFullTextEntryAndItsFacts)
{
    TestLibrary library;
    Screenshot item = makeDocument(library.existingFile("placeholder.pdf"));
    item.ocrText = "placeholder words";
    library->insert(item);
    FileFacts facts(
        item.uuid, FileKind::pdf, DocumentFacts{}, std::nullopt, item.filePath, FileFacts::Status::left);
    library->saveFacts(facts);
    Screenshot kept = makeRecord(library.existingFile("kept.png"));
    library->insert(kept);

    // For a path that isn't found, value() gives a default Content, and the checks below would
    // then still find the record.
    KnownFiles::forget(*library, KnownFiles::liveContents(*library, { item.filePath }).value(item.filePath));

    EXPECT_FALSE(library->screenshot(item.uuid));
    EXPECT_FALSE(library->facts(item.uuid));
    HalvernDatabase::ListingQuery search;
    // The word is in the forgotten record's text and file name but not in the kept one's.
    search.searchQuery = "placeholder";
    search.limit = 10;
    EXPECT_TRUE(library->allScreenshots(search).isEmpty());
    EXPECT_TRUE(library->screenshot(kept.uuid));
}
