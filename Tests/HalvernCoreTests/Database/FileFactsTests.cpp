/*
 * Checks how a FileFacts record is filled from a UUID, a file kind, the DocumentFacts of a reading
 * and two paths, and how its texts lead back to enum values. The tests start from one sample
 * receipt and change the field they are about. Equality and hashing are tested together by putting
 * records into a QSet, for FileFacts and for FileMove.
 */
#include "HalvernCore/Database/FileFacts.h"

#include "HalvernCore/Database/FileMove.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Leaves the due date unset, which the first test relies on when it expects none in the record.
DocumentFacts receiptFacts()
{
    DocumentFacts facts;
    facts.kind = DocKind::receipt;
    facts.runnerUp = DocKind::invoice;
    facts.confidence = 0.85;
    facts.sender = "Café Noir";
    facts.amount = Decimal::fromString(u"19.99");
    facts.currency = "EUR";
    facts.docDate = QDateTime(QDate(2025, 3, 31), QTime(9, 5), Qt::UTC);
    facts.subject = "Lunch";
    return facts;
}

} // namespace

TEST(FileFacts, theInitialiserTakesTheFactsOfAFreshlyReadDocument)
{
    const QUuid uuid = QUuid::createUuid();
    // Taken before the construction so that updatedAt can be checked to lie between this moment
    // and a later one.
    const QDateTime before = QDateTime::currentDateTimeUtc();

    const FileFacts facts(uuid, FileKind::pdf, receiptFacts(), QString("/home/ada/Receipts/2025/x.pdf"),
        "/home/ada/Downloads/x.pdf", FileFacts::Status::proposed);

    EXPECT_EQ(facts.uuid, uuid);
    EXPECT_EQ(facts.fileKind, "pdf");
    EXPECT_EQ(facts.docKind, "receipt");
    EXPECT_DOUBLE_EQ(facts.confidence, 0.85);
    EXPECT_EQ(facts.sender, "Café Noir");
    // The reading holds a Decimal while the record holds an optional double, so this also covers
    // the conversion.
    EXPECT_EQ(facts.amount, std::optional<double>(19.99));
    EXPECT_EQ(facts.currency, "EUR");
    EXPECT_EQ(facts.docDate, receiptFacts().docDate);
    EXPECT_FALSE(facts.dueDate);
    EXPECT_EQ(facts.subject, "Lunch");
    EXPECT_EQ(facts.proposedPath, "/home/ada/Receipts/2025/x.pdf");
    EXPECT_EQ(facts.originalPath, "/home/ada/Downloads/x.pdf");
    EXPECT_EQ(facts.status, FileFacts::Status::proposed);
    EXPECT_FALSE(facts.reminderID);
    EXPECT_GE(facts.updatedAt, before);
    EXPECT_LE(facts.updatedAt, QDateTime::currentDateTimeUtc());
    // Qt writes a UUID in lower case, so the upper case of the id has to be made on purpose, and
    // code looking a record up by id must do the same.
    EXPECT_EQ(facts.id(), uuid.toString(QUuid::WithoutBraces).toUpper());
}

TEST(FileFacts, withoutAnAmountTheAmountStaysEmpty)
{
    DocumentFacts noAmount = receiptFacts();
    // An absent amount must stay absent: turned into 0 it would look like an amount that was read.
    noAmount.amount.reset();

    const FileFacts facts(
        QUuid::createUuid(), FileKind::image, noAmount, std::nullopt, "/a", FileFacts::Status::left);

    EXPECT_FALSE(facts.amount);
    EXPECT_FALSE(facts.proposedPath);
}

TEST(FileFacts, theTextSourceIsTheReadingsAndAnImagesTextIsAlwaysRecognised)
{
    using DocumentUnderstanding::TextSource;
    const struct {
        FileKind fileKind;
        TextSource read;
        // Differs from the text source that was read only in the image case, where the file kind
        // decides.
        TextSource stored;
    } cases[] = {
        { FileKind::pdf, TextSource::typed, TextSource::typed },
        { FileKind::pdf, TextSource::recognised, TextSource::recognised },
        // A photo's facts put in place of a reading say nothing of recognition.
        { FileKind::image, TextSource::typed, TextSource::recognised },
    };
    for (const auto &testCase : cases) {
        DocumentFacts read = receiptFacts();
        read.textSource = testCase.read;

        const FileFacts facts(QUuid::createUuid(), testCase.fileKind, read, std::nullopt, "/a", FileFacts::Status::left);

        EXPECT_EQ(facts.textSource, testCase.stored) << toRaw(testCase.fileKind).toStdString() << " " << toRaw(testCase.read).toStdString();
    }
    EXPECT_EQ(fromRaw<TextSource>(u"recognised"), TextSource::recognised);
}

TEST(FileFacts, aKindTextThatNamesNoKindReadsAsOtherAndIsKept)
{
    FileFacts facts;
    // The record keeps the text as given and kind() works out the enum from it. The space makes
    // this match no kind, so it reads as other, while "bankStatement" below matches.
    facts.docKind = "bank statement";
    EXPECT_EQ(facts.kind(), DocKind::other);
    EXPECT_EQ(facts.docKind, "bank statement");
    facts.docKind = "bankStatement";
    EXPECT_EQ(facts.kind(), DocKind::bankStatement);
}

TEST(FileFacts, equalityAndHashingCoverEveryField)
{
    const FileFacts facts(
        QUuid::createUuid(), FileKind::pdf, receiptFacts(), std::nullopt, "/a", FileFacts::Status::review);
    FileFacts later = facts;
    // One millisecond is the smallest step a QDateTime holds, so even the least change in time
    // must make two records unequal.
    later.updatedAt = facts.updatedAt.addMSecs(1);

    EXPECT_NE(facts, later);
    EXPECT_EQ(facts, FileFacts(facts));
    // Three entries with one repeat leave two: equal records have to hash alike for the repeat to
    // be dropped, and the later one has to stay apart.
    EXPECT_EQ(QSet<FileFacts>({ facts, later, facts }).size(), 2);
    EXPECT_EQ(fromRaw<FileFacts::Status>(u"left"), FileFacts::Status::left);
    // A text that is no status gives an empty optional, not a default, so the caller has to handle
    // it.
    EXPECT_EQ(fromRaw<FileFacts::Status>(u"Filed"), std::nullopt);

    FileMove move{ std::nullopt, facts.uuid, "/a", "/b", "batch-1", facts.updatedAt, std::nullopt };
    FileMove undone = move;
    // The two moves differ only in whether undoneAt is set, so the set keeps both only if equality
    // looks at that field.
    undone.undoneAt = facts.updatedAt;
    EXPECT_EQ(QSet<FileMove>({ move, undone, move }).size(), 2);
}
