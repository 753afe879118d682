/*
 * Pins which document kinds can be chosen, in what order, and the label each one shows.
 */
#include "HalvernApp/Presentation/DocKindChoices.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(DocKindChoices, offersSeventeenKindsFromReceiptToStudy)
{
    const QList<DocKind> &kinds = choosableKinds();
    // An assertion that stops the test, since first() and last() need a list that is not empty.
    ASSERT_EQ(kinds.size(), 17);
    EXPECT_EQ(kinds.first(), DocKind::receipt);
    EXPECT_EQ(kinds.last(), DocKind::study);
    for (DocKind never : {DocKind::installer, DocKind::archive, DocKind::photo, DocKind::audio, DocKind::video,
                          DocKind::other})
        EXPECT_FALSE(kinds.contains(never)) << toRaw(never).toStdString();
}

TEST(DocKindChoices, labelsEveryKind)
{
    QStringList labels;
    for (DocKind kind : choosableKinds())
        labels.append(choiceLabel(kind));
    // One joined string checks the wording and the order together, so moving a kind in the list
    // fails here too.
    EXPECT_EQ(labels.join(u", "), QStringLiteral("Receipt, Invoice, Bill, Bank statement, Payslip, Tax paper, Ticket, "
                                                 "Booking, ID, Insurance, Warranty, Contract, Medical, CV, Letter, "
                                                 "Manual, Study notes"));
    // Labels must also exist for kinds the list leaves out, as these three are.
    EXPECT_EQ(choiceLabel(DocKind::installer), QStringLiteral("Installer"));
    EXPECT_EQ(choiceLabel(DocKind::other), QStringLiteral("Other"));
    EXPECT_EQ(choiceLabel(DocKind::photo), QStringLiteral("Photo"));
}

}
