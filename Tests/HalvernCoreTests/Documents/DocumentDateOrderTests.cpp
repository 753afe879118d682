/*
 * Checks which day a document's dates mean and which of them becomes its own date, its due date or
 * its expiry. The first test calls datedLines with an explicit recogniser, to see whether 04/11 is
 * read day first or month first. The others go through understand with a given kind and look at
 * the resulting facts. All of them measure against the same fixed present moment, so results do
 * not drift with the calendar. An absent date is compared as a null QDate throughout.
 */
#include "HalvernCore/Documents/DocumentDates.h"
#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using DocumentUnderstanding::understand;

namespace {

// Late enough that the stamps, stays and arrivals of November 2026 in the cases below are already
// past. They have to be turned down for what they are, not for lying in the future.
const QDateTime now(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);

// Turns an absent moment into a null QDate, which equals the empty dates in the tables. The day is
// taken in local time because understand is called without a recogniser or time zone; taking it in
// UTC could give a neighbouring day on some machines.
QDate dayOf(const std::optional<QDateTime> &moment)
{
    return moment ? moment->toLocalTime().date() : QDate();
}

// Reads 04/11/2026 as 4 November when the document gives no hint. The recogniser is built on first
// use and then shared, so the returned reference stays valid for the whole run.
const DateRecognizer &dayFirstDesktop()
{
    static const DateRecognizer recognizer(QLocale(QLocale::English, QLocale::UnitedKingdom),
                                           QTimeZone::utc());
    return recognizer;
}

// Reads the same 04/11/2026 as 11 April when the document gives no hint.
const DateRecognizer &monthFirstDesktop()
{
    static const DateRecognizer recognizer(QLocale(QLocale::English, QLocale::UnitedStates),
                                           QTimeZone::utc());
    return recognizer;
}

// The first date of the first line that holds the marker.
QDate dateOn(const QString &text, const QString &marker, const DateRecognizer &recognizer)
{
    // All lines go in together, because the hint that settles the order may stand on another line
    // than the date, such as an address above it or a currency below it.
    for (const DocumentUnderstanding::DatedLine &line :
         DocumentUnderstanding::datedLines(text.split(u'\n'), now, recognizer)) {
        // The marker matters because a short line without a date borrows the one below it, so the
        // first dated line need not be the one that prints the date. The day is read in UTC, the
        // zone of both desktop recognisers.
        if (line.line.contains(marker))
            return line.dates.first().toUTC().date();
    }
    // A null date equals no expected value of the table, so a marker line that lost its date fails
    // its case.
    return {};
}

}

// A numeric date that reads both ways is read in the order the document itself shows, on
// a desktop of either order; only a document that shows none is read in the desktop's.
TEST(DocumentDateOrder, aDocumentTellsItsOwnOrder)
{
    // In many cases the document's order is the opposite of the desktop's, so falling back to the
    // desktop would give the wrong day. The others show a false hint being ignored: "DE 80337" is
    // not taken for a US state, so 04/11 stays 4 November. The Canadian document and the one with
    // two countries show no order and must follow the desktop.
    const struct {
        const char *name;
        // A written-out date counts by its value, not its style: "May 3, 2026" supports reading
        // 03/05 as 3 May, although it puts the month first itself. It also outranks the currency:
        // with "1 February 2026" on the page, 02/01 is 1 February despite the pound sign.
        QString text;
        // Chooses the order used when the text decides nothing: true reads 04/11 as 11 April,
        // false as 4 November.
        bool monthFirstDesktop;
        QDate expected; // of the line marked "Issued"
    } cases[] = {
        {"a US state with its ZIP code",
         "Blue Heron Tree Care\n88 Fir Road, Eugene, OR 97401\nIssued 04/11/2026\nTotal $310.00",
         false, QDate(2026, 4, 11)},
        {"a country's letters before a postcode that fits no state of theirs",
         "Feinmechanik Adler\nLindwurmstr. 12, DE 80337 M\u00FCnchen\nIssued 04/11/2026", false, QDate(2026, 11, 4)},
        {"an employer identification number", "Payroll summary\nEIN 12-3456789\nIssued 06/08/2026", false,
         QDate(2026, 6, 8)},
        {"New Zealand dollars", "Kauri Joinery\nIssued 04/11/2026\nBalance NZ$1,240.00", true, QDate(2026, 11, 4)},
        {"a Singapore company number", "Lion Gate Movers Pte\nUEN 201912345K\nIssued 05/09/2026", true,
         QDate(2026, 9, 5)},
        {"rupees and a GST number", "Sagar Electricals\nGSTIN 27ABCDE1234F1Z5\nIssued 02/07/2026\nTotal ₹4,500.00",
         true, QDate(2026, 7, 2)},
        {"rand", "Karoo Solar Installs\nIssued 03/10/2026\nAmount R 12 450,00", true, QDate(2026, 10, 3)},
        {"a British postcode", "Moss & Daughter Opticians\n7 Well Street, Hexham NE46 1AB\nIssued 09/06/2026", true,
         QDate(2026, 6, 9)},
        {"an Australian state with its postcode", "Wattle Pool Care\nBallarat VIC 3350\nIssued 08/04/2026", true,
         QDate(2026, 4, 8)},
        {"a written-out date matching one reading",
         "Dispatch note\nIssued 03/05/2026\nYour parcel left us on May 3, 2026.",
         false, QDate(2026, 5, 3)},
        {"a written-out date matching the other", "Repair docket\nIssued 07/06/2026\nCollected 7 June 2026", true,
         QDate(2026, 6, 7)},
        {"written-out dates before the country",
         "Harbour Kayaks\nIssued 02/01/2026\nBooked for 1 February 2026\nPaid £40.00",
         false, QDate(2026, 2, 1)},
        {"a browser's print stamp says nothing of the page", "11/25/26, 9:35 AM\tYour order\nGrove Seeds\n"
         "VAT 123 4567 89\nIssued 03/02/2026", false, QDate(2026, 2, 3)},
        {"a Canadian document shows no order", "Prairie Rink Supply\nGST/HST 123456789\nIssued 04/11/2026", false,
         QDate(2026, 11, 4)},
        {"countries of both orders show none",
         "Cobalt Freight\nAustin, TX 78701\nBranch: Leeds LS1 4AP\nIssued 04/11/2026",
         true, QDate(2026, 4, 11)},
    };
    for (const auto &testCase : cases) {
        const DateRecognizer &desktop = testCase.monthFirstDesktop ? monthFirstDesktop() : dayFirstDesktop();
        EXPECT_EQ(dateOn(testCase.text, "Issued", desktop), testCase.expected) << testCase.name;
    }
}

// The lines a browser or a mail client prints around a page are never its date; a till's or an
// invoice's lines of the same look are.
TEST(DocumentDateOrder, aWrapperIsNotTheDocumentsDate)
{
    // The pairs are built to look alike. A time after a date is a browser's stamp beside a page
    // title or address, but a moment of sale beside "Till 2". A From, To and Date block is a
    // mail's when it has addresses and a subject, but an invoice's own when it only names the two
    // parties.
    const struct {
        const char *name;
        DocKind kind;
        QString text;
        // Empty where the wrapper holds the only date: the document then has none, and the
        // wrapper's must not fill the gap.
        QDate expected;
    } cases[] = {
        {"a browser's header over a page", DocKind::receipt,
         "11/30/26, 8:12 PM\tReceipt – Copperleaf Tea\nCopperleaf Tea\nThank you for your order\n"
         "20 November 2026\nGreen tea 250 g £8.50\nfile:///home/ann/receipt.html\t1/1",
         QDate(2026, 11, 20)},
        {"a mail's header block", DocKind::receipt,
         "From: Copperleaf Tea <orders@copperleaf.example>\nSent: Monday, 16 November 2026 09:12\nTo: Ann Ruiz\n"
         "Subject: Your receipt\nCopperleaf Tea\nPaid 14 November 2026\nTotal £8.50",
         QDate(2026, 11, 14)},
        {"a web mail's sender line", DocKind::invoice,
         "Ann Ruiz <ann@mail.example>\nHillside Bikes <shop@hillside.example>\tMon, Nov 16, 2026 at 9:12 AM\n"
         "Your invoice\n13 November 2026\nService and chain £45.00",
         QDate(2026, 11, 13)},
        {"a mail whose only date is its own", DocKind::letter,
         "From: Parish Office <office@parish.example>\nDate: 16 November 2026\nTo: Ann Ruiz\nSubject: Hall hire\n"
         "Thank you for your note about the hall.",
         QDate()},
        {"a browser's footer after the page's address", DocKind::receipt,
         "Larkspur Candles\nYour basket\nBeeswax candle £12.00\nhttps://larkspur.example/basket  1/1  30/11/2026, 20:12",
         QDate()},
        {"a till's moment of sale on a line of its own", DocKind::receipt,
         "Corner Deli\nHigh Street, Ludlow\n14/11/2026, 12:41  Till 2\nSandwich £4.20", QDate(2026, 11, 14)},
        {"an invoice's own from, to and date block", DocKind::invoice,
         "From: Lark Design\nTo: Harbour Bakery\nDate: 12 November 2026\nInvoice 0042\nLogo design £300.00",
         QDate(2026, 11, 12)},
    };
    for (const auto &testCase : cases) {
        // The browser's stamps are from 30 November, one day before now, so their age alone would
        // not rule them out.
        const DocumentFacts facts = understand(testCase.text, "page.pdf", FileKind::pdf, now, testCase.kind);
        EXPECT_EQ(dayOf(facts.docDate), testCase.expected) << testCase.name;
    }
}

// Which of a document's dates is its own, its due day and its end of cover, where the others
// stand beside them; and none where the only candidates are some other day.
TEST(DocumentDateOrder, eachDateIsTheOneItsLabelGives)
{
    // The numeric dates here all have a first number above 12, such as 27/11/2026, so they allow
    // one reading and the outcome does not hang on the locale of the machine running the test.
    const struct {
        const char *name;
        DocKind kind;
        QString text;
        // Empty for the pay period: 16 and 29 November bound the period, and neither may stand in
        // for a missing pay date.
        QDate document;
        // With the label in a column heading, the first row below supplies the date: 15 December
        // 2026, not 15 January 2027 from the second row.
        QDate due;
        // Stays empty for the prescription issued on 24 November whose text mentions an expiry on
        // 20 November: cover that ended before the document's own day belongs to an earlier one.
        QDate expires;
    } cases[] = {
        {"a pay date in a row of cells", DocKind::payslip,
         "Payslip\nEmployee 4471\tStarted 22/03/2019\tPay date 27/11/2026\nNet pay £1,950.00",
          QDate(2026, 11, 27), {}, {}},
        {"a pay period's first day is not the date", DocKind::payslip,
         "Payslip\nPay period 16/11/2026 – 29/11/2026\nNet pay £980.00", {}, {}, {}},
        {"an expiry beside a birth date", DocKind::medical,
         "Contact lens prescription\nDate of exam 14/10/2026\nBorn 18/06/1988\tExpires 14/10/2028",
          QDate(2026, 10, 14), {}, QDate(2028, 10, 14)},
        {"an expiry before the document's day", DocKind::medical,
         "Repeat prescription\nIssued 24 November 2026\nYour last prescription expired 20 November 2026",
          QDate(2026, 11, 24), {}, {}},
        {"a booking's day of booking, not the stay", DocKind::booking,
         "Riverside Cabins\nArrival 20 November 2026\nDeparture 23 November 2026\nBooked 14/10/2026 18:40",
         QDate(2026, 10, 14), {}, {}},
        {"a reservation's day of making, not the stay", DocKind::booking,
         "Harbour View Motel\nStay 18 November 2026 \u2013 20 November 2026\nReservation made 29 October 2026",
         QDate(2026, 10, 29), {}, {}},
        {"a lab report's day of reporting", DocKind::medical,
         "Pathology results\nSample taken 23/11/2026 08:10\nReported 24/11/2026 15:30", QDate(2026, 11, 24), {}, {}},
        {"a start date is not the letter's", DocKind::letter,
         "2 March 2026\nHello Mr Haddad,\nWelcome to the workshop team, as agreed on the phone.\nStart date: 30 March 2026",
         QDate(2026, 3, 2), {}, {}},
        {"a due day below its column heading", DocKind::bill,
         "Bill date 17 November 2026\nYour payments for this year\tAmount\tDue date\tReference\n"
         "First\t£40.00\t15 December 2026\tHX-1\nSecond\t£40.00\t15 January 2027\tHX-2",
         QDate(2026, 11, 17), QDate(2026, 12, 15), {}},
        {"a cover running through a day", DocKind::warranty,
         "Extended cover certificate\nIssued 18 November 2026\nParts and labour, 3 years, through 18 November 2029",
         QDate(2026, 11, 18), {}, QDate(2029, 11, 18)},
    };
    for (const auto &testCase : cases) {
        const DocumentFacts facts = understand(testCase.text, "scan.pdf", FileKind::pdf, now, testCase.kind);
        // All three dates are checked in every case, so a date that ends up under a second label
        // as well is noticed, not just one that is missing.
        EXPECT_EQ(dayOf(facts.docDate), testCase.document) << testCase.name;
        EXPECT_EQ(dayOf(facts.dueDate), testCase.due) << testCase.name;
        EXPECT_EQ(dayOf(facts.expiresAt), testCase.expires) << testCase.name;
    }
}

// A date its own label names but a scan has garbled is not replaced by another day of the
// document; a label over a reference number is no such date.
TEST(DocumentDateOrder, aDateThatCannotBeReadIsNotGuessed)
{
    // The garbled values are what misread strokes leave behind: 20/11/2026 without its first slash
    // is 2011/2026, and 24/11/2026 with both slashes read as 1 is 2411112026. The label proves
    // that a date was printed, so the readable 16 or 23 November must not replace it.
    // "2026-118204" is a number of its own, so there the card's date stands.
    const struct {
        const char *name;
        DocKind kind;
        QString text;
        QDate expected;
    } cases[] = {
        {"a pay date read without its first stroke", DocKind::payslip,
         "Wages slip\nWeek from 16/11/2026\nPay date 2011/2026\nNet pay £410.00", QDate()},
        {"a report's date run together", DocKind::medical,
         "Blood test\nSample taken 23/11/2026\nReported | 2411112026", QDate()},
        {"a registration number after its label", DocKind::warranty,
         "Guarantee card\n18/11/2026\nRegistration no. 2026-118204", QDate(2026, 11, 18)},
    };
    for (const auto &testCase : cases) {
        const DocumentFacts facts = understand(testCase.text, "scan.jpg", FileKind::image, now, testCase.kind);
        // The empty expectation is the point of the first two cases: no date is preferred to a
        // plausible but wrong one.
        EXPECT_EQ(dayOf(facts.docDate), testCase.expected) << testCase.name;
    }
}
