#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using DocumentUnderstanding::understand;

namespace {

const QDateTime now(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);

QDate dayOf(const std::optional<QDateTime> &moment)
{
    return moment ? moment->toLocalTime().date() : QDate();
}

struct Case
{
    const char *name;
    DocKind kind;
    QString text;
    QDate expected;
};

void expectDocumentDates(const Case *begin, const Case *end, FileKind fileKind = FileKind::pdf)
{
    for (const Case *testCase = begin; testCase != end; ++testCase) {
        const DocumentFacts facts = understand(testCase->text, "page.pdf", fileKind, now, testCase->kind);
        EXPECT_EQ(dayOf(facts.docDate), testCase->expected) << testCase->name;
    }
}

}

// Each date of a row is named by its own cell: a label names the date after it, and a word
// for some other day bars only its own date.
TEST(DocumentIssueDate, eachDateIsNamedByItsOwnCell)
{
    const Case cases[] = {
        {"an invoice date beside its due date", DocKind::invoice,
         "Corbel Tiling\nInvoice date 03/11/2026\tDue date 17/11/2026\nTiling £820.00", QDate(2026, 11, 3)},
        {"a stay labelled before the day of booking", DocKind::booking,
         "Gorse Hill Cottages\nArrival date 12/12/2026\nDeparture date 15/12/2026\nDate of booking 02/10/2026",
         QDate(2026, 10, 2)},
        {"a day of arrival is no document date", DocKind::booking,
         "Gorse Hill Cottages\nArrival date 12/12/2026\nTwo nights, breakfast included", QDate()},
        {"the days of a stay on one line are no document date", DocKind::booking,
         "From: Staybird <noreply@staybird.example>\nSent: Monday, 19 October 2026 09:12\n"
         "To: Mere Walker <mere@example.nz>\nSubject: Your stay at Kowhai Lodge\nKowhai Lodge\n"
         "12 Beach Road, Raglan 3225\nCheck-in: Sat 14 Nov 2026 \u00B7 Check-out: Mon 16 Nov 2026\n"
         "Booking number 88123",
         QDate()},
        {"an appointment's date is not the letter's", DocKind::medical,
         "Eastgate Eye Clinic\nAppointment date 14/12/2026 at 10:20\nPlease bring your glasses.", QDate()},
        {"a period's end is not a payslip's date", DocKind::payslip,
         "Earnings statement\nPeriod start date 11/02/2026\tEnd date 11/15/2026\tCheck date 11/20/2026\n"
         "Boise, ID 83702\nNet pay $910.00",
         QDate(2026, 11, 20)},
        {"a date's own tab-separated cell after a period's", DocKind::payslip,
         "Weekly pay advice\nPeriod\tWeek 46\tDate\t13/11/2026\nNet pay £402.10", QDate(2026, 11, 13)},
        {"a period's last day alone is no pay date", DocKind::payslip,
         "Wages slip\nEmployee 2204\nPeriod ending 14/11/2026\nNet pay £388.00", QDate()},
        {"a job's booking is not its receipt's date", DocKind::receipt,
         "Spoke & Chain Repairs\nJob booked 02/11/2026\tReceipt date 05/11/2026\nTotal £60.00",
         QDate(2026, 11, 5)},
        {"a closing date takes its range's last day", DocKind::bankStatement,
         "Card statement\nOpening/Closing Date 10/15/26 - 11/14/26\nAustin, TX 78701", QDate(2026, 11, 14)},
    };
    expectDocumentDates(std::begin(cases), std::end(cases));
}

// The day another paper is dated, or the day a reference speaks of, is not the document's.
TEST(DocumentIssueDate, aReferenceToAnotherPaperIsNotTheDate)
{
    const Case cases[] = {
        {"a reply to an e-mail dated earlier", DocKind::letter,
         "Ashgrove Lettings\n4 Mill Lane\nYour e-mail dated 2 November 2026 about the boiler\n16 November 2026\n"
         "Dear Ms Lowe,",
         QDate(2026, 11, 16)},
        {"a reference line above the letter's own date", DocKind::letter,
         "Brackenfield Parish Council\nPO Box 12, Wagga Wagga NSW 2650\nRe: Your request of 30/10/2026\n"
         "12 November 2026\nDear Mr Costa,",
         QDate(2026, 11, 12)},
        {"our own reference's day above the letter's", DocKind::letter,
         "Harbour Water\nOur ref: HW-118 of 02/11/2026\n19 November 2026\nDear Ms Faleolo,", QDate(2026, 11, 19)},
        {"a letter's own date written dated", DocKind::letter,
         "Dated 9 November 2026\nBrackenfield Parish Council\nDear Mr Costa,", QDate(2026, 11, 9)},
        {"a paper that says it is dated", DocKind::contract,
         "Tenancy agreement\nThis agreement is dated 14 October 2026 and is made between the parties below.",
         QDate(2026, 10, 14)},
        {"an invoice's own number, then dated", DocKind::invoice,
         "Kestrel Agro Traders\nTAX INVOICE\nInvoice No. KA/2291 Dated 07-Sep-2026\nTotal Rs. 14,500.00",
         QDate(2026, 9, 7)},
        {"a receipt for the reader's own plan", DocKind::receipt,
         "Loomly Notes\nReceipt for your annual plan \u00B7 September 3, 2026\nCharged $48.00 to Mastercard",
         QDate(2026, 9, 3)},
        {"an earlier bill named without a pointing word", DocKind::bill,
         "Kowhai Gas\nPrevious bill dated 3 December 2025 - paid, thank you\n4 March 2026\nDear customer,",
         QDate(2026, 3, 4)},
        {"a notice that was dated", DocKind::letter,
         "Kauri Bay District Council\nThe notice was dated 5 October 2026 and sent by post.", QDate(2026, 10, 5)},
        {"a credit note for an invoice dated earlier", DocKind::invoice,
         "Credit note 118\nFor our invoice dated 02/11/2026\nDate: 20/11/2026\nRefund £40.00",
         QDate(2026, 11, 20)},
    };
    expectDocumentDates(std::begin(cases), std::end(cases));
}

// A browser's stamp at the foot of a page, after or before the page count, is the moment of
// printing and tells nothing of the page's own order; a web mail's moment under the sender's
// address is the mail's.
TEST(DocumentIssueDate, aWrapperLineIsNotTheDate)
{
    const Case cases[] = {
        {"a month-first stamp after the page count", DocKind::receipt,
         "Tansy Books\n3 Abbey Row, Bath BA1 1LY\nOrder placed 03/11/2026\nTotal £18.00\n"
         "Page 1 of 1\t11/25/26, 10:02 AM",
         QDate(2026, 11, 3)},
        {"a stamp before the page count", DocKind::receipt,
         "Tansy Books\nThanks for your order\nTotal £18.00\n25/11/2026, 10:02\t1/2", QDate()},
        {"a web mail's moment under the sender's address", DocKind::receipt,
         "Your order\nTansy Books <shop@tansy.example>\nWed 25/11/2026 10:02\nTo: Ruth Gale\n"
         "Tansy Books\nThanks for your order\nTotal £18.00",
         QDate()},
        {"a till's own weekday and moment", DocKind::receipt,
         "Tansy Books\nWed 25/11/2026 10:02\nTo pay £18.00", QDate(2026, 11, 25)},
    };
    expectDocumentDates(std::begin(cases), std::end(cases));
}

// A bill whose date was lost in recognition tells it by its due day less the term printed
// beside it; a day a sentence speaks of gives way to that, a plain date that disagrees gives none.
TEST(DocumentIssueDate, aTermBesideTheDueDayTellsTheDate)
{
    const Case cases[] = {
        {"the term in brackets, the date unreadable", DocKind::invoice,
         "Ironbark Fencing\nABN 11 222 333 444\nInvoice no. 5521\nFence repairs, 12 m\t$1,980.00\n"
         "Payment due: 21/11/2026 (14 days)",
         QDate(2026, 11, 7)},
        {"a sentence's day gives way to the term", DocKind::invoice,
         "Ironbark Fencing\nABN 11 222 333 444\nPosts replaced 03/11/2026. Old timber taken away.\n"
         "Payment due: 21/11/2026 (14 days)",
         QDate(2026, 11, 7)},
        {"a plain date that disagrees leaves none", DocKind::invoice,
         "Ironbark Fencing\nABN 11 222 333 444\n05/11/2026\nPayment due: 21/11/2026 (14 days)", QDate()},
        {"a term from the month's end tells nothing", DocKind::invoice,
         "Ironbark Fencing\nABN 11 222 333 444\nPayment due: 30/12/2026 (30 days end of month)", QDate()},
    };
    expectDocumentDates(std::begin(cases), std::end(cases), FileKind::image);
}

// A row of dates under a line that heads several columns: each date is named by its own
// column's heading, a range counting as one; where they do not pair up, none is named.
TEST(DocumentIssueDate, eachDateUnderAHeadingRowIsNamedByItsColumn)
{
    const Case cases[] = {
        {"the due date's column first", DocKind::invoice,
         "Fenwick Scaffolding\nDue date\tInvoice date Invoice no. Account no.\n"
         "20/11/2026 06/11/2026\tFS-118\tA-20\nTotal £900.00",
         QDate(2026, 11, 6)},
        {"an order date's column before the invoice's", DocKind::invoice,
         "Fenwick Scaffolding\nOrder date Invoice date Due date\n20-10-2026\t04-11-2026\t18-11-2026\n"
         "Total ₹9,000.00",
         QDate(2026, 11, 4)},
        {"a service period's range, the bill date and an amount due", DocKind::bill,
         "Prairie Refuse Co.\nService period\tBill date\tDue date\tAmount due\n"
         "10/01/2026 - 10/31/2026 11/02/2026 11/20/2026 $41.00\nTulsa, OK 74103",
         QDate(2026, 11, 2)},
        {"a period's two headings and the payment date", DocKind::payslip,
         "Harbourside Physio\nABN 17 664 019 332\nPeriod start\tPeriod end\tPayment date\n"
         "02/11/2026\t15/11/2026\t19/11/2026\nNet pay $1,240.00",
         QDate(2026, 11, 19)},
        {"a bill period's range beside a payment due date", DocKind::bill,
         "Merlion Broadband\nUEN 201402276M\nBill period\tBill date\tPayment due date\n"
         "01/10/2026 - 31/10/2026 06/11/2026 27/11/2026\nAmount payable S$48.90",
         QDate(2026, 11, 6)},
        {"a visit's column before the receipt's", DocKind::receipt,
         "Lakeview Clinic\nVisit date\tReceipt date Receipt no.\n12/11/2026 13/11/2026\tLV-301\nTotal paid S$42.00",
         QDate(2026, 11, 13)},
        {"a month of pay beside its day of payment", DocKind::payslip,
         "Salary slip\nMonth\tDays paid Date of payment\nOctober 2026 31\t30/10/2026\nNet pay ₹31,000.00",
         QDate(2026, 10, 30)},
        {"headings that do not pair up name none", DocKind::bill,
         "Prairie Refuse Co.\nDue date\tBill date\n11/20/2026\nTulsa, OK 74103", QDate()},
    };
    expectDocumentDates(std::begin(cases), std::end(cases));
}

// A document read as none of the kinds is dated as the kind it most resembles: a statement
// by its period's end.
TEST(DocumentIssueDate, aStatementReadAsNoKindIsDatedByItsPeriodsEnd)
{
    const QString text = QStringLiteral(
        "Totara Building Society\n4 Quay St, Whanganui 4500\n"
        "Statement for the period 1 October 2026 to 31 October 2026\nAccount holder: Ana Reti\n"
        "03 Oct Four Square Whanganui\t21.60\n11 Oct Wages Riverside Orchard 1,120.00\n"
        "18 Oct Automatic payment rent\t380.00\nPage 1 of 2\n25 Oct Z Energy\t55.10\n"
        "Closing balance NZ$1,870.40\nPage 2 of 2");
    const DocumentFacts facts = understand(text, "page.pdf", FileKind::pdf, now);
    ASSERT_EQ(facts.kind, DocKind::other);
    ASSERT_EQ(facts.runnerUp, DocKind::bankStatement);
    EXPECT_EQ(dayOf(facts.docDate), QDate(2026, 10, 31));
}

// A day and a month followed by its year in two digits after an apostrophe is of that year,
// not of the year nearest to now.
TEST(DocumentIssueDate, aShortYearAfterAnApostropheIsTheYear)
{
    const Case cases[] = {
        {"an ordinal day and a short month", DocKind::receipt,
         "Marigold Stores\nBill No. 00412  Date: 9th Feb '25\nTotal ₹310.00", QDate(2025, 2, 9)},
        {"a month first and a comma", DocKind::invoice,
         "Tussock Joinery\nInvoice date: Oct 3, ’24\nTotal NZ$640.00", QDate(2024, 10, 3)},
        {"a quotation mark that is no year", DocKind::letter,
         "Elmstead Rowing Club\n14 November 2026\nOur 'Winter '26' regatta needs helpers.", QDate(2026, 11, 14)},
    };
    expectDocumentDates(std::begin(cases), std::end(cases));
}

// A printed Gmail message shows the moment it was sent under the sender's address and above
// "to me"; an order is dated by the day it was placed, not the day it went out.
TEST(DocumentIssueDate, anOrderIsDatedByTheDayItWasPlacedNotItsMail)
{
    const Case cases[] = {
        {"a Gmail moment above its addressee", DocKind::receipt,
         "Your order is on its way\nKereru Books <orders@kererubooks.example>\nTue, 10 Nov 2026, 09:14\nto me\n"
         "Thanks for your order of 8 November 2026.\nTotal NZ$42.00",
         QDate(2026, 11, 8)},
        {"a Gmail moment above a named address", DocKind::receipt,
         "Dispatch notice\nKereru Books <orders@kererubooks.example>\nTue, 10 Nov 2026, 09:14\n"
         "to ana.r@example.nz\nThanks for your order of 8 November 2026.",
         QDate(2026, 11, 8)},
        {"the day an order went out above the day it was placed", DocKind::receipt,
         "Kereru Books\nDispatched 12 November 2026\nOrder placed 9 November 2026\nTotal NZ$42.00",
         QDate(2026, 11, 9)},
    };
    expectDocumentDates(std::begin(cases), std::end(cases));
}

// A mail that carries the paper it names ("your statement dated … is attached") gives that
// paper's date; an earlier paper sent along for reference stays another's.
TEST(DocumentIssueDate, aMailCarryingAPaperGivesThatPapersDate)
{
    const Case cases[] = {
        {"a statement attached to its mail", DocKind::bankStatement,
         "Northmere Bank <alerts@northmere.example>\nYour statement dated 30 November 2026 is attached.\n"
         "Closing balance £310.20",
         QDate(2026, 11, 30)},
        {"a bill that is now available", DocKind::bill,
         "Kauri Gas\nHi Sam, your latest gas bill dated 14 November 2026 is now available online.\nTotal $88.00",
         QDate(2026, 11, 14)},
        {"a statement the mail says it attaches", DocKind::bankStatement,
         "Northmere Bank <alerts@northmere.example>\nPlease find attached your statement dated 31 October 2026.\n"
         "Closing balance £310.20",
         QDate(2026, 10, 31)},
        {"an earlier bill sent for reference", DocKind::bill,
         "Kauri Gas\nYour previous bill dated 2 October 2026 is attached for reference.\nIssued on 4 November 2026",
         QDate(2026, 11, 4)},
        {"a letter answered, not carried", DocKind::letter,
         "Ashgrove Lettings\nThank you for your letter dated 2 November 2026.\nWe have attached the form.",
         QDate()},
    };
    expectDocumentDates(std::begin(cases), std::end(cases));
}
