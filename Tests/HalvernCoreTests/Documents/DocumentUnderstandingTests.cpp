/*
 * Feeds short invented texts to understand(), along with a file name, a FileKind and a fixed
 * moment, and checks the DocumentFacts that come back. Many cases also pass a DocKind as the last
 * argument, which forces the kind, so a search for dates or amounts can be tested without
 * depending on how the text would be classified. The remaining cases let the text or the file kind
 * decide. The tests share only a constant moment and a helper that reduces moments to days, so
 * their order does not matter.
 */
#include "HalvernCore/Documents/DocumentUnderstanding.h"

#include "HalvernCore/Documents/DocumentClassification.h"
#include "HalvernCore/Documents/Sender/DocumentSender.h"
#include "HalvernCore/Documents/DocumentText.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using DocumentUnderstanding::understand;

namespace {

// A constant in place of the clock, so the results cannot change with the day the tests run. The
// dates in the texts lie on both sides of it.
const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);

// An absent moment becomes a null QDate, which equals a default QDate. A table can therefore write
// {} for "no such date", and one comparison covers both the found and the missing case.
QDate dayOf(const std::optional<QDateTime> &moment)
{
    // The day is taken in local time. A moment at midnight on 3 January in a zone two hours ahead
    // of UTC is 22:00 on 2 January in UTC, so reading the date without converting could be a day
    // off.
    return moment ? moment->toLocalTime().date() : QDate();
}

}

TEST(DocumentUnderstanding, anEmptyTextWithAPlainNameIsOtherWithNothingFound)
{
    const DocumentFacts facts = understand("", "notes.txt", FileKind::text, now);

    EXPECT_EQ(facts.kind, DocKind::other);
    EXPECT_EQ(facts.confidence, 0);
    EXPECT_FALSE(facts.runnerUp.has_value());
    EXPECT_FALSE(facts.amount.has_value());
    EXPECT_FALSE(facts.currency.has_value());
    EXPECT_FALSE(facts.docDate.has_value());
    EXPECT_FALSE(facts.dueDate.has_value());
    EXPECT_FALSE(facts.expiresAt.has_value());
    // The expected sender comes from the same function applied to the same name and empty text, so
    // this holds whatever that function makes of "notes.txt".
    EXPECT_EQ(facts.sender, DocumentUnderstanding::sender({}, "", "notes.txt"));
}

// For these four file kinds neither the text nor a forced kind counts. The facts are compared as
// whole values, so an amount picked up from the $12.50 in the text would also fail the test.
TEST(DocumentUnderstanding, mediaAndPackagesTakeTheirKindFromTheFile)
{
    const QString receiptText = "Receipt\nThank you for your purchase\nTotal $12.50";

    // The forced receipt loses to the video kind, and the subject is the file name without its
    // extension and with the underscores turned into spaces.
    const DocumentFacts video = understand(receiptText, "Holiday_in_Rome.mp4", FileKind::video, now, DocKind::receipt);
    EXPECT_EQ(video, (DocumentFacts{.kind = DocKind::video, .confidence = 0.5, .subject = QStringLiteral("Holiday in Rome")}));

    // A numbered name such as IMG_2041 gives no subject, unlike the worded name above.
    const DocumentFacts audio = understand("", "IMG_2041.m4a", FileKind::audio, now);
    EXPECT_EQ(audio, (DocumentFacts{.kind = DocKind::audio, .confidence = 0.5}));

    // The FileKind argument decides, not the extension: FileKinds::of gives other for a .dmg.
    // Installers and archives are certain at 1.0, where audio and video get 0.5.
    const DocumentFacts installer = understand(receiptText, "Setup.dmg", FileKind::installer, now, DocKind::letter);
    EXPECT_EQ(installer, (DocumentFacts{.kind = DocKind::installer, .confidence = 1.0}));

    const DocumentFacts archive = understand(receiptText, "backup.zip", FileKind::archive, now);
    EXPECT_EQ(archive, (DocumentFacts{.kind = DocKind::archive, .confidence = 1.0}));
}

TEST(DocumentUnderstanding, aForcedKindIsSureAndKeepsTheRunnerUp)
{
    const QString text = "Invoice number 42\nAmount due: $12.00\nDue date 1 May\nPay by card";
    const auto classified = DocumentUnderstanding::classify(text, "scan.pdf");
    // The runner-up must already be bill before any kind is forced. Otherwise the check below,
    // that forcing a kind keeps it, would show nothing, so the test stops here.
    ASSERT_EQ(classified.runnerUp, DocKind::bill);

    const DocumentFacts receipt = understand(text, "scan.pdf", FileKind::pdf, now, DocKind::receipt);
    EXPECT_EQ(receipt.kind, DocKind::receipt);
    EXPECT_EQ(receipt.runnerUp, DocKind::bill);
    EXPECT_EQ(receipt.confidence, 1.0);

    // Even other is held with full confidence when it is forced, whereas an empty text that ends
    // up as other has a confidence of 0.
    const DocumentFacts other = understand(text, "scan.pdf", FileKind::pdf, now, DocKind::other);
    EXPECT_EQ(other.kind, DocKind::other);
    EXPECT_EQ(other.confidence, 1.0);
}

TEST(DocumentUnderstanding, theKindDecidesWhichFactsAreLookedFor)
{
    // One text is read twice under different forced kinds, so any difference in the facts comes
    // from the kind alone.
    const QString text = "Northwind Traders\nMonthly figures\nNet pay EUR 2,500.00\nThank you";

    const DocumentFacts payslip = understand(text, "march.pdf", FileKind::pdf, now, DocKind::payslip);
    // A failure has to end the test here, because dereferencing an empty optional on the next line
    // would be undefined behaviour.
    ASSERT_TRUE(payslip.amount.has_value());
    // The comparison is between decimal values, so the "2,500.00" in the text equals 2500 whatever
    // its grouping comma and trailing zeros.
    EXPECT_EQ(*payslip.amount, *Decimal::fromString(u"2500"));
    EXPECT_EQ(payslip.currency, "EUR");

    const DocumentFacts letter = understand(text, "march.pdf", FileKind::pdf, now, DocKind::letter);
    EXPECT_FALSE(letter.amount.has_value());
    EXPECT_FALSE(letter.currency.has_value());
    // The first line could pass for a sender, yet a letter does not report it.
    EXPECT_FALSE(letter.sender.has_value());
}

// A paper that shows only a zero to pay names no total: its amount is left for the person.
TEST(DocumentUnderstanding, aTotalOfNothingIsNoTotal)
{
    // The zero follows a different label and currency sign in each case, and the kind is forced so
    // that only the amount search is tested.
    const struct {
        const char *name;
        const char *text;
        DocKind kind;
    } cases[] = {
        {"a paid bill's balance", "Kowhai Water\nAccount 55-1201\nBalance due: NZ$0.00\nThank you for paying",
         DocKind::bill},
        {"a settled invoice", "Marlo Joinery\nInvoice 2231\nPaid in full\nAmount outstanding \u00A30.00",
         DocKind::invoice},
        {"a free order", "Order 8812 confirmed\nOrder total $0.00\nThanks for shopping", DocKind::receipt},
    };
    for (const auto &testCase : cases) {
        // The pound sign is escaped in a narrow literal and takes two bytes in UTF-8. fromUtf8
        // joins them into one character again, where a Latin-1 conversion would give two.
        const DocumentFacts facts
            = understand(QString::fromUtf8(testCase.text), "paid.pdf", FileKind::pdf, now, testCase.kind);
        EXPECT_FALSE(facts.amount.has_value()) << testCase.name;
        // A currency sign stands beside each zero, but without an amount the currency is left out
        // too.
        EXPECT_FALSE(facts.currency.has_value()) << testCase.name;
    }
}

TEST(DocumentUnderstanding, anUnsureDocumentGetsASenderAndAContractASubject)
{
    const DocumentFacts unsure = understand("Your Amazon account\nSome words here", "note.pdf", FileKind::pdf, now);
    EXPECT_EQ(unsure.kind, DocKind::other);
    // A document left as other still gets a sender, here from a name in the middle of the first
    // line.
    EXPECT_EQ(unsure.sender, "Amazon");
    EXPECT_FALSE(unsure.subject.has_value());

    const QString contract = "Tenancy Agreement for the Garden Flat\n"
                             "This agreement is made between the parties, hereinafter the landlord and the tenant.\n"
                             "Whereas the landlord owns the flat.\nAmazon";
    const DocumentFacts facts = understand(contract, "lease.pdf", FileKind::pdf, now);
    EXPECT_EQ(facts.kind, DocKind::contract);
    // The last line holds the same name that gave the unsure document its sender. A contract
    // leaves it out and takes its title line as the subject instead.
    EXPECT_FALSE(facts.sender.has_value());
    EXPECT_EQ(facts.subject, "Tenancy Agreement for the Garden Flat");
}

TEST(DocumentUnderstanding, identitySubjectsComeOnlyFromPicturesAndPdfs)
{
    const QString text = "REPUBLIC OF UTOPIA\nPASSPORT\nNationality: Utopian\nPlace of birth: Harbour\n"
                         "ANNA MARIA LINDQVIST";

    const DocumentFacts photographed = understand(text, "scan.jpg", FileKind::image, now);
    EXPECT_EQ(photographed.kind, DocKind::identity);
    // The holder's name is printed in capitals on a line without a label. It comes out in title
    // case behind the name of the paper.
    EXPECT_EQ(photographed.subject, "Passport Anna Maria Lindqvist");

    const DocumentFacts spreadsheet = understand(text, "scan.xlsx", FileKind::spreadsheet, now);
    EXPECT_EQ(spreadsheet.kind, DocKind::identity);
    // The spreadsheet has the same text and the same kind, so the file kind makes the difference.
    // The check rules out only the subject built from the holder's name; an absent subject passes
    // as well.
    EXPECT_NE(spreadsheet.subject, "Passport Anna Maria Lindqvist");
}

TEST(DocumentUnderstanding, aResumeIsNamedAfterItsHolder)
{
    const DocumentFacts facts = understand("CURRICULUM VITAE\nMaria Delgado\nWork experience\nSkills",
                                           "cv.pdf", FileKind::pdf, now);
    EXPECT_EQ(facts.kind, DocKind::resume);
    // The capitalised heading is not mistaken for a name: the line below it supplies the subject.
    EXPECT_EQ(facts.subject, "Maria Delgado CV");
}

TEST(DocumentUnderstanding, labelledDatesAreFoundByTheirWords)
{
    const QString text = "Acme Utilities\nYour bill\nInvoice date 03 Jan 2024\nDue date 17 Jan 2024\n"
                         "Billing period Dec 2023\nAmount due $84.20";
    const DocumentFacts facts = understand(text, "bill.pdf", FileKind::pdf, now);

    // Three dates compete, and each is placed by the words before it. The billing period, December
    // 2023, becomes neither the document's date nor an expiry.
    EXPECT_EQ(dayOf(facts.docDate), QDate(2024, 1, 3));
    EXPECT_EQ(dayOf(facts.dueDate), QDate(2024, 1, 17));
    EXPECT_FALSE(facts.expiresAt.has_value());
}

TEST(DocumentUnderstanding, identityPapersTakeNoUnlabelledDocumentDate)
{
    const QString text = "REPUBLIC OF UTOPIA\nPASSPORT\nNationality: Utopian\nHarbour 05 Mar 2020\n"
                         "Date of birth 12 May 1980\nDate of expiry 01 Jan 2030";

    const DocumentFacts passport = understand(text, "scan.pdf", FileKind::pdf, now);
    EXPECT_EQ(passport.kind, DocKind::identity);
    EXPECT_EQ(dayOf(passport.expiresAt), QDate(2030, 1, 1));
    // The text has an unlabelled 5 March 2020 and a date of birth, and neither may pass as the day
    // the passport was issued.
    EXPECT_FALSE(passport.docDate.has_value());

    // The same text forced to a letter yields 5 March 2020. That shows the date can be read, and
    // that the identity kind is what holds it back above.
    const DocumentFacts letter = understand(text, "scan.pdf", FileKind::pdf, now, DocKind::letter);
    EXPECT_EQ(dayOf(letter.docDate), QDate(2020, 3, 5));
}

TEST(DocumentUnderstanding, aManualNeedsALabelledDate)
{
    // The two texts differ in one word. "Printed" does not count as a label for the document's
    // date, while "Issued" does.
    const QString unlabelled = "User Manual\nKettle X200\nPrinted 12 March 2021\nSafety information";
    const DocumentFacts printed = understand(unlabelled, "kettle.pdf", FileKind::pdf, now);
    EXPECT_EQ(printed.kind, DocKind::manual);
    EXPECT_FALSE(printed.docDate.has_value());

    const QString labelled = "User Manual\nKettle X200\nIssued 12 March 2021\nSafety information";
    EXPECT_EQ(dayOf(understand(labelled, "kettle.pdf", FileKind::pdf, now).docDate), QDate(2021, 3, 12));
}

TEST(DocumentUnderstanding, aReceiptComesTogether)
{
    // The items add up to the total, 4.20 + 3.10 = 7.30, so taking the price of a single item as
    // the amount would fail.
    const QString text = "Starbucks\nReceipt\n12 May 2025 08:14\nFlat white   $4.20\nCroissant   $3.10\n"
                         "Subtotal $7.30\nOrder total $7.30\nPaid with Visa";
    const DocumentFacts facts = understand(text, "IMG_4410.jpg", FileKind::image, now);

    EXPECT_EQ(facts.kind, DocKind::receipt);
    EXPECT_TRUE(facts.shouldFile());
    EXPECT_EQ(facts.sender, "Starbucks");
    ASSERT_TRUE(facts.amount.has_value());
    EXPECT_EQ(*facts.amount, *Decimal::fromString(u"7.30"));
    EXPECT_EQ(facts.currency, "USD");
    EXPECT_EQ(dayOf(facts.docDate), QDate(2025, 5, 12));
    EXPECT_FALSE(facts.subject.has_value());
}

TEST(DocumentUnderstanding, aTillReceiptIsDatedByTheStampAtItsFoot)
{
    QString items;
    for (int item = 1; item <= 22; ++item)
        items += QStringLiteral("ITEM %1 1 X 2.50 2.50 SR\n").arg(item);
    const auto receipt = [&items](const QString &foot) {
        return "oF\nKEDAI RUNCIT SERI MAJU SDN BHD (4411-K)\nNO 9, JALAN MAWAR\nTAX INVOICE\n" + items
            + "TOTAL 55.00\n" + foot + "\nTHANK YOU";
    };

    const DocumentFacts stamped = understand(receipt("27-05-2025 18:02 POS2 R0001234"), "scan.jpg", FileKind::image, now);
    // The stray "oF" on the first line is passed over, and the company form and registration
    // number are cut from the name.
    EXPECT_EQ(stamped.sender, "KEDAI RUNCIT SERI MAJU");
    // The time beside the date, 18:02, is what lets a date this far down count.
    EXPECT_EQ(dayOf(stamped.docDate), QDate(2025, 5, 27));

    // Without a time beside it, a date so far down may be anything: a warranty, a promotion.
    const DocumentFacts bare = understand(receipt("27-05-2025 POS2 R0001234"), "scan.jpg", FileKind::image, now);
    EXPECT_FALSE(bare.docDate.has_value());

    // A date near the top still comes first.
    const DocumentFacts topped = understand("Mawar Florist\n12/05/2025\n" + receipt("27-05-2025 18:02"), "scan.jpg",
                                            FileKind::image, now);
    // 12/05/2025 is read day first, as 12 May and not 5 December. It wins although the stamp at
    // the foot has a time beside it.
    EXPECT_EQ(dayOf(topped.docDate), QDate(2025, 5, 12));
}

// Which day a document gives as its own, as due and as the end of its cover, as such
// documents print them: in a sentence, as a range, or under a label that only one kind uses.
TEST(DocumentUnderstanding, eachKindTakesTheDatesItsDocumentsMean)
{
    // Each case states all three dates, and an empty one is an expectation too: the ticket's
    // travel day, 19 June, must turn up in none of them.
    const struct {
        const char *name;
        DocKind kind;
        // QString's constructor from a narrow string decodes UTF-8, so the pound signs and dashes
        // in the texts arrive as single characters.
        QString text;
        // A statement's own date comes before its period. With only 1 May to 31 May printed the
        // day is 31 May, but a statement date of 4 June wins over that.
        QDate document;
        QDate due;
        // The expiry is the far end of a range of cover: 1 March 2025 to 28 February 2026 gives 28
        // February 2026. The end of a bank statement's period is the document's date instead, with
        // no expiry.
        QDate expires;
    } cases[] = {
        {"a policy's period of cover", DocKind::insurance,
         "Home insurance schedule\nIssued 2 March 2025\nPeriod of insurance: 1 March 2025 to 28 February 2026",
         QDate(2025, 3, 2), {}, QDate(2026, 2, 28)},
        {"a cover's range under its label line", DocKind::insurance,
         "Motor policy\nDate of issue 10/04/2025\nPeriod of cover\n11/04/2025 - 10/04/2026", QDate(2025, 4, 10), {},
         QDate(2026, 4, 10)},
        {"a lease's term that ends", DocKind::contract,
         "Tenancy agreement\nDated 3 May 2025\nThe term ends on 2 May 2026.", QDate(2025, 5, 3), {},
         QDate(2026, 5, 2)},
        {"a warranty guaranteed until a day", DocKind::warranty,
         "Warranty certificate\nDate: 14 January 2025\nDate of purchase 12 January 2025\nGuaranteed until 12 January 2027",
         QDate(2025, 1, 14), {},
         QDate(2027, 1, 12)},
        {"a due day in a sentence", DocKind::bill,
         "Water bill\nBill date 1 June 2025\nPlease pay $240.00 by July 14, 2025 to avoid a late fee.",
         QDate(2025, 6, 1), QDate(2025, 7, 14), {}},
        {"a direct debit's day", DocKind::bill,
         "Energy bill\nBill date 3 June 2025\nWe will collect £88.20 from your account on 20 June 2025.",
         QDate(2025, 6, 3), QDate(2025, 6, 20), {}},
        {"a statement dated by its period's end", DocKind::bankStatement,
         "Current account statement\nStatement period 1 May 2025 to 31 May 2025\nOpening balance £10.00\n"
         "2 May 2025 Card payment £4.00",
         QDate(2025, 5, 31), {}, {}},
        {"a statement's own date before its period", DocKind::bankStatement,
         "Card statement\nStatement date 4 June 2025\nPeriod 1 May 2025 - 31 May 2025", QDate(2025, 6, 4), {}, {}},
        {"a payslip's pay date, not its period", DocKind::payslip,
         "Payslip\nPeriod 1 May 2025 to 31 May 2025\nPay date 28 May 2025\nNet pay £1,800.00",
         QDate(2025, 5, 28), {}, {}},
        {"a ticket's purchase, not its journey", DocKind::ticket,
         "E-ticket\nTravel date 19 June 2025\nPurchased 2 June 2025", QDate(2025, 6, 2), {}, {}},
        {"a closing date that ends a range", DocKind::bill,
         "Store card\nBilling cycle, opening to closing date 21/04/2025 \u2013 20/05/2025\n"
         "Minimum payment due 15/06/2025",
         QDate(2025, 5, 20), QDate(2025, 6, 15), {}},
        {"a due date below its label, a speck of a ruled box between", DocKind::bill,
         "Rates notice\nIssued 2 May 2025\nPay by\n|\n30 May 2025", QDate(2025, 5, 2), QDate(2025, 5, 30), {}},
        {"a travel policy's cover is the journey", DocKind::insurance,
         "Travel insurance schedule\nIssued 3 March 2025\nTravelling 21/03/2025 \u2013 04/04/2025",
         QDate(2025, 3, 3), {}, QDate(2025, 4, 4)},
        {"an older paper the agreement names", DocKind::contract,
         "Service agreement\nDated 6 May 2025\nIt replaces the price schedule dated 1 April 2023.",
         QDate(2025, 5, 6), {}, {}},
        {"a registration dated when registered", DocKind::warranty,
         "Product registration\nRegistered 3 June 2025\nPurchased 28 May 2025", QDate(2025, 6, 3), {}, {}},
        {"a date a sentence speaks of", DocKind::letter,
         "14 April 2025\nDear Mr Kaye,\nWe will read your meter on 28 April 2025; if that date is awkward, call us.",
         QDate(2025, 4, 14), {}, {}},
        {"pay credited to the account", DocKind::payslip,
         "Salary slip\nJoined 04/02/2019\nSalary credited on 30/05/2025\nNet salary 61,200.00",
         QDate(2025, 5, 30), {}, {}},
        {"a payment that must reach its payee", DocKind::bill,
         "Ground rent demand\nDate of demand 1 May 2025\nYour payment must reach us by 29 May 2025.", QDate(2025, 5, 1),
         QDate(2025, 5, 29), {}},
        {"a statement's period has no expiry", DocKind::bankStatement,
         "Savings statement\nPeriod ending 31 May 2025", QDate(2025, 5, 31), {}, {}},
    };
    for (const auto &testCase : cases) {
        const DocumentFacts facts = understand(testCase.text, "scan.pdf", FileKind::pdf, now, testCase.kind);
        EXPECT_EQ(dayOf(facts.docDate), testCase.document) << testCase.name;
        EXPECT_EQ(dayOf(facts.dueDate), testCase.due) << testCase.name;
        EXPECT_EQ(dayOf(facts.expiresAt), testCase.expires) << testCase.name;
    }
}

// A document the rules leave unsure is dated as the kind it most resembles.
TEST(DocumentUnderstanding, anUnsureDocumentTakesItsLikeliestKindsDate)
{
    const QString text = "Ticket\nEvent date 14 February 2026\nOrder date 5 November 2025\nSeat 18";
    // No kind is forced here, because the fallback to the runner-up applies only when the text
    // itself leaves the kind open.
    const DocumentFacts facts = understand(text, "scan.pdf", FileKind::pdf, now);
    // Both assertions state the preconditions. If the text were classified with confidence, the
    // date below would no longer test the fallback.
    ASSERT_EQ(facts.kind, DocKind::other);
    ASSERT_EQ(facts.runnerUp, DocKind::ticket);
    // As with a ticket, the day of the order counts, not the day of the event, 14 February 2026.
    EXPECT_EQ(dayOf(facts.docDate), QDate(2025, 11, 5));
}
