/*
 * Checks that the issuer is found whatever is printed around its name: mail headers, an
 * addressee's block, address lines, a broken logo or an intermediary's name. The tests pass rows
 * of text to expectSenders, which splits each text into lines, runs the sender search and compares
 * the result with the expected name or std::nullopt. A row may also say that its text was
 * recognised from a scan, which changes the rules the search applies.
 */
#include "HalvernCore/Documents/Sender/DocumentSender.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/TextSource.h"

#include <gtest/gtest.h>

#include <ostream>

// The sender is the organisation that issued the document, however it is printed: behind a web
// mail's lines, under an addressee printed above it, below its address lines, in a logo over
// two lines or only in part where the issuer prints it whole.

using DocumentUnderstanding::TextSource;

namespace {

struct SenderCase
{
    const char *name;
    const char *text;
    std::optional<QString> expected;
    // Rows that leave this out count as typed text. It has to stay the last member, because the
    // rows are filled by position and only trailing values can be omitted.
    TextSource source = TextSource::typed;
};

std::optional<QString> name(const char *text)
{
    return QString::fromUtf8(text);
}

// Runs the rows in order and carries on after a mismatch, so one run lists each text that fails.
void expectSenders(const std::initializer_list<SenderCase> &cases)
{
    for (const SenderCase &testCase : cases) {
        const QString text = QString::fromUtf8(testCase.text);
        // The row's own source is passed on, while the file name stays the same for typed and
        // recognised rows and holds no brand that could decide before the text.
        EXPECT_EQ(DocumentUnderstanding::sender(DocumentText::lines(text), text, "scan.pdf", testCase.source),
                  testCase.expected)
            << testCase.name;
    }
}

}

// Stands in QString's namespace so that GoogleTest's lookup by argument type finds it when it
// prints an expected or actual name.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

TEST(DocumentSenderParties, aWebMailNamesTheShopItsMailCameFrom)
{
    // The shop's name is cut from the words around it: "via" and a platform after it, a person and
    // "at" before it, "Your" and "Order" on either side, or a desk word such as Bookings at its
    // end. The address may follow in angle or round brackets, or on the next line. A mail
    // program's own heading gives nothing. In the last row the final Co is kept, because there it
    // stands inside a sentence.
    expectSenders({
        {"a thread's sender line without a From label",
            "Mailbox  jun.ito@webpost.example\nYour parcel is on its way\n1 message\n"
            "Quillon Stationers <dispatch@quillon.example>\tWed, 4 Mar 2026, 16:02\nTo: jun.ito@webpost.example\n"
            "Your parcel is on its way\nTracking 88120\nTotal paid $56.10",
            name("Quillon Stationers")},
        {"a thread's sender with its address on the next line",
            "Mailbox  lee@webpost.example\nBooking confirmed\n2 messages\nOtterbank Climbing Wall via Slotly\t"
            "Mar 9, 2026, 8:15\n<noreply@slotly.example>\tAM\nTo: lee@webpost.example\nYou're booked in!\n"
            "Two-hour session for 1",
            name("Otterbank Climbing Wall")},
        {"a person writing from the firm",
            "From: Priya at Tidewater Physio <priya@tidewaterphysio.example>\nSent: 2 May 2026 09:10\n"
            "To: Cal Brooks\nSubject: Your treatment plan\nHi Cal,\nAs discussed today.",
            name("Tidewater Physio")},
        {"the mail's own words around the shop's name",
            "From: Your Marlow Yarns Order <orders@marlowyarns.example>\nSent: 6 June 2026 11:00\n"
            "To: Ines Duarte\nSubject: Order 3310 shipped\nThanks for your order.",
            name("Marlow Yarns")},
        {"the shop's desk after its name",
            "From: Glenbrae Lodge Bookings <book@glenbrae.example>\nSent: 1 July 2026 18:40\n"
            "To: Tom Reid\nSubject: Your stay\nDear Tom,\nWe look forward to welcoming you.",
            name("Glenbrae Lodge")},
        {"the mail program's name above a From in brackets",
            "Webpost Mail\nReceipt for your visit\nFrom: Kereru Garden Centre (tills@kererugarden.example)\n"
            "To: ana@webpost.example\nDate: Sunday, 8 March 2026 at 10:02\nThanks for visiting.\nTotal\t$31.00",
            name("Kereru Garden Centre")},
        {"a mail program's own name is no letterhead",
            "Yahoo Mail\nYour parcel\nParcel 5512 is out for delivery.", std::nullopt},
        {"a body heading that names the shop between your and the order",
            "Your Saltbush Candle Co order is confirmed\nOrder 7781\nBeeswax pillar\t$24.00\nTotal\t$24.00",
            name("Saltbush Candle Co")},
    });
}

// The addressee's block runs from a title, an attention line or a person's name down to its town
// or postcode, and the letterhead starts on the line after. One scanned row has a small letter in
// its postcode, which must still end the block. In several rows the letterhead carries a phone or
// tax number that the block above lacks. The last row is the counterpart: a first block with a
// phone number is the sender, and the recipient has a label of its own.
TEST(DocumentSenderParties, anAddresseePrintedAboveTheLetterheadIsNotTheSender)
{
    expectSenders({
        {"a titled addressee over a council's letterhead",
            "Mr Arjun Mehta\n27 Rimu Road\nPalmerston North 4410\nManawatu Shire Council\n"
            "Private Bag 11, Feilding 4743 · 06 555 0190\n3 March 2026\nDear Mr Mehta,\nYour rates notice follows.",
            name("Manawatu Shire Council")},
        {"an attention line over another firm",
            "Attn: Purchasing\nOakridge Cabinets Ltd\n4 Tannery Row\nLeeds LS9 8AP\nHalden Signs Ltd\n"
            "12 Mill Street, York YO1 6HL · VAT GB 221 4410 87\nInvoice 551\nTotal £480.00",
            name("Halden Signs")},
        {"a person above a clinic on a scan",
            "Morgan Teale\n88 Sycamore Ave\nAkron, OH 44313\nLakeview Dental Clinic\n"
            "410 Market St, Akron, OH 44308 · (330) 555-0122\nStatement date 04/02/2026\nAmount due $60.00",
            name("Lakeview Dental Clinic"), TextSource::recognised},
        {"a house's name and an Irish postcode in the addressee's address",
            "Mr Cathal Doyle\nThe Mill House, 3 Abbey Road\nKilkenny R95 K8T2\nNore Valley Glazing\n"
            "Unit 7, Hebron Road · Tel 056 555 0140\nInvoice 118\nTotal €610.00",
            name("Nore Valley Glazing")},
        {"for the attention of a person at another firm, its postcode misread on a scan",
            "FAO Ms Jane Orr\nOrr Lettings Ltd\n3 Castle Terrace\nStirling FK8 1Eq\nCarse Electrical\n"
            "Unit 2, Kerse Road, Stirling FK7 7SG - 01786 555 300\nInvoice 88\nTotal £96.00",
            name("Carse Electrical"), TextSource::recognised},
        {"a recipient's whole block on one line above the letterhead",
            "Ship to: Ana Cruz, 4 Elm St, Moncton NB E1C 4H1\nTidewrack Press\n19 King St, Saint John NB E2L 1G3\n"
            "Invoice 410\nTotal $60.00",
            name("Tidewrack Press")},
        {"a letterhead with its address stays the sender",
            "Thistle Joinery\n5 Kiln Lane\nStirling FK8 1AB\nTel 01786 555 210\nInvoice 0042\nBill to\n"
            "Ruth Moyo\n9 Bank Street\nAlloa FK10 1HP\nTotal £320.00",
            name("Thistle Joinery")},
    });
}

// Lines that could pass for a name by their capitals are skipped when they hold a street, a
// payment method, a menu or a region. In the second row only the first line of the shop's name is
// expected, since the two lines are in mixed case and are not joined as capitals are.
TEST(DocumentSenderParties, aStreetATownOrARegionNamesNobody)
{
    expectSenders({
        {"the street and town printed above the name",
            "Suite 4, 19 Wharf Street\nNelson 7010\nKahu Accounting Services\nTax invoice 2210\nTotal NZ$345.00",
            name("Kahu Accounting Services")},
        {"how it was paid, above the shop's name",
            "Paid by card\nCinder Hill\nBakery\n5 Oak St, Burlington, VT 05401 · (802) 555-0133\nRye loaf\t7.00",
            name("Cinder Hill")},
        {"a web page's menu above the page",
            "Home | My account | Pay a bill | Contact us\nYour bill\nAmount to pay\t£40.00\n"
            "Tarnside Water Limited. Registered in England No 07712093.",
            name("Tarnside Water")},
        {"a region above the municipality",
            "NORTHERN PROVINCE\nMolapo Local Municipality\nMunicipal account\nAccount date 12/05/2026\nTotal due R 910.20",
            name("Molapo Local Municipality")},
    });
}

// Two single words in capitals on neighbouring lines make one name, on typed pages and on scans. A
// third such line breaks the pattern, and the search then returns nothing rather than the first
// word or a pair.
TEST(DocumentSenderParties, aLogoOverTwoLinesIsOneName)
{
    expectSenders({
        {"two lines of capitals", "HEATHER\nPOTTERY\n3 Croft Lane, Kendal LA9 4QP\nReceipt\nMug\t£18.00",
            name("HEATHER POTTERY")},
        {"on a scan", "SILVERFERN\nFLOWERS\n21 Cuba Street, Wellington 6011\nBouquet\t$45.00\nTOTAL\t$45.00",
            name("SILVERFERN FLOWERS"), TextSource::recognised},
        {"three lines of capitals are no name by the logo alone",
            "BRIGHT\nAND\nEARLY\nCafe receipt\nToast\t4.50", std::nullopt},
    });
}

TEST(DocumentSenderParties, theIssuersWholeNameStandsForItsCut)
{
    expectSenders({
        {"a logo's words and the legal name in the footer",
            "ORCHARD\nLANE\n14 Pear Tree Road, Bath BA1 2QQ\nInvoice 77\nApples\t£12.00\n"
            "Orchard Lane Cider Works Ltd · Company no 08812334",
            name("Orchard Lane Cider Works")},
        {"an address that runs the name together",
            "Order 5521 confirmed\nThanks for shopping with us.\nKettle\t$39.00\nTotal\t$39.00\n"
            "Questions? help@wrenfieldhome.example\n© 2026 Wrenfield Homewares Inc.",
            name("Wrenfield Homewares")},
    });
}

// The bureau's line at the top has the shape of a letterhead, so position alone would choose it.
// The Employer label on the last line has to win, and the address after the comma and the legal
// form are left out of the result.
TEST(DocumentSenderParties, aPayrollBureauPrintsTheEmployersPayslip)
{
    expectSenders({
        {"the bureau's name at the top, the employer's in the footer",
            "Tallyhand Payroll\nPay advice\nEmployee\tRangi Parata\nPay date\t12/03/2026\nNet pay\t$1,410.00\n"
            "Employer: Puriri Orchards Limited, 14 Orchard Road, Kerikeri 0230",
            name("Puriri Orchards")},
    });
}

// The words before the first middle dot are the name, and in the first row the final Co is dropped
// as a legal form. In the second row AB is a province, though it is also the Swedish company form;
// reading it so would turn the address into a name. A percentage after GST is a rate, so the third
// row has no tax number to lead to a name.
TEST(DocumentSenderParties, theFirmThatOpensItsTaxNumbersLineIsTheIssuer)
{
    expectSenders({
        {"items first, the name beside its tax number at the foot",
            "Description\tQty\tAmount\nLogo design\t1\t$900.00\nTotal\t$990.00\nThank you.\n"
            "Quokka Design Co · 8 Hay St, Perth WA 6000 · ABN 48 118 220 914",
            name("Quokka Design")},
        {"a province after its town is no legal form",
            "INVOICE\nDescription\tHours\tAmount\nTax returns\t4\t$320.00\nClient: Bow River Clinic\n"
            "Aspen & Larch Accounting · 22 Main St, Canmore, AB T1W 2B9 · GST 80442 1190 RT0001",
            name("Aspen & Larch Accounting")},
        {"a tax rate is no tax number",
            "eo/ ~\nTAX INVOICE\nTotal Includes GST 9%\t9.00\nCash\t10.00", std::nullopt},
    });
}

// The firm after "on behalf of" or "Hosted by" is expected, and the text behind the middle dot is
// not part of it. A line opening with "Your broker" is passed over although its name has a legal
// form, and the insurer on the next line is taken. In the mail row the From line names the
// platform, so the body has to overrule the header.
TEST(DocumentSenderParties, aPlatformThatOnlyBooksForTheHostIsNotTheSender)
{
    expectSenders({
        {"a ticket sold on behalf of the operator",
            "Sold by Farewise on behalf of Kapiti Sailings\nE-ticket\nPassenger\tLou Amiri\nFare\t$12.00",
            name("Kapiti Sailings")},
        {"the broker named above the insurer",
            "Your broker: Kloof Risk Brokers (Pty) Ltd · FSP 51102\nMarula Mutual Insurance\nPolicy schedule\n"
            "Policyholder: Thabo Nkosi\nIssue date: 01/04/2026\n"
            "Marula Mutual Insurance Limited is an authorised financial services provider.",
            name("Marula Mutual Insurance")},
        {"the platform's mail, the host named in the body",
            "From: Roomly <noreply@roomly.example>\nSent: 2 May 2026 20:00\nTo: Ada Kerr\nSubject: Booked\n"
            "Hosted by Corrie Shielings · Arran\nCheck-in\t4 Jun 2026\nTotal\t£300.00\n"
            "Roomly Ltd acts as booking agent for the host.",
            name("Corrie Shielings")},
    });
}
