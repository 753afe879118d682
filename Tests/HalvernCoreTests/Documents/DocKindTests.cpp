/*
 * Pins down the names of the document kinds and the properties that go with them. Three of the
 * tests walk allCases(), so a new kind comes under them by itself, while the property table lists
 * its kinds by hand and needs a row for each one it is to cover.
 */
#include "HalvernCore/Documents/DocKind.h"

#include <gtest/gtest.h>

TEST(DocKind, isMadeOnlyFromItsExactCaseName)
{
    EXPECT_EQ(fromRaw<DocKind>(u"bankStatement"), DocKind::bankStatement);
    EXPECT_FALSE(fromRaw<DocKind>(u"BankStatement").has_value());
    EXPECT_FALSE(fromRaw<DocKind>(u"bank statement").has_value());
    EXPECT_FALSE(fromRaw<DocKind>(u"").has_value());

    const auto kinds = allCases<DocKind>();
    // Stops the test before the indexing below could run past a shorter list. Positions 16 and 19
    // pin the order as well, so a kind added or moved ahead of them fails here even if the count
    // is updated.
    ASSERT_EQ(kinds.size(), 23u);
    EXPECT_EQ(kinds[16], DocKind::study);
    EXPECT_EQ(kinds[19], DocKind::photo);
    for (DocKind kind : kinds)
        EXPECT_EQ(fromRaw<DocKind>(toRaw(kind)), kind);
}

TEST(DocKind, propertiesFollowTheKindTable)
{
    using Category = Screenshot::Category;
    const struct {
        DocKind kind;
        const char *folder;
        const char *word;
        Category category;
        // The flags do not follow from one another: a payslip has an amount but is not spending,
        // other has a sender but is not named by it, and medical files by year with neither.
        bool sender, amount, named, byYear, spending;
    } rows[] = {
        {DocKind::receipt, "Receipts", "receipt", Category::finance, true, true, true, true, true},
        {DocKind::bankStatement, "Statements", "statement", Category::finance, true, false, true, true, false},
        {DocKind::payslip, "Payslips", "payslip", Category::finance, true, true, true, true, false},
        {DocKind::taxForm, "Tax", "tax form", Category::finance, true, false, true, true, false},
        {DocKind::booking, "Bookings", "booking", Category::travel, true, false, true, true, false},
        {DocKind::identity, "IDs", "ID", Category::identity, false, false, false, false, false},
        {DocKind::insurance, "Insurance", "insurance", Category::finance, true, false, true, false, false},
        {DocKind::warranty, "Warranties", "warranty", Category::home, true, false, true, false, false},
        {DocKind::medical, "Medical", "medical", Category::health, false, false, false, true, false},
        {DocKind::resume, "CVs", "resume", Category::work, false, false, false, false, false},
        {DocKind::installer, "Installers", "installer", Category::installer, false, false, false, false, false},
        {DocKind::audio, "Recordings", "audio", Category::media, false, false, false, false, false},
        {DocKind::other, "Other", "other", Category::unknown, true, false, false, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(toRaw(row.kind).toStdString());
        EXPECT_EQ(folderName(row.kind), row.folder);
        EXPECT_EQ(nameWord(row.kind), row.word);
        EXPECT_EQ(category(row.kind), row.category);
        EXPECT_EQ(hasSender(row.kind), row.sender);
        EXPECT_EQ(hasAmount(row.kind), row.amount);
        EXPECT_EQ(namedBySender(row.kind), row.named);
        EXPECT_EQ(filesByYear(row.kind), row.byYear);
        EXPECT_EQ(isSpending(row.kind), row.spending);
    }
}

TEST(DocKind, onlyReceiptsInvoicesAndBillsAreSpending)
{
    QList<DocKind> spending;
    QList<DocKind> withAmount;
    // Both lists come out in the order of allCases() and are compared in order, so moving one of
    // these cases fails the test too.
    for (DocKind kind : allCases<DocKind>()) {
        if (isSpending(kind))
            spending << kind;
        if (hasAmount(kind))
            withAmount << kind;
    }
    EXPECT_EQ(spending, (QList<DocKind>{DocKind::receipt, DocKind::invoice, DocKind::bill}));
    EXPECT_EQ(withAmount, (QList<DocKind>{DocKind::receipt, DocKind::invoice, DocKind::bill, DocKind::payslip}));
}

TEST(DocKind, nameWordIsTheCaseNameExceptForThreeKinds)
{
    for (DocKind kind : allCases<DocKind>()) {
        // The table above gives these three as "statement", "tax form" and "ID". EXPECT_NE makes a
        // lost exception fail just as a new one does.
        if (kind == DocKind::bankStatement || kind == DocKind::taxForm || kind == DocKind::identity)
            EXPECT_NE(nameWord(kind), toRaw(kind));
        else
            EXPECT_EQ(nameWord(kind), toRaw(kind));
    }
}
