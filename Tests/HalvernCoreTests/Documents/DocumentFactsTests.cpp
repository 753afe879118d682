/*
 * Checks the two decisions a document's facts make on their own: whether they are sure enough to
 * file, and whether two sets of facts are equal.
 */
#include "HalvernCore/Documents/DocumentFacts.h"

#include <gtest/gtest.h>

#include <limits>

TEST(DocumentFacts, shouldFileNeedsAKnownKindAndConfidenceOfAtLeastPointSeven)
{
    // The limit of 0.7 is inclusive, and the kind "other" is refused even at 1.0. NaN fails
    // because a comparison with it is false, so the check must be written as "at least", not as
    // "not below".
    const struct {
        DocKind kind;
        double confidence;
        bool shouldFile;
    } cases[] = {
        {DocKind::receipt, 0.7, true},
        {DocKind::receipt, 0.69, false},
        {DocKind::identity, 1.0, true},
        {DocKind::other, 1.0, false},
        {DocKind::other, 0.9, false},
        {DocKind::bill, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto &testCase : cases) {
        const DocumentFacts facts{.kind = testCase.kind, .confidence = testCase.confidence};
        EXPECT_EQ(facts.shouldFile(), testCase.shouldFile) << toRaw(testCase.kind).toStdString() << " "
                                                           << testCase.confidence;
    }
}

TEST(DocumentFacts, compareFieldByFieldWithAmountsByValue)
{
    DocumentFacts first{.kind = DocKind::invoice,
                        .runnerUp = DocKind::bill,
                        .confidence = 0.66,
                        .sender = QStringLiteral("Acme"),
                        .amount = Decimal::fromString(u"1500.00"),
                        .currency = QStringLiteral("EUR"),
                        .docDate = QDateTime(QDate(2025, 3, 7), QTime(0, 0), Qt::UTC)};
    DocumentFacts second = first;
    // 1500.00 and 1500 differ in their written decimals but not in value, so the facts stay equal.
    second.amount = Decimal::fromString(u"1500");
    EXPECT_EQ(first, second);

    second.subject = QStringLiteral("March");
    EXPECT_NE(first, second);
    // Undoing the subject first leaves the runner-up as the single difference, so the next check
    // can't pass because of the subject.
    second.subject.reset();
    second.runnerUp.reset();
    EXPECT_NE(first, second);
}
