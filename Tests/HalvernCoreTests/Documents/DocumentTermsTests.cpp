/*
 * Feeds short document texts to understand and checks the two dates it reports, dueDate and
 * expiresAt, one date per test. Each test walks a table of TermCase rows: read turns a row into
 * DocumentFacts, and dayOf reduces the wanted moment to a calendar day for comparison with the
 * expected one. Rows that yield a date stand beside near misses that must yield none, so a rule
 * made too loose fails just as one made too strict does. The tests share no changing state, and
 * the order of rows doesn't matter.
 */
#include "HalvernCore/Documents/DocumentUnderstanding.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using DocumentUnderstanding::understand;

namespace {

// A fixed clock keeps the results independent of the day the tests run. Many expected days lie
// before it, such as a bill due on 3 February 2026: a date is still reported when it has already
// passed.
const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// An empty optional becomes a null QDate, which equals the QDate() in rows that expect nothing, so
// both outcomes go through the same comparison.
QDate dayOf(const std::optional<QDateTime> &moment)
{
    // The day has to be taken in local time. Midnight on 20 February at two hours ahead of UTC is
    // 22:00 on 19 February in UTC, so reading the date without converting could be a day off.
    return moment ? moment->toLocalTime().date() : QDate();
}

struct TermCase
{
    // Printed on failure. The assertion sits in a loop, so its line number alone would not tell
    // which row failed.
    const char *what;
    // Passed to understand with the text, and it can decide the outcome: two dated amounts under
    // "Instalments" give a due date for a bill but none for a receipt.
    DocKind kind;
    // UTF-8 text, in which a line feed ends a printed line and a tab separates the cells of a
    // table row.
    const char *text;
    QDate expected; // null: none
};

// The file name and file kind are the same for each row and hold no date, so differences between
// rows come from the text and the document kind alone.
DocumentFacts read(const TermCase &testCase)
{
    return understand(QString::fromUtf8(testCase.text), "scan.pdf", FileKind::pdf, now, testCase.kind);
}

}

// Where a bill, an invoice or a statement asks for its payment, and where it does not.
TEST(DocumentTerms, aDueDateComesFromWhereThePaymentIsAskedFor)
{
    // Net 30 from 6 January 2026 gives 5 February: 25 days to the end of January, then 5 more. A
    // day printed without a year takes it from the document's own date, not from the clock: 20
    // February on a bill of 6 February 2025 stays in 2025, while 14 Jan on a statement of 19
    // December 2024 moves on to 2025. Two dates that disagree, due on 11 February but collected on
    // 15 February, give none rather than a choice between them. "Net 30.00" is an amount, so it
    // adds no days.
    const TermCase cases[] = {
        {"a direct debit taken on or after a day", DocKind::bill,
         "Bill date 6 February 2026\nWe'll take £96.40 by Direct Debit on or just after 20 February 2026.",
         QDate(2026, 2, 20)},
        {"an amount to pay by a day", DocKind::bill,
         "Bill date: 9 January 2026\nPay $88.14 by 3 February 2026 to avoid a late payment charge.",
         QDate(2026, 2, 3)},
        {"a payment that must reach the issuer on or before a day", DocKind::bill,
         "Account date 18 January 2026\nPayment must reach the council on or before 5 February 2026.",
         QDate(2026, 2, 5)},
        {"a last date for payment beside a disconnection date", DocKind::bill,
         "Bill Date 5 January 2026\nLast Date for Payment 20 January 2026\nDisconnection Date 30 January 2026",
         QDate(2026, 1, 20)},
        {"a payment that will be debited on a day", DocKind::bill,
         "Issued 8 January 2026\nYour payment of $182.18 will be debited from your account on 22 January 2026.",
         QDate(2026, 1, 22)},
        {"a due heading over two lines of a table", DocKind::bankStatement,
         "Statement\tPayment Due\tTotal Amount\nDate\tDate\tDue\n16/01/2026\t05/02/2026\t₹ 24,118.40",
         QDate(2026, 2, 5)},
        {"the last label of a heading over a row whose cells ran together", DocKind::bill,
         "Billing date  Service period\tAmount due  Please pay by\n"
         "14/03/2026\t18/02/2026 - 13/03/2026 $41.07\t28/03/2026",
         QDate(2026, 3, 28)},
        {"a row of label cells over a row of dates", DocKind::invoice,
         "Invoice date\tDue date\tAmount\n2 March 2026\t16 March 2026\t$120.00", QDate(2026, 3, 16)},
        {"a column of direct debit dates", DocKind::bill,
         "Issue date 3 March 2026\nBill period\tAmount\tDirect debit date\n"
         "1 December 2025 - 28 February 2026\t$412.36\t24 March 2026",
         QDate(2026, 3, 24)},
        {"a payment scheduled for a day", DocKind::bill,
         "Statement date 26 February 2026\nCurrent charges $84.10\n"
         "AutoPay: your payment of $84.10 is scheduled for 18 March 2026. No action is needed.",
         QDate(2026, 3, 18)},
        {"a collection day without its year, months after the bill", DocKind::bill,
         "Bill date 6 February 2025\nWe'll collect £61.20 by Direct Debit on or around 20 February.",
         QDate(2025, 2, 20)},
        {"a due day without its year early in the year after the statement", DocKind::bankStatement,
         "Statement date 19 December 2024\nPayment due date 14 Jan\nMinimum payment £25.00",
         QDate(2025, 1, 14)},
        {"net days counted from the invoice date", DocKind::invoice,
         "Invoice Date: 6 January 2026\nPayment Terms: Net 30\nTotal $411.95", QDate(2026, 2, 5)},
        {"days from the invoice date in a sentence", DocKind::invoice,
         "Date: 3 November 2025\nTotal NZ$1,805.50\nPayment terms: 14 days from the invoice date.",
         QDate(2025, 11, 17)},
        {"due on receipt", DocKind::invoice, "Date: 12 January 2026\nTotal £245.00\nPayment due on receipt.",
         QDate(2026, 1, 12)},
        {"a day after which payments show on the next bill", DocKind::bill,
         "Bill date 1 February 2026\nDue date 11 February 2026\n"
         "Payments received after 3 February 2026 will show on your next bill.",
         QDate(2026, 2, 11)},
        {"a payment already received", DocKind::bankStatement,
         "Statement date 3 March 2026\nPayment received on 10 March 2026, thank you", QDate()},
        {"a net amount is no payment term", DocKind::invoice,
         "Invoice date 2 March 2026\nNet 30.00\nTotal 36.00", QDate()},
        {"a due date and a different collection day", DocKind::bill,
         "Bill date 1 February 2026\nDue date 11 February 2026\nThe direct debit will be collected on 15 February 2026.",
         QDate()},
        {"a paid receipt's next charge", DocKind::receipt,
         "Receipt 4 June 2026\nPaid £8.99 by card\nYour next payment of £8.99 will be taken on 4 July 2026.", QDate()},
        {"a policy due for renewal, in a letter", DocKind::letter,
         "12 February 2026\nDear Ms Varga,\nYour policy is due for renewal on 18 March 2026.", QDate()},
        {"a lease's first rent due on a day is a payment due", DocKind::contract,
         "Dated 2 March 2026\nThe first month's rent of £950.00 is due on 1 April 2026.", QDate(2026, 4, 1)},
        {"a deposit a lease asks for is no due date of its own", DocKind::contract,
         "Dated 2 February 2026\nThe deposit must be paid by 20 February 2026.", QDate()},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing row.
    for (const TermCase &testCase : cases)
        EXPECT_EQ(dayOf(read(testCase).dueDate), testCase.expected) << testCase.what;
}

// An expiry from the end of a term or a validity, and never a day of birth or a months'
// validity a prescription only speaks of.
TEST(DocumentTerms, anExpiryComesFromTheEndOfATermOrAValidity)
{
    // A counted term ends the day before its anniversary: 30 months from 1 April 2025 reach 1
    // October 2027, so the last day is 30 September. An end date that is printed is taken as it
    // stands, with no day removed. The count starts from the day the text names, not from any
    // other date nearby: a let agreed on 18 April 2026 but commencing on 1 May runs two years to
    // 30 April 2028, and a warranty counts from the purchase on 22 November, not the registration
    // on 29 November.
    const TermCase cases[] = {
        {"a contract term counted in months from its start", DocKind::contract,
         "Agreement date: 24 March 2025\nThis contract runs for 30 months, commencing 1 April 2025.",
         QDate(2027, 9, 30)},
        {"a tenancy term starting on a day", DocKind::contract,
         "Date of agreement: 18 February 2026\nThe term of this agreement is 12 months starting on 1 March 2026.",
         QDate(2027, 2, 28)},
        {"a lease that names its start before its length", DocKind::contract,
         "Signed on 20 March 2026.\nThis lease commences on 1 April 2026 and endures for a period of twelve months.",
         QDate(2027, 3, 31)},
        {"a term in words with its number in brackets", DocKind::contract,
         "This Agreement is made on 18 April 2026.\n"
         "The premises are let for a term of two (2) years commencing on 1st May 2026.",
         QDate(2028, 4, 30)},
        {"a cover end in a table of the cover's days", DocKind::insurance,
         "Schedule date: 20 February 2026\nCover start\t1 March 2026\nCover end\t28 February 2027\n"
         "Driver date of birth\t9 July 1993",
         QDate(2027, 2, 28)},
        {"a term counted from a commencement date named on its own line", DocKind::contract,
         "Commencement Date: 1 July 2026\nThe services run for a period of 12 months from the commencement date.",
         QDate(2027, 6, 30)},
        {"a warranty period with the purchase on another line", DocKind::warranty,
         "Date of purchase 3 March 2026\nWarranty period: 24 months", QDate(2028, 3, 2)},
        {"a tenancy that will end on a day", DocKind::contract,
         "Dated 14 May 2026\nThe tenancy will end on 31 August 2027.", QDate(2027, 8, 31)},
        {"a term whose sentence runs on to the next line", DocKind::contract,
         "This agreement is dated 3 June 2026.\nThe property is let for a term of one year from the date\n"
         "of this agreement.",
         QDate(2027, 6, 2)},
        {"a membership that will end on a day", DocKind::other,
         "Membership confirmation 1 July 2026\nYour membership will end on 30 June 2027 unless you renew it.",
         QDate(2027, 6, 30)},
        {"a ticket valid for travel until a day", DocKind::ticket,
         "Issue date 9 January 2026\nThe ticket is valid for travel until 9 January 2027.", QDate()},
        {"a ticket read as some other paper", DocKind::other,
         "Issue date 9 January 2026\nThe ticket is valid for travel until 9 January 2027.", QDate()},
        {"a card valid up to a day", DocKind::other, "Issued 2 April 2026\nValid upto 31-03-2027", QDate(2027, 3, 31)},
        {"a licence's abbreviated expiry", DocKind::identity, "DOB 14 Aug 1991\nEXP 14 Aug 2030", QDate(2030, 8, 14)},
        {"a warranty counted in years from the purchase", DocKind::warranty,
         "Date of purchase 22 November 2025\nRegistered 29 November 2025\n"
         "Your appliance is covered for 2 years from the date of purchase.",
         QDate(2027, 11, 21)},
        {"a gift card valid for months from its issue", DocKind::other,
         "Issued: 2 December 2025\nThis gift card is valid for 12 months from the date of issue.",
         QDate(2026, 12, 1)},
        {"a membership valid from one day to another", DocKind::other,
         "Membership valid from 5 January 2026 to 4 January 2027\nIssued 2 January 2026", QDate(2027, 1, 4)},
        {"a subscription active until a day", DocKind::other,
         "Your subscription is active until 2 March 2027.\nOrder date: 3 March 2026", QDate(2027, 3, 2)},
        {"a prescription's months of validity", DocKind::medical,
         "Date 8 October 2025\nPrescription valid for 12 months from the date of issue.", QDate()},
        {"a row of label cells with a birth before the expiry", DocKind::identity,
         "Surname\tGiven names\nOKONJO\tADAEZE\nDate of birth\tDate of expiry\n14 Sep 1990\t14 Sep 2031",
         QDate(2031, 9, 14)},
    };
    // Only expiresAt is compared here. The ticket rows expect null under both kinds, so "valid for
    // travel until" must be turned down by its wording even when the paper is not known to be a
    // ticket.
    for (const TermCase &testCase : cases)
        EXPECT_EQ(dayOf(read(testCase).expiresAt), testCase.expected) << testCase.what;
}

// A cover's period may be printed over two lines; a renewal shows the period running out
// beside the new one, and the new one is the cover's end.
TEST(DocumentTerms, aCoverEndsWhereItsNewPeriodEndsOverOneLineOrTwo)
{
    // Of two periods the new one wins whichever is printed first, yet a current period standing
    // alone still gives its end. A second line continues the period only if "to" leads to a date:
    // "to be paid monthly: see 3 May 2026" does not, and that date must not be picked up. Times of
    // day leave the date alone, so "midnight on 11/03/2027" stays 11 March. Numeric dates here
    // read day first.
    const TermCase cases[] = {
        {"a period of insurance over two lines", DocKind::insurance,
         "Policy schedule\nDate of issue 10 March 2026\nPeriod of insurance: from 4pm on 1 April 2026\n"
         "to 4pm on 31 March 2027\nPremium $880.00",
         QDate(2027, 3, 31)},
        {"a period over two lines that ends at midnight", DocKind::insurance,
         "Motor policy\nPolicy issued on 08/03/2026\nPolicy period: From 00:00 hrs on 12/03/2026\n"
         "To midnight on 11/03/2027",
         QDate(2027, 3, 11)},
        {"a renewal's current period above its new one", DocKind::insurance,
         "Renewal invitation\nDate: 2 April 2026\nYour current period of cover 10/05/2025 to 09/05/2026\n"
         "Your new period of cover 10/05/2026 to 09/05/2027",
         QDate(2027, 5, 9)},
        {"a renewal's new period above its current one", DocKind::insurance,
         "Renewal invitation\nDate: 2 April 2026\nNew period of cover 10/05/2026 to 09/05/2027\n"
         "Existing period of cover 10/05/2025 to 09/05/2026",
         QDate(2027, 5, 9)},
        {"a renewal read as no kind", DocKind::other,
         "Renewal invitation\n3 April 2026\nExisting cover 10 May 2025 to 9 May 2026\n"
         "Renewal cover 10 May 2026 to 9 May 2027",
         QDate(2027, 5, 9)},
        {"a current period alone", DocKind::insurance,
         "Certificate of insurance\nDate: 2 April 2026\nCurrent period of cover 10/04/2026 to 09/04/2027",
         QDate(2027, 4, 9)},
        {"a line from one day that goes on with something else", DocKind::insurance,
         "Policy schedule\nDate of issue 10 March 2026\nCover from 1 April 2026\nto be paid monthly: see 3 May 2026",
         QDate()},
    };
    // The expected day is the printed end itself, unlike a term counted in months, where a day
    // comes off.
    for (const TermCase &testCase : cases)
        EXPECT_EQ(dayOf(read(testCase).expiresAt), testCase.expected) << testCase.what;
}

// A bill that schedules its payment in instalments is due on the first of them.
TEST(DocumentTerms, aScheduleOfInstalmentsIsDueOnItsFirst)
{
    // A schedule needs a fitting heading and at least two dated amounts beneath it. Three rows
    // from 15 April 2026 give 15 April, while a single row gives none, and so do two rows under
    // "Payments received". The issue date above the heading is not an instalment. A letter may
    // carry a schedule as well as a bill, but a receipt may not.
    const TermCase cases[] = {
        {"a schedule under its own heading", DocKind::bill,
         "Rates notice 2026/27\nDate of issue 2 March 2026\nInstalments\n15 April 2026\t$310.00\n"
         "15 July 2026\t$305.00\n15 October 2026\t$305.00",
         QDate(2026, 4, 15)},
        {"a payment schedule with a colon", DocKind::letter,
         "Arrangement to pay\n9 March 2026\nPayment schedule:\n20/03/2026 £45.00\n20/04/2026 £45.00",
         QDate(2026, 3, 20)},
        {"one row is no schedule", DocKind::bill,
         "Water rates\nDate of issue 2 March 2026\nInstalments\n15 April 2026\t$310.00\nThank you", QDate()},
        {"a receipt lists what it took, not what is due", DocKind::receipt,
         "Layby receipt\n2 March 2026\nInstalments\n2 March 2026\t$50.00\n16 March 2026\t$50.00", QDate()},
        {"past payments under another heading", DocKind::bill,
         "Water rates\nDate of issue 2 March 2026\nPayments received\n15 January 2026\t$310.00\n"
         "15 February 2026\t$305.00",
         QDate()},
    };
    // Later instalments are not looked at, since dueDate holds a single moment.
    for (const TermCase &testCase : cases)
        EXPECT_EQ(dayOf(read(testCase).dueDate), testCase.expected) << testCase.what;
}
