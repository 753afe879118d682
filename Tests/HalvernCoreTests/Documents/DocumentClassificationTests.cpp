/*
 * Pins down how the words of a document and its file name become a Classification, and how guesses
 * lists the likely kinds. Weighted phrases add up to a score for each kind; a leader with enough
 * score and a clear lead is taken, otherwise the kind is other and the runner-up names the leader.
 * The expected confidences therefore follow from the phrase weights, so changing a weight can move
 * several of them. The last test checks the phrase table itself, whose row order must match the
 * DocKind values. The tests share no state and can run in any order.
 */
#include "HalvernCore/Documents/DocumentClassification.h"

#include <gtest/gtest.h>

#include <set>

using DocumentUnderstanding::Classification;
using DocumentUnderstanding::classify;
using DocumentUnderstanding::guesses;

namespace DocumentUnderstanding {

// Gives kind, runner-up and confidence on one line for failure messages; a missing runner-up is
// written as "none", so the optional is never read while empty.
std::string describe(const Classification &result)
{
    return toRaw(result.kind).toStdString() + " / "
           + (result.runnerUp ? toRaw(*result.runnerUp).toStdString() : std::string("none")) + " / "
           + std::to_string(result.confidence);
}

// GoogleTest finds this through argument-dependent lookup, so it has to stand in the namespace of
// Classification; elsewhere a failed comparison would print raw bytes.
void PrintTo(const Classification &result, std::ostream *stream)
{
    *stream << describe(result);
}

}

using DocumentUnderstanding::describe;

TEST(DocumentClassification, decidesTheWorkedExamples)
{
    // Each expected value fixes all three parts together. Where the kind is other, the runner-up
    // carries the kind that led without being strong enough, as with the receipt at 0.33; where
    // nothing matched, it is empty and the confidence is 0.
    const struct {
        const char *name;
        QString text;
        QString fileName;
        Classification expected;
    } cases[] = {
        {"a file name alone scores too little", "", "order_confirmation.pdf", {DocKind::other, DocKind::receipt, 0.33}},
        {"a clear ticket", "Boarding pass\nFlight BA 117", "scan.pdf", {DocKind::ticket, std::nullopt, 1.0}},
        {"the invoice rule lowers the bill", "Invoice number 42\nAmount due: 12.00\nDue date 1 May\nPay by card",
         "scan.pdf", {DocKind::invoice, DocKind::bill, 0.66}},
        {"an invoice scoring under 2.5 stays unsure", "Invoice\nAmount due\nDue date", "scan.pdf",
         {DocKind::other, DocKind::invoice, 0.4}},
        {"nothing of the table", "Lorem ipsum dolor sit amet", "notes.txt", {DocKind::other, std::nullopt, 0}},
        {"the name is read with the text", "Opening balance 100\nClosing balance 90", "bank_statement_may.pdf",
         {DocKind::bankStatement, std::nullopt, 1.0}},
    };
    for (const auto &testCase : cases) {
        const Classification result = classify(testCase.text, testCase.fileName);
        // The comparison covers the confidence too, so the classifier has to deliver it rounded to
        // two decimals: 0.66 in the table would not equal an unrounded fraction.
        EXPECT_EQ(result, testCase.expected) << testCase.name << ": " << describe(result);
    }
}

TEST(DocumentClassification, withoutAnInvoiceTheBillLeads)
{
    // The word "invoice" is absent, so the rule that lowers the bill in the worked examples does
    // not apply and no second kind is left to reduce the confidence.
    const Classification result = classify("Amount due\nDue date\nPay by 1 May\nYour bill", "scan.pdf");
    EXPECT_EQ(result.kind, DocKind::bill);
    EXPECT_FALSE(result.runnerUp.has_value());
    EXPECT_DOUBLE_EQ(result.confidence, 1.0);
}

TEST(DocumentClassification, aCloseSecondKindMakesItUnsure)
{
    // insurance 1.5 + 1 and warranty 2.5 tie: margin 0.
    const Classification result = classify("Warranty\nInsurance\nInsured", "scan.pdf");
    EXPECT_EQ(result.kind, DocKind::other);
    // On a tie the runner-up still names one leader: insurance, although the warranty comes first
    // in the text. Order of appearance does not settle it.
    EXPECT_EQ(result.runnerUp, DocKind::insurance);
    EXPECT_DOUBLE_EQ(result.confidence, 0.4);

    // receipt 3.5, ticket 1 (no invoice, so no rule): margin 0.714, confidence 0.857 → 0.86.
    const Classification clear = classify("Receipt\nOrder total 12.00\nTicket", "scan.pdf");
    EXPECT_EQ(clear.kind, DocKind::receipt);
    EXPECT_EQ(clear.runnerUp, DocKind::ticket);
    // The lead is taken relative to the top score: (3.5 - 1) / 3.5 = 0.714, and 0.5 + 0.714 / 2 =
    // 0.857, which rounds to 0.86.
    EXPECT_DOUBLE_EQ(clear.confidence, 0.86);
}

TEST(DocumentClassification, doubtBetweenPapersOfAPaymentKeepsTheLikeliestUnsure)
{
    // receipt 3.5 and invoice 3.2 are close, but both are papers of one payment and nothing
    // else comes near: the receipt, with the confidence of its thin lead (0.543 → 0.54).
    const Classification close = classify("Receipt\nOrder total 12.00\nInvoice\nInvoice date 2 May", "scan.pdf");
    // With the same arithmetic, (3.5 - 3.2) / 3.5 = 0.086 gives 0.5 + 0.043 = 0.543. The kind is
    // kept here, so the 0.4 cap of an undecided result does not apply.
    EXPECT_EQ(close, (Classification{DocKind::receipt, DocKind::invoice, 0.54}));
    EXPECT_FALSE(close.confidence >= 0.7) << "too unsure to be filed on its own";

    // A third kind as close as the second leaves it unsure.
    const Classification crowded =
        classify("Receipt\nOrder total 12.00\nInvoice\nInvoice date 2 May\nSeat\nGate\nFlight\nPassenger", "scan.pdf");
    EXPECT_EQ(crowded.kind, DocKind::other);
    // The four ticket words do not change who leads: the receipt is still on top and moves to the
    // runner-up because the kind became other.
    EXPECT_EQ(crowded.runnerUp, DocKind::receipt);
}

TEST(DocumentClassification, countsEachPhraseOnceAndOnlyAsAWholeWord)
{
    // "receipt" 2 counted once: 0.67 capped at 0.4, where four counts would have made it sure.
    EXPECT_EQ(classify("receipt receipt receipt receipt", "a.pdf"),
              (Classification{DocKind::other, DocKind::receipt, 0.4}));
    // The plural forms contain "receipt" and "ticket" but run on past them, so neither counts and
    // the result is entirely empty.
    EXPECT_EQ(classify("receipts and tickets", "a.pdf"), (Classification{DocKind::other, std::nullopt, 0}));
    // "e-ticket" 2 and "ticket" 1 both occur in "e-ticket".
    EXPECT_EQ(classify("Your E-Ticket", "a.pdf"), (Classification{DocKind::ticket, std::nullopt, 1.0}));
}

TEST(DocumentClassification, readsOnlyTheStartOfALongText)
{
    // The phrases take 21 characters with their spaces, so the whole text has 21 + 11990 + 1 =
    // 12012. Being too long must cut the end, not reject the text.
    const QString filler = QString(u'x').repeated(11990) + u' ';
    const Classification early = classify("Boarding pass flight " + filler, "a.pdf");
    EXPECT_EQ(early.kind, DocKind::ticket);

    // Counted in user-perceived characters: an accented letter written as two code
    // points is one character, so the phrase just inside the limit still counts.
    const QString accented = QStringLiteral("e\u0301").repeated(11985) + u' ';
    // In user-perceived characters the phrase ends at 11985 + 1 + 13 = 11999. In UTF-16 units it
    // would end at 23984, so a limit counted in those units would lose it.
    EXPECT_EQ(classify(accented + "boarding pass", "a.pdf").kind, DocKind::ticket);

    // The filler alone fills 12000 characters, so both phrases start beyond them and nothing may
    // score.
    const QString longFiller = QString(u'x').repeated(12000) + u' ';
    EXPECT_EQ(classify(longFiller + "Boarding pass flight", "a.pdf"), (Classification{DocKind::other, std::nullopt, 0}));
}

TEST(DocumentClassification, quotedMailHeaderCountsForALetter)
{
    const Classification result =
        classify("On Monday, Ada <ada@example.com> wrote:\nDear Bo,\nYours sincerely", "reply.eml");
    EXPECT_EQ(result.kind, DocKind::letter);
}

TEST(DocumentClassification, theHotelBookingAddressIsAPhrase)
{
    const Classification result = classify("Booked on www.booking.com\nYour stay: 3 nights", "stay.pdf");
    EXPECT_EQ(result.kind, DocKind::booking);
}

TEST(DocumentClassification, guessesOfferKindsScoringAtLeastPointEight)
{
    // receipt 2, invoice 2.2, bill 1.2 (the invoice rule does not apply), warranty 0.8, receipt cash 0.3.
    const QString text = "Receipt\nInvoice\nDue date\nSerial number 12";
    // The list runs from the highest score down: 2.2, 2, 1.2, 0.8. The warranty shows that a score
    // of exactly 0.8 is still offered.
    EXPECT_EQ(guesses(text, "scan.pdf", 10),
              (QList<DocKind>{DocKind::invoice, DocKind::receipt, DocKind::bill, DocKind::warranty}));
    // The limit cuts the sorted list from its weak end, so the two strongest kinds remain.
    EXPECT_EQ(guesses(text, "scan.pdf", 2), (QList<DocKind>{DocKind::invoice, DocKind::receipt}));
    EXPECT_TRUE(guesses(text, "scan.pdf", 0).isEmpty());
    // "cash" scores 0.3 for the receipt, below 0.8, so the list stays empty even though there is
    // room for five.
    EXPECT_TRUE(guesses("cash", "scan.pdf", 5).isEmpty());
    EXPECT_TRUE(guesses("", "", 5).isEmpty());
}

TEST(DocumentClassification, signalTableCoversTheKindsReceiptToStudy)
{
    const auto &table = DocumentUnderstanding::signalPhrases();
    // This has to be an ASSERT: the loop below uses the table's size to index expectedCounts, and
    // a longer table would read past that array.
    ASSERT_EQ(table.size(), 17);
    const qsizetype expectedCounts[] = {13, 10, 13, 11, 10, 13, 17, 12, 12, 9, 5, 17, 12, 7, 9, 6, 24};
    for (qsizetype index = 0; index < table.size(); ++index) {
        const auto &row = table[index];
        SCOPED_TRACE(toRaw(row.kind).toStdString());
        // A row's position must equal the numeric value of its kind, so a kind inserted into the
        // enum needs its row inserted at the same place.
        EXPECT_EQ(row.kind, static_cast<DocKind>(index));
        EXPECT_EQ(row.phrases.size(), expectedCounts[index]);
        // A new set for each row means a phrase may serve two kinds but must not stand twice under
        // one, where it would be counted double.
        std::set<QString> seen;
        for (const auto &signal : row.phrases) {
            EXPECT_EQ(signal.phrase, signal.phrase.toLower());
            EXPECT_GT(signal.weight, 0);
            EXPECT_TRUE(seen.insert(signal.phrase).second) << signal.phrase.toStdString();
        }
    }
}
