/*
 * Checks that the sender is the organisation behind a document when other names are printed more
 * prominently: a department, a selling platform, a card scheme, an owning company or a mailbox.
 * The tests hand tables of texts to expectSenders, which splits each text into lines, runs the
 * sender search on it as typed text and compares the result with the row's expected name, or with
 * std::nullopt where nobody should be named. The rows share no state, so they can be added or
 * reordered freely.
 */
#include "HalvernCore/Documents/Sender/DocumentSender.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/TextSource.h"

#include <gtest/gtest.h>

#include <ostream>

// The sender is the organisation itself: not a branch, a unit or a page of it, not the firm
// that sells, books or takes the payment for it, not the company that owns the name it trades
// under; and where it prints its name only in a mail address or a copyright, that name.

using DocumentUnderstanding::TextSource;

namespace {

// One row of a table. The text holds line breaks and tabs as the page would, and an expected value
// of std::nullopt means that the search must refuse to name anyone, which is as much a result as a
// name.
struct SenderCase
{
    const char *name;
    const char *text;
    std::optional<QString> expected;
};

std::optional<QString> name(const char *text)
{
    return QString::fromUtf8(text);
}

// Takes the rows as an initializer list, so a test can write them in braces at the call. The list
// lives until the call returns, which is long enough because nothing here keeps a reference to it.
void expectSenders(const std::initializer_list<SenderCase> &cases)
{
    for (const SenderCase &testCase : cases) {
        // The literals hold UTF-8 bytes, and rows with currency signs, accents, middle dots or
        // bullets would reach the search garbled if read in another encoding.
        const QString text = QString::fromUtf8(testCase.text);
        // The source is fixed to typed because a recognised page follows other rules, such as
        // looking for a brand only near its top. The file name holds no brand, so the text
        // decides.
        EXPECT_EQ(DocumentUnderstanding::sender(DocumentText::lines(text), text, "page.pdf", TextSource::typed),
                  testCase.expected)
            << testCase.name;
    }
}

}

// Without this overload a failing row would not show the name as quoted text. The function has to
// stay the same in the other sender tests, since inline definitions that differ within one program
// break the language's rules.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

TEST(DocumentSenderOrganisation, aBranchAUnitOrAPageOfItNamesNobody)
{
    // A heading that ends in Branch, Unit, Section or Overview is passed over, and the name comes
    // from the line below or from the foot. Where the page names no organisation elsewhere the
    // result is empty, not the heading. In the last row the capitals before a tab are field
    // labels, so the legal line at the foot gives the name.
    expectSenders({
        {"a bank's branch heading, the bank in its legal line",
            "Harbour Square Branch\n5 Harbour Square, Nelson 7010\nMr Ari Fox\nSavings statement\n"
            "Opening balance 120.00\nClosing balance 180.00\nTarn Valley Building Society Ltd, registered no. 88120",
            name("Tarn Valley Building Society")},
        {"a hospital's unit heading, nothing else that names the trust clearly",
            "Sleep Studies Unit\nWard 9, Level 2\nMrs Ida Lowe\nAppointment fee 80.00\nPlease pay within 30 days",
            std::nullopt},
        {"a portal's page heading",
            "Home | My account | Pay a bill | Help\nBilling Overview\nAccount 4410-22 · Service address 9 Elm Way\n"
            "Amount due $41.20\nDue date 03/04/2026",
            std::nullopt},
        {"a council's section heading, the council in its foot",
            "Parking Section\nCivic Offices, Main St, Tullow, Co. Carlow R93 X2Y4\nMr Ruairí Byrne\nResidents' permit\n"
            "Charge €40.00\nTullow Town Council, Civic Offices",
            name("Tullow Town Council")},
        {"a unit's heading with its address on the same line",
            "Accounts Unit · Unit 2, Quarry Park, Galway H91 K2X4\nCorrib Fibre Networks\nMs Ana Walsh\nYour bill\n"
            "Fibre 300\t€45.00\nTotal due\t€45.00",
            name("Corrib Fibre Networks")},
        {"a form's field label in capitals beside its value",
            "Receipt\nMEMBER ID\tjo.park@mailbox.example\nORDER ID\tZX0041\nTotal 9.99\n"
            "Orbital Games Ltd, 4 Dock Road, Cork",
            name("Orbital Games")},
    });
}

// How far a recipient's label reaches depends on what stands beside it. With a value on the
// label's own line the block ends there, so the shop's mail address or legal line underneath still
// counts. With the label alone on its line the lines below belong to the recipient, and the sales
// address in the last row therefore names nobody.
TEST(DocumentSenderOrganisation, aRecipientsBlockOnOneLineClaimsNoLineBelow)
{
    expectSenders({
        {"the shop's address under a one-line delivery block",
            "Thanks for your order!\nOrder 5512 · 2 May 2026\nBeeswax wrap\t$12.00\nTotal\t$12.00\n"
            "Ship to: Noa Hart, 8 Birch Rd, Keene, NH 03431\nHelp: hello@thistledownwraps.com",
            name("Thistledownwraps")},
        {"the seller's legal line under the card that paid",
            "Receipt\nDate 4 Jun 2026\nAnnual plan\t$30.00\nBilled to: Visa •••• 4410\n"
            "Skylark Maps Pty Ltd, 2 Wharf St, Hobart",
            name("Skylark Maps")},
        {"a block over its own lines still claims them",
            "Ship to:\nNoa Hart\n8 Birch Rd\nsales@birchcrafts.example\nTotal $12.00",
            std::nullopt},
    });
}

// Words such as "on behalf of", "acts as an intermediary" and "arranged by" mark a firm that works
// for another, and that firm gives way even with its name at the top and a legal form. If the
// principal is not named, as in the agency's mail, the result is empty. The box office row
// differs: neither the ticket desk nor the promoter it is agent for is taken, and the hall in the
// heading stays.
TEST(DocumentSenderOrganisation, thePlatformOrProcessorThatSellsForTheSellerIsNotTheSender)
{
    expectSenders({
        {"a processor's transaction line",
            "Order receipt\nPlaced 3 March 2026\nSold by Wren & Willow\nTea towel\t£9.00\n"
            "PayPal transaction ID 91XK2209LL\nDelivering to: Ana Cole, 2 Mill Lane, York YO1 7HH",
            name("Wren & Willow")},
        {"a marketplace's legal line under its seller",
            "Pickmart\nYour receipt\nSold by Glenrock Pottery\nMug\t$18.00\nTotal\t$18.00\n"
            "Pickmart is a marketplace for independent makers. Pickmart Pty Ltd, ABN 22 611 908 334",
            name("Glenrock Pottery")},
        {"an agency's mail that says it is only the intermediary",
            "From: Roomly <noreply@roomly.example>\nSent: 3 May 2026\nTo: ana@mailbox.example\nSubject: Booked\n"
            "Your stay is booked\n2 nights\t€180.00\nRoomly B.V. acts as an intermediary between you and the property.",
            std::nullopt},
        {"a box office that sold the tickets as agent for the promoter",
            "QUAYSIDE HALL\nConcert ticket\nRow B Seat 4\t£25.00\n"
            "Tickets sold by Quayside Hall Ticket Desk, 1 Pier Road, Oban, as agent for the promoter, "
            "Firth Live Ltd. Quayside Hall Ltd, registered in Scotland no. SC44120.",
            name("QUAYSIDE HALL")},
        {"a platform that collects the payment, named with its legal form",
            "Plattero\nTax invoice\nLemongrass Thai Kitchen\nABN 22 611 908 334\nPad thai\t$21.00\nTotal\t$21.00\n"
            "Payment collected by Plattero Pty Ltd on behalf of Lemongrass Thai Kitchen.",
            name("Lemongrass Thai Kitchen")},
        {"an administrator that issues for the scheme, its form in brackets",
            "Kudu Health Administrators\nPrivate Bag X9, Pretoria\nMembership certificate\nContribution R2,100.00\n"
            "Issued by Kudu Health Administrators (Pty) Ltd on behalf of Marula Medical Scheme.",
            name("Marula Medical Scheme")},
        {"a product named after the bank that only arranges it",
            "Kestrel Bank Travel Insurance\nCertificate of insurance\nPolicy TR-4410\nPremium $88.00\n"
            "This cover is issued by Harrier Underwriting Limited and arranged by Kestrel Bank Limited.\n"
            "Harrier Underwriting Limited, PO Box 41, Napier",
            name("Harrier Underwriting")},
    });
}

// In the first row the line under the unit's heading is the sender, though a street and a tax
// number follow it. The second row has a hospital in that same place, yet the trust named in the
// foot beside its own web address is expected, so the nearest name below a heading is not enough
// by itself.
TEST(DocumentSenderOrganisation, underAPartsHeadingTheOrganisationIsTheSender)
{
    expectSenders({
        {"a unit's heading over the hospital's letterhead, its street before its tax number",
            "Cardiology Unit\nHillview Heart Hospital\nFergusson Road, Nashik 422005 · GSTIN 27AAGCH4410K1ZP\n"
            "OPD bill\nECG\t₹900.00\nNet payable\t₹900.00",
            name("Hillview Heart Hospital")},
        {"a unit's heading over its site, the trust that runs it in the foot",
            "Eye Clinic Unit\nThornley General Hospital\nStation Road\nThornley TS9 4QA\nMr Dev Patel\n"
            "12 Fern Close\nYarm TS15 9BD\nInvoice for treatment\nInvoice number EC-4410\nConsultation\t£90.00\n"
            "Eye test\t£50.00\nTotal £140.00\nPlease pay within 30 days.\n"
            "Thornley and Esk NHS Foundation Trust · www.thornleyesk.nhs.uk",
            name("Thornley and Esk NHS Foundation Trust")},
    });
}

// The town in the address is just the first word of the council's name. The result has to be the
// full name from the foot, and not the section's heading, the town hall or the town alone.
TEST(DocumentSenderOrganisation, theOrganisationsWholeNameStandsForAWordItsAddressSpells)
{
    expectSenders({
        {"the town an address spells, the council's whole name below",
            "Housing Section\nTown Hall, Kilmore, Co. Wexford Y35 K2P4\nMs Nora Kehoe\nRent statement\n"
            "Balance €120.00\nKilmore Borough Council · www.kilmorebc.ie",
            name("Kilmore Borough Council")},
    });
}

// The scheme is a known brand, and brands are normally tried before the letterhead, so a plain
// match would return it for a bank's statement. The bank is expected from its letterhead or from
// "Card issued by" in the foot, and the scheme is the answer only where the page names no other
// organisation.
TEST(DocumentSenderOrganisation, aCardsSchemeIsNotTheBankThatIssuedIt)
{
    expectSenders({
        {"a credit union's card statement",
            "Lakeland Teachers Credit Union\nMastercard Rewards statement · Closing date 03/02/2026\n"
            "Previous balance\t$310.00\nNew balance\t$120.40\nMinimum payment due\t$25.00",
            name("Lakeland Teachers Credit Union")},
        {"a bank's card statement with its legal name in the foot",
            "Visa Gold Card · Account ending 8812\nStatement date 12/01/2026\nNew balance\t$88.00\n"
            "Payment due\t$25.00\nCard issued by Tarnside Bank plc, 4 Quay St, Leith",
            name("Tarnside Bank")},
        {"the scheme alone names the card",
            "Card statement\nVisa\nNew balance $40.00",
            name("Visa")},
    });
}

// The name after "t/a" or "trading as" wins over the legal name before it, whether on the same
// line or the next. In the last row the foot repeats the shop's name in mixed case with a tax
// number behind it, and the heading's spelling in capitals is the one returned.
TEST(DocumentSenderOrganisation, aTradingNameIsTheSenderNotItsOwner)
{
    expectSenders({
        {"t/a on the line under the legal name",
            "Orrin Family Holdings Pty Ltd\nt/a Ironbark Butchers\n4 Main St, Dubbo NSW 2830\nTAX INVOICE\nTOTAL $31.20",
            name("Ironbark Butchers")},
        {"trading as on the legal name's own line",
            "Keld Ventures Ltd trading as Foxglove Florist\n12 Market St, Leek ST13 6HZ\nReceipt\nTotal £22.00",
            name("Foxglove Florist")},
        {"trading as in the foot, before the trading name's tax number",
            "LYREBIRD BOOKS\nShop 4, 22 Beach Rd, Byron Bay NSW 2481\n30/10/2026\nNovel\t24.99\nTOTAL\t$24.99\n"
            "Thank you\nTallowood Trading Pty Ltd trading as Lyrebird Books ABN 33 118 604 221",
            name("LYREBIRD BOOKS")},
    });
}

// A desk's mailbox such as orders or accounts speaks for its domain, so the domain's name is
// returned with a capital first letter. A person's mailbox does not: it gives nothing unless the
// page also prints the firm, and then the printed spelling with its spaces is used. The fourth row
// looks like a person's mailbox, but the display name as a whole spells the domain.
TEST(DocumentSenderOrganisation, aDesksMailAddressNamesTheShop)
{
    expectSenders({
        {"a desk's name before the shop's address",
            "Mailbox\nYour order is confirmed\n1 message\nOrders <orders@pukekopaper.co.nz>\tMon, 2 Mar 2026\n"
            "To: kim@mailbox.example\nHi Kim, here's your order.\nNotebook\t$14.00\nTotal\t$14.00",
            name("Pukekopaper")},
        {"an address alone in the From field",
            "From: accounts@harewoodjoinery.co.uk\nSent: 3 May 2026\nTo: ana@mailbox.example\nSubject: Invoice 44\n"
            "Please find your invoice attached.\nAmount due £240.00",
            name("Harewoodjoinery")},
        {"a person writing from the firm's own domain, the firm on the page",
            "From: Rhys Bowen <rhys@slatebridgejoinery.co.uk>\nSent: 3 May 2026\nTo: ana@mailbox.example\n"
            "Subject: Invoice 88\nHi Ana, the invoice is below.\nSlatebridge Joinery\nInvoice 88\nTotal £410.00",
            name("Slatebridge Joinery")},
        {"a shop whose mailbox is its own first word",
            "From: Kowhai Kitchen <kowhai@kowhaikitchen.co.nz>\nSent: 3 May 2026\nTo: ana@mailbox.example\n"
            "Subject: Receipt\nThanks for your order.\nTotal $32.00",
            name("Kowhai Kitchen")},
        {"a person's own address names the firm that carries the mail, not the sender",
            "From: kim.lee@pukekopaper.co.nz\nSent: 3 May 2026\nTo: ana@mailbox.example\nSubject: Hello\n"
            "See you on Friday.",
            std::nullopt},
    });
}

TEST(DocumentSenderOrganisation, theHolderOfAPagesCopyrightIsItsIssuer)
{
    expectSenders({
        {"a portal page whose copyright names the authority",
            "Home | Pay my bill | Usage | Contact\nAccount Overview\nBill date 05/11/2026\nAmount due $62.10\n"
            "© 2026 Marsh Creek Water Authority. All rights reserved.",
            name("Marsh Creek Water Authority")},
        {"the copyright of the software that printed the receipt",
            "Home | Orders | Help\nAccount Overview\nTotal $62.10\nPowered by Tillwise · © 2026 Tillwise Inc.",
            std::nullopt},
    });
}

// Two lines of capitals at the top are joined by a space into one name. Joining stops before a
// slogan in mixed case or a tax number. A desk such as a box office is printed in capitals too, so
// its words and not its case have to keep it out of the name.
TEST(DocumentSenderOrganisation, aLogoOfTwoWordsOverTwoMoreIsOneName)
{
    expectSenders({
        {"two words over one, a slogan below",
            "COPPER KETTLE\nTEAROOM\nBaked fresh every morning\n3 High St, Rye TN31 7JF\nTotal £8.40",
            name("COPPER KETTLE TEAROOM")},
        {"two words over two",
            "SERANGOON GARDEN\nNOODLE HOUSE\nUEN: 53318872W\n02/03/2026\nTOTAL 9.40",
            name("SERANGOON GARDEN NOODLE HOUSE")},
        {"a desk under the name is none of it",
            "MERSEY ARENA\nBOX OFFICE\nTicket\nSeat F12\t£30.00",
            name("MERSEY ARENA")},
    });
}
