/*
 * Checks that texts printed with ligature characters are kept and found by their plain letters, in
 * the library's own search and through brenwickFinds. One test prints a real PDF, reads it back
 * and inserts the result beside a text that still has its ligatures. The other puts a closed
 * library back into its unfolded state through an outside connection, reopens it and advances the
 * folding one record at a time. Searches between those steps show that a half-finished rebuild
 * loses no records.
 */
#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/LibraryMigrations.h"
#include "HalvernCore/Documents/DocumentReader.h"
#include "BrenwickSearch.h"
#include "LibraryTestSupport.h"
#include "HalvernCore/Platform/PdfDocument.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

using namespace LibraryTestSupport;

namespace {

// What word processors and typesetters print: the ligatures as single characters.
const QString printedText = QStringLiteral(
    "Northwind Oﬃce Supplies\nInvoice for the ﬁnal quarter: ﬂoor lamps, staﬀ desks and eﬄuent ﬁlters.");

// A PDF whose text layer holds the ligature characters themselves.
void writeLigaturePdf(const QString &path)
{
    // At 72 dots per inch and without margins one painter unit is one point, so the text rectangle
    // leaves 612 - 40 - 532 = 40 points free on the right, as on the left.
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    painter.setFont(QFont("DejaVu Sans", 11));
    painter.drawText(QRectF(40, 40, 532, 700), Qt::TextWordWrap, printedText);
}

QStringList names(const QList<Screenshot> &records)
{
    QStringList list;
    for (const Screenshot &record : records)
        list << record.fileName;
    // Sorted so that comparisons don't depend on the order in which a search returns its hits.
    list.sort();
    return list;
}

Screenshot documentWithText(TestLibrary &library, const QString &name, const QString &text)
{
    Screenshot record = makeDocument(library.existingFile(name));
    record.ocrText = text;
    library->insert(record);
    return record;
}

} // namespace

TEST(HalvernDatabaseFoldedText, aPdfPrintedWithLigaturesIsFoundByItsPlainWordsInTheLibraryAndThroughBrenwick)
{
    TestLibrary library;
    const QString pdf = library.folder.filePath("files/northwind.pdf");
    QDir().mkpath(library.folder.filePath("files"));
    writeLigaturePdf(pdf);
    const std::optional<PdfDocument> document = PdfDocument::open(pdf);
    ASSERT_TRUE(document);
    // Without a ligature in the text layer the checks on the reader's output would pass with
    // nothing folded, so the test stops here.
    ASSERT_TRUE(document->pageText(0).value_or(QString()).contains(u'ﬃ')) << "the text layer holds the ligature";

    const QString read = runTask(DocumentReader::read(pdf, FileKind::pdf));
    EXPECT_TRUE(read.contains("Office Supplies")) << read.toStdString();
    EXPECT_TRUE(read.contains("final quarter")) << read.toStdString();
    EXPECT_FALSE(read.contains(u'ﬃ') || read.contains(u'ﬁ') || read.contains(u'ﬂ') || read.contains(u'ﬀ'));

    Screenshot fromReader = makeDocument(pdf);
    fromReader.ocrText = read;
    library->insert(fromReader);
    // A text read elsewhere, with its ligatures still in it, is kept folded too.
    const Screenshot asPrinted = documentWithText(library, "as-printed.pdf", printedText);
    // NFKC replaces a ligature by its letters: the four characters of Oﬃce come back as the six of
    // Office.
    EXPECT_EQ(library->screenshot(asPrinted.uuid)->ocrText.value_or(QString()), printedText.normalized(QString::NormalizationForm_KC));
    documentWithText(library, "unrelated.pdf", "A letter about the garden.");

    const QStringList both{ "as-printed.pdf", "northwind.pdf" };
    // The last query is itself typed with a ligature, so the query must be folded as well as the
    // stored text. The unrelated letter has to stay out of each result.
    for (const char *query : { "office", "Office supplies", "final", "floor", "staff", "effluent", "oﬃce" }) {
        SCOPED_TRACE(query);
        EXPECT_EQ(names(library->allScreenshots({ .searchQuery = QString::fromUtf8(query), .limit = 10 })), both);
        EXPECT_EQ(brenwickFinds(library.path(), QString::fromUtf8(query)), both);
    }
}

TEST(HalvernDatabaseFoldedText, anOlderLibrarysTextsAreFoldedInResumableBatchesAndFoundThroughout)
{
    TestLibrary library;
    const Screenshot first = documentWithText(library, "first.pdf", "placeholder one");
    const Screenshot second = documentWithText(library, "second.pdf", "placeholder two");
    const Screenshot third = documentWithText(library, "third.pdf", "placeholder three");
    const QString path = library.path();
    library.database.reset();
    // As an older version left it: texts and their entries with the ligatures in them, a
    // sender read from such a text, and the folding migration not run.
    outsideConnection(path)->write([](Database &database) {
        // Appending the id gives each row its own text, which the final comparison relies on.
        database.execute("UPDATE screenshots SET ocrText = 'Oﬃce chairs, ﬁnal notice ' || id");
        database.execute("DELETE FROM screenshots_fts");
        // The table keeps the uuid as bytes and the index as text, so the 32 hex digits are cut at
        // 1, 9, 13, 17 and 21 into groups of 8, 4, 4, 4 and 12. Taking the record's id as rowid
        // ties each entry to its row.
        database.execute("INSERT INTO screenshots_fts (rowid, uuid, fileName, ocrText) "
                         "SELECT id, substr(hex(uuid), 1, 8) || '-' || substr(hex(uuid), 9, 4) || '-' || "
                         "substr(hex(uuid), 13, 4) || '-' || substr(hex(uuid), 17, 4) || '-' || substr(hex(uuid), 21), "
                         "fileName, ocrText FROM screenshots");
        database.execute("INSERT INTO file_facts (uuid, fileKind, docKind, sender, subject, originalPath, status, "
                         "updatedAt) SELECT uuid, 'pdf', 'invoice', 'Oﬃce Depot', 'ﬁnal notice', filePath, 'left', "
                         "'2025-03-01 00:00:00.000' FROM screenshots");
        // With its identifier gone from the migrator's table, the folding migration counts as not
        // yet run at the next opening.
        database.execute(QStringLiteral("DELETE FROM %1 WHERE identifier = '%2'")
                             .arg(DatabaseMigrator::tableName, LibraryMigrations::foldedTextMigration));
    });
    const QStringList all{ "first.pdf", "second.pdf", "third.pdf" };
    const auto storedTexts = [&] {
        return outsideConnection(path)->read([](Database &database) {
            Statement statement = database.prepare(
                "SELECT s.ocrText || ' | ' || f.sender || ' | ' || f.subject FROM screenshots s "
                "JOIN file_facts f ON f.uuid = s.uuid ORDER BY s.id");
            QStringList texts;
            while (statement.step())
                texts << statement.text(0);
            return texts;
        });
    };

    library.reopen();
    // Opening by itself folds nothing: 0 of 3 records are done until a step is called.
    EXPECT_EQ(library->fullTextRebuild(), (HalvernDatabase::FullTextProgress{ 0, 3 }));
    // Meanwhile the records not yet done are found through the index as it was.
    EXPECT_EQ(names(library->allScreenshots({ .searchQuery = "chairs", .limit = 10 })), all);

    EXPECT_EQ(library->rebuildFullTextStep(1), (HalvernDatabase::FullTextProgress{ 1, 3 }));
    // The batch of one took the lowest id, so the plain word finds the first document alone. The
    // word chairs has no ligature and matches folded and unfolded entries alike.
    EXPECT_EQ(names(library->allScreenshots({ .searchQuery = "office", .limit = 10 })), QStringList{ "first.pdf" });
    EXPECT_EQ(names(library->allScreenshots({ .searchQuery = "chairs", .limit = 10 })), all);

    // A kill between batches: the next opening goes on from where the last batch ended.
    library.reopen();
    // The count of 1 survives reopening, so progress is kept with the library file and not just in
    // the object.
    EXPECT_EQ(library->fullTextRebuild(), (HalvernDatabase::FullTextProgress{ 1, 3 }));
    while (library->rebuildFullTextStep(1)) {
    }

    // Sender and subject must come out folded too, although they live in file_facts and not in
    // screenshots.
    EXPECT_EQ(storedTexts(),
        QStringList({ QStringLiteral("Office chairs, final notice %1 | Office Depot | final notice").arg(*first.id),
            QStringLiteral("Office chairs, final notice %1 | Office Depot | final notice").arg(*second.id),
            QStringLiteral("Office chairs, final notice %1 | Office Depot | final notice").arg(*third.id) }));
    for (const char *query : { "office", "final", "chairs" }) {
        SCOPED_TRACE(query);
        EXPECT_EQ(names(library->allScreenshots({ .searchQuery = QString::fromUtf8(query), .limit = 10 })), all);
        EXPECT_EQ(brenwickFinds(path, QString::fromUtf8(query)), all);
    }
}
