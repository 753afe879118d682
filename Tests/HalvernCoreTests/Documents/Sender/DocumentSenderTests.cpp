/*
 * Checks the sender search step by step, along with the helpers and tables it uses. The tests
 * follow the order in which places are tried: a brand in the file name, a brand in the first
 * lines, a labelled line, a web or mail address, and at last the letterhead, with legal names and
 * a receipt's closing thanks tested beside them. Later tables mix these places in whole documents,
 * where an earlier place must give way because it names an item, a bank, an addressee or a
 * program.
 */
#include "HalvernCore/Documents/Sender/DocumentSender.h"

#include "HalvernCore/Documents/DocumentText.h"

#include <gtest/gtest.h>

#include <ostream>

using DocumentUnderstanding::cleanName;
using DocumentUnderstanding::looksLikeLetterhead;

namespace {

// The default file name holds no brand, so a test that leaves it out sees the result of the text
// alone. A test of the file name's priority passes its own.
std::optional<QString> senderOf(const QString &text, const QString &fileName = "scan.pdf")
{
    return DocumentUnderstanding::sender(DocumentText::lines(text), text, fileName);
}

std::optional<QString> name(const char *text)
{
    return QString::fromUtf8(text);
}

}

// GoogleTest looks for PrintTo in the namespace of the printed type, hence the macros, which
// matter when Qt is built inside a namespace. It also serves std::optional<QString>, whose content
// is printed through it.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

TEST(DocumentSender, tablesHoldTheirRowsInOrder)
{
    const QStringList &brands = DocumentUnderstanding::knownSenders();
    // ASSERT stops the test here when the size is wrong, because the checks below index up to 119
    // and would read past the end of a shorter list. Adding or removing a brand means changing
    // this count, the one below and perhaps the positions.
    ASSERT_EQ(brands.size(), 120);
    EXPECT_EQ(brands[0], "Uber");
    EXPECT_EQ(brands[3], "Booking.com");
    EXPECT_EQ(brands[59], "BT");
    EXPECT_EQ(brands[119], "PlayStation");
    // A set drops repeated entries, so an equal size proves that no brand is listed twice.
    EXPECT_EQ(QSet<QString>(brands.begin(), brands.end()).size(), 120);

    EXPECT_EQ(DocumentUnderstanding::freeMailDomains().size(), 11);
    // The entries are the name part of a domain without its ending, so one entry covers a provider
    // under different top-level domains.
    EXPECT_TRUE(DocumentUnderstanding::freeMailDomains().contains("gmail"));
}

// A brand in the file name counts in any case, but only as a whole word: underscores, hyphens and
// the dot before the extension end a word, while one more letter, as in the sixth row, makes it
// another word. An underscore also stands for the space in a brand of several words, and a brand
// may itself contain a dot.
TEST(DocumentSender, theFileNameNamesAKnownBrandFirst)
{
    const struct
    {
        const char *fileName;
        std::optional<QString> expected;
    } cases[] = {
        {"uber_receipt_march.pdf", name("Uber")},
        {"Receipt-uber.pdf", name("Uber")},
        {"UBER.pdf", name("Uber")},
        {"my_booking.com_stay.pdf", name("Booking.com")},
        {"bank_of_america_2024.pdf", name("Bank of America")},
        {"uberx.pdf", std::nullopt},
        {"scan.pdf", std::nullopt},
    };
    // Lines and text are empty here, so a result can come from nothing but the file name.
    for (const auto &testCase : cases)
        EXPECT_EQ(
            DocumentUnderstanding::sender({}, {}, QString::fromUtf8(testCase.fileName)), testCase.expected)
            << testCase.fileName;

    // The file name decides before the text is read.
    EXPECT_EQ(senderOf("Amazon\nOrder 1234", "lyft_ride.pdf"), name("Lyft"));
}

// The brand that starts earliest in the text wins. A brand of one word must match in its exact
// case, because many are ordinary words when written small; a brand with a space or a dot in it is
// distinctive enough to match in any case. The last row shows that a longer word which merely
// begins with a brand is no match.
TEST(DocumentSender, theBrandWrittenFirstInTheHeadWins)
{
    const struct
    {
        const char *name;
        const char *text;
        std::optional<QString> expected;
    } cases[] = {
        {"the earlier offset", "Card statement\nVisa\nline\nline\nline\nline\nline\nline\nAmazon",
            name("Visa")},
        {"table order breaks a tie", "Uber Lyft", name("Uber")},
        {"names without a space are case-sensitive", "your amazon order\nAPPLE store", std::nullopt},
        {"BT only in capitals", "bt broadband", std::nullopt},
        {"BT in capitals", "Your BT bill", name("BT")},
        {"names with a space in any case", "UNITED AIRLINES\nBoarding", name("United Airlines")},
        {"the dotted name in any case", "Thanks for booking with BOOKING.COM", name("Booking.com")},
        {"whole words only", "Amazonia tours\nAppleton Farm", std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(senderOf(QString::fromUtf8(testCase.text)), testCase.expected) << testCase.name;
}

TEST(DocumentSender, onlyTheFirstFortyLinesAreTheHead)
{
    QStringList lines;
    // These filler lines start with a small letter and hold a number, so none of them can be taken
    // for a letterhead and hide what the brand search does.
    for (int index = 0; index < 40; ++index)
        lines.append(QStringLiteral("item %1").arg(index));
    lines.append("Amazon");
    EXPECT_EQ(senderOf(lines.join(u'\n')), std::nullopt);

    lines.removeFirst();
    EXPECT_EQ(senderOf(lines.join(u'\n')), name("Amazon"));
}

// The label has to open its line, meet a colon and have its value on that same line: an empty
// value does not borrow the next line, and a word that merely starts with a label is none. A value
// without letters does not end the search, so the next labelled line is tried. No-break and
// ideographic spaces count as blanks around label and value.
TEST(DocumentSender, aLabelledLineNamesTheSender)
{
    // Two rows fix the order against brands: one printed in a sentence of the head beats the
    // label, but the card a purchase was paid with does not.
    const struct
    {
        const char *name;
        const char *text;
        std::optional<QString> expected;
    } cases[] = {
        {"company ending removed", "order 12\nSold by: Acme Retail Pvt. Ltd.", name("Acme Retail")},
        {"space before the colon", "Merchant : Caf\u00E9 Nova", name("Caf\u00E9 Nova")},
        {"label in any case", "BILLED BY: Northwind GmbH", name("Northwind")},
        {"no letter: the search goes on", "From: 12345\nIssued by: Contoso", name("Contoso")},
        {"an empty value gives nothing", "Sold by:\nacme corp\nsomething", std::nullopt},
        {"the label must open the line", "Goods sold by: Acme", std::nullopt},
        {"the label must meet its colon", "Fromage: brie", std::nullopt},
        {"a brand in the head comes first", "Sold by: Acme Retail\nA Visa card statement", name("Visa")},
        {"the card it was paid with is no brand of the head", "Sold by: Acme Retail\nPaid with Visa",
         name("Acme Retail")},
        {"before any web address", "Sold by: Acme Retail\nwww.contoso.com", name("Acme Retail")},
        {"a line opening with a no-break space", "\u00A0Sold by: Acme Retail", name("Acme Retail")},
        {"a value after an ideographic space", "Seller:\u3000Acme Retail\u3000", name("Acme Retail")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(senderOf(QString::fromUtf8(testCase.text)), testCase.expected) << testCase.name;
}

// The name is the part of the domain before its ending. If it spells a brand, the brand is
// returned as the table writes it; if the head has a letterhead that starts with it as a whole
// word, the printed line is returned; otherwise it just gets a capital, hyphen included. Free mail
// providers and names of one letter are skipped and the next address is tried. The ending has to
// be a listed one, which the last row's is not.
TEST(DocumentSender, aWebOrMailAddressNamesTheSender)
{
    // The two rows with the domain "blue" that expect the bare word show the limits of the printed
    // name: a longer word that begins with it does not match, and a line with a number in it is no
    // letterhead.
    const struct
    {
        const char *name;
        const char *text;
        std::optional<QString> expected;
    } cases[] = {
        {"a brand written without its spaces", "visit www.bankofamerica.com today",
            name("Bank of America")},
        {"a mail address", "write to help@amazon.in", name("Amazon")},
        {"a brand only in lower case", "your amazon order https://amazon.co.uk/orders", name("Amazon")},
        {"an unknown name is capitalised", "see https://acme-widgets.io/terms", name("Acme-widgets")},
        {"the name as the head prints it", "Blue Fjord Telecom\n12 High Street\nwrite to help@blue.co.uk",
         name("Blue Fjord Telecom")},
        {"printed with its spaces and its ending", "INVOICE\nAcme Widgets Ltd\nsee https://acme-widgets.io/terms",
         name("Acme Widgets")},
        {"a head word that only begins with it", "Bluebird Cafe\n12 High Street\nhelp@blue.co.uk", name("Blue")},
        {"a head line that is no letterhead", "Blue 42 Services\nhelp@blue.co.uk", name("Blue")},
        {"free mail is skipped", "reply to jane@gmail.com", std::nullopt},
        {"one letter is skipped", "www.x.com", std::nullopt},
        {"the first usable address decides", "jane@gmail.com or www.contoso.net or www.fabrikam.com",
            name("Contoso")},
        {"domain case does not matter", "WWW.CONTOSO.ORG", name("Contoso")},
        {"an unlisted top-level domain", "www.contoso.biz", std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(senderOf(QString::fromUtf8(testCase.text)), testCase.expected) << testCase.name;
}

// Only the first 6000 UTF-16 units are read, and an address that crosses that border counts as cut
// off.
TEST(DocumentSender, onlyTheFirstSixThousandUnitsAreSearchedForAddresses)
{
    // With 5985 filler units and a space, an address begins at offset 5986. The filler is one long
    // run of small letters, so it cannot give a name itself.
    const QString filler = QString(5985, u'x');
    // The address has 15 units and ends after 6001, so its last letter is lost and what remains
    // has no listed ending.
    EXPECT_EQ(senderOf(filler + " www.contoso.org"), std::nullopt);
    // Starting at the same offset, this shorter one has 12 units and ends after 5998, so it is
    // read whole.
    EXPECT_EQ(senderOf(filler + " @contoso.org"), name("Contoso"));
}

// These texts have no brand, label or address, so the search falls through to their top lines.
TEST(DocumentSender, theLetterheadIsTheLastResort)
{
    EXPECT_EQ(senderOf("Northwind Traders\n12 High Street"), name("Northwind Traders"));
    // The legal form and its full stop are dropped here too, and the salutation below is no part
    // of the name.
    EXPECT_EQ(senderOf("Acme Ltd.\nDear customer"), name("Acme"));
    // A heading above the letterhead names nobody; the letterhead under it is the sender.
    EXPECT_EQ(senderOf("INVOICE\nNorthwind Traders"), name("Northwind Traders"));
    // Headings in French and German are stepped over like the English one. A language whose
    // headings are not known would have them returned as the sender, since one capitalised word
    // can be a name.
    EXPECT_EQ(senderOf("FACTURE\nBirch Corner\n2754 Alder Way"), name("Birch Corner"));
    EXPECT_EQ(senderOf("Rechnung\nMüller Haustechnik\nHauptstraße 5"), name("Müller Haustechnik"));
    // Empty text, and in the next check empty input throughout, must give no name and must not
    // fail on a missing first line.
    EXPECT_EQ(senderOf(""), std::nullopt);
    EXPECT_EQ(DocumentUnderstanding::sender({}, {}, {}), std::nullopt);
}

// Scraps of recognition such as two letters, bare digits or punctuation do not end the search for
// a letterhead. The second row has three of them and the name on line four is still found, while
// in the last row it stands on line six and is not. A recipient's label is no scrap: the name
// below it belongs to the addressee, so nothing is returned.
TEST(DocumentSender, strayMarksAboveTheLetterheadAreSteppedOver)
{
    const struct
    {
        const char *text;
        std::optional<QString> expected;
    } cases[] = {
        {"oF\nRosewood Bakery\n12 Jalan Besar", name("Rosewood Bakery")},
        {"| ae\n4471903\n. -\nROSEWOOD BAKERY\nTEL 03-1234", name("ROSEWOOD BAKERY")},
        // Marks too short to be a name and headings are stepped over.
        {"SS\nTAX INVOICE\nRosewood Bakery", name("Rosewood Bakery")},
        {"To:\nAnna Lindqvist", std::nullopt},
        // Five lines of marks are all that is stepped over.
        {"a\nb\nc\nd\ne\nRosewood Bakery", std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(senderOf(QString::fromUtf8(testCase.text)), testCase.expected) << testCase.text;
}

// The opening phrase has to be thanks for shopping, dining or the like, followed by "at" or "with"
// and capitalised words, and one misread letter in the verb is tolerated. The name goes on to the
// next line when that looks like more of it, as in the first row, but not into a sentence.
// Punctuation after the name is dropped.
TEST(DocumentSender, aReceiptsClosingThanksNamesTheShop)
{
    // An unreadable letterhead, then the till's lines, then its foot.
    const QString head = QStringLiteral("eo/ ~ n\n/\nROC No. 7731295\n07-2210 9981,\nTAX INVOICE\n"
                                        "Amount incl. tax\t9.00\nCash\t50.00\n");
    // The head above offers no usable name, so the foot decides each row. "Us", words in small
    // letters and a name with a number in it are refused and leave the result empty.
    const struct
    {
        const char *name;
        const char *foot;
        std::optional<QString> expected;
    } cases[] = {
        {"a name run onto the next line, the verb misread", "Thank you for shoppinq at SENTOSA MINI\nMART",
         name("SENTOSA MINI MART")},
        {"thanks, with", "Thanks for dining with Rosewood Bakery!\nPlease come again", name("Rosewood Bakery")},
        {"a line after it that is no name", "THANK YOU FOR SHOPPING AT KEDAI ANEKA\nGoods sold are not returnable",
         name("KEDAI ANEKA")},
        {"the shop speaking of itself", "Thank you for shopping with us", std::nullopt},
        {"another thanks", "Thank you for your custom at Rosewood Bakery", std::nullopt},
        {"words of small letters", "thank you for shopping at our friendly store", std::nullopt},
        {"a number is no name", "Thank you for shopping at Outlet 24", std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(senderOf(head + QString::fromUtf8(testCase.foot)), testCase.expected) << testCase.name;
    // Only a receipt's foot thanks by name: twenty lines above the end it is something else.
    EXPECT_EQ(senderOf("Thank you for shopping at Rosewood Bakery\n" + QStringLiteral("Item\t1.00\n").repeated(25)),
              std::nullopt);
}

// A legal form such as SDN BHD, S/B, LTD or INC marks a registered name: the words before it are
// the name and the rest of the line is dropped, be it a number, a town or a speck. It beats a
// trade name on the line above, as in the first row, but not a brand, and a recipient's block ends
// the search. A number may be part of such a name, although a letterhead may not have one.
TEST(DocumentSender, aLegalNameAtTheTopNamesTheSender)
{
    // A bracket such as (M) belongs to the name, while a registration number in brackets does not.
    // When a name breaks over two lines, the line above is put in front. "Incorporated" is not
    // treated as a form, so that name comes back whole, and a form with no words before it gives
    // nothing.
    const struct
    {
        const char *name;
        const char *text;
        std::optional<QString> expected;
    } cases[] = {
        {"under the trade name", "SAKURA NOODLE HOUSE\nHARBOUR FOODS SDN BHD\n(123456-K)\nTAX INVOICE",
         name("HARBOUR FOODS")},
        {"with a registration number after it", "x\nBLUE RIVER TRADING SDN. BHD. (778812-W)\nNO 5, JALAN MAWAR",
         name("BLUE RIVER TRADING")},
        {"a misread second word", "HILLTOP MART SDN BHR\nLOT 4", name("HILLTOP MART")},
        {"a speck read after the form", "\"miTe4p\nKARYAWAN INTERNATIONAL SDN BHD f\t\u2018\n17 Jun 2019",
         name("KARYAWAN INTERNATIONAL")},
        {"words after the form are not part of the name", "NORTHWIND SDN BHD KL JB\nLOT 4", name("NORTHWIND")},
        {"the short form", "12 STAR MART S/B (551234-X)\nLOT 7", name("12 STAR MART")},
        {"a bracket in the name stays", "ORCHID FLORIST (M) BHD\nTEL 04-22", name("ORCHID FLORIST (M)")},
        {"marks before the name", "| : NORTHWIND TRADERS LTD !", name("NORTHWIND TRADERS")},
        {"after a label", "Owned by : Northwind Holdings Limited", name("Northwind Holdings")},
        {"a form of two words", "NORTHWIND PRIVATE LIMITED\nGSTIN 29ABCDE", name("NORTHWIND")},
        {"a name broken over two lines", "| ae\nGREEN LEAF TEA\nCO. (M) SDN BHD\n(Co. No. 4411-W)",
         name("GREEN LEAF TEA CO. (M)")},
        {"before a web address", "Kestrel Goods Ltd\nwww.kestrelgoods.com", name("Kestrel Goods")},
        {"a brand in the head comes first", "Walmart\nSupercenter Holdings Inc", name("Walmart")},
        {"a recipient block ends the search", "INVOICE\nBill to:\nContoso Ltd\n4 High Street", std::nullopt},
        {"a sentence names its own company", "Acme Ltd is pleased to confirm your order", name("Acme")},
        {"the form must stand as a word", "Northwind Incorporated\nINVOICE", name("Northwind Incorporated")},
        {"the form alone names nobody", "LTD\n(GST ID 0012)", std::nullopt},
        {"a legal name at the foot", "INVOICE\n1\n2\n3\n4\n5\n6\n7\nContoso Ltd", name("Contoso")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(senderOf(QString::fromUtf8(testCase.text)), testCase.expected) << testCase.name;
}

// A first line that ends in a colon is a label, even with a space before the colon or a no-break
// space after it, and its words must not be returned as a name. In the last row the label stands
// under the letterhead and does not take away the name above it.
TEST(DocumentSender, aLabelOnTheFirstLineIsNoLetterhead)
{
    const struct
    {
        const char *text;
        std::optional<QString> expected;
    } cases[] = {
        {"From:\n12 High Street", std::nullopt},
        {"To:\nAnna Lindqvist", std::nullopt},
        {"Bill to:\n12 High Street", std::nullopt},
        {"Invoice:\n4711", std::nullopt},
        {"Ship To :\n12 High Street", std::nullopt},
        {"From:\u00A0\n12 High Street", std::nullopt},
        {"Northwind Traders\nBill to:", name("Northwind Traders")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(senderOf(QString::fromUtf8(testCase.text)), testCase.expected) << testCase.text;
}

// A letterhead has at most four words, each with a capital first letter, and no digit in any
// script; the third-last group's Arabic-Indic digit is refused like a Latin one. An ampersand is
// not counted, so two joined words plus two more pass, while five plain words do not. One word in
// capitals alone is refused because it is as likely a heading, but two are accepted. Known titles
// are refused though their shape would fit.
TEST(DocumentSender, letterheadsAreFewCapitalisedWordsWithoutDigits)
{
    const struct
    {
        const char *name;
        bool accepted;
    } cases[] = {
        {"Northwind Traders", true},
        {"Northwind traders", false},
        {"Suite 400 Partners", false},
        {"Acme Widget Supply Company Europe", false},
        {"INVOICE", false},
        {"ACME", false},
        {"UNITED AIRLINES", true},
        {"ACME Corp", true},
        {"Tax Invoice", false},
        {"Boarding Pass", false},
        {"Acme", true},
        {"\u00C9cole Nova", true},
        {"Acme \u0663", false},
        {"", false},
        {"Marks & Spencer", true},
        {"HILL & DALE OFFICE SUPPLIES", true},
        {"& ACME", false},
        {"&", false},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(looksLikeLetterhead(QString::fromUtf8(testCase.name)), testCase.accepted) << testCase.name;
}

// Endings are removed one after another, so "Foo Co. Ltd" loses Ltd and then Co and leaves "Foo",
// but an ending that is the whole name stays. Punctuation goes from both ends; a closing bracket
// stays if its partner is inside the name and goes if it is stray or wraps the whole. A result
// without at least two letters is no name. A mail address beside the name is not taken apart here.
TEST(DocumentSender, cleanNameDropsEndingsAndTrimsPunctuation)
{
    // The last three rows concern a single letter in front. It is dropped when it repeats the
    // initial of the next word, kept when it differs, and kept too before a word of nothing but
    // that letter.
    const struct
    {
        const char *raw;
        std::optional<QString> expected;
    } cases[] = {
        {"Acme Retail Pvt. Ltd.", name("Acme Retail")},
        {"Foo Co. Ltd", name("Foo")},
        {"Contoso Inc.", name("Contoso")},
        {"CONTOSO LLC", name("CONTOSO")},
        {"Northwind Private Limited", name("Northwind")},
        {"  \u201CAcme\u201D, ", name("Acme")},
        {"Acme <acme@example.com>", name("Acme <acme@example.com>")},
        {"A.", std::nullopt},
        {"12345", std::nullopt},
        {"Ltd", name("Ltd")},
        {"-- --", std::nullopt},
        {"", std::nullopt},
        {"Northwind (UK)", name("Northwind (UK)")},
        {"Northwind (UK).", name("Northwind (UK)")},
        {"(Northwind)", name("Northwind")},
        {"Northwind )", name("Northwind")},
        {"N Northwind Bank", name("Northwind Bank")},
        {"J Smith Plumbing", name("J Smith Plumbing")},
        {"A AAA Cabs", name("A AAA Cabs")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(cleanName(QString::fromUtf8(testCase.raw)), testCase.expected) << testCase.raw;

    // Forty units is the longest name accepted.
    EXPECT_EQ(cleanName(QString(40, u'a')), QString(40, u'a'));
    // One unit more gives no name at all; it is not cut down to fit.
    EXPECT_EQ(cleanName(QString(41, u'a')), std::nullopt);
    // The length is measured after the ending is removed: 44 units go in, the 4 of " Ltd" go away
    // and the remaining 40 are accepted.
    EXPECT_EQ(cleanName(QString(40, u'a') + " Ltd"), QString(40, u'a'));
}

// Invoices and scans whose first names are not their issuer's: a product, a bank, the
// addressee, an example address, recognition noise.
TEST(DocumentSender, theIssuerIsNeverAnItemABankOrTheAddressee)
{
    using DocumentUnderstanding::TextSource;
    // On typed pages the names to refuse are real ones in the wrong place: a brand in a priced
    // item line, a bank beside an account number, an address inside the bill-to block. On scans
    // the question is whether the letters are a name at all. A registration number under a line
    // speaks for it, capitals scattered inside words speak against it, and ordinary inner capitals
    // as in the last row do not. The same studio address gives nothing under a bill-to label and
    // the printed name without one.
    const struct
    {
        const char *name;
        const char *text;
        // Has no default here, so each row must say whether its text was typed or read from a
        // scan.
        TextSource source;
        std::optional<QString> expected;
    } cases[] = {
        {"a product in the item lines", "Coolblue B.V.\nWeena 664, Rotterdam\nFactuur\n"
                                        "Apple iPhone 15 128GB 1 \u20AC 969,00\nTotaal \u20AC 969,00",
         TextSource::typed, name("Coolblue")},
        {"a bank in the payment block", "Grand Residency Hotel\nMG Road, Pune\nTax Invoice\n"
                                        "Bank details: HDFC Bank A/c 50200012345678\nIFSC HDFC0001234",
         TextSource::typed, name("Grand Residency Hotel")},
        {"the addressee's mail address", "FACTURE\nFactur\u00E9 \u00E0 :\nMaple Studio\n41 Harbor View Rd\n"
                                         "hello@maplestudio.example\nTotal 120,00 \u20AC",
         TextSource::typed, std::nullopt},
        {"an example address", "Statement of account\nQuestions? billing@example.com", TextSource::typed,
         std::nullopt},
        {"the bill-to block under a heading", "INVOICE\nBill to:\nGlobex Corporation Ltd\n12 Side Road",
         TextSource::typed, std::nullopt},
        {"the sender's legal form in German", "Rechnung\nM\u00FCller Haustechnik GmbH\nHauptstra\u00DFe 5",
         TextSource::typed, name("M\u00FCller Haustechnik")},
        {"noise above a registered name", "Vn QR PmOXe\n; oa wiuz r |\nKEDAI RUNCIT MAJU JAYA |\n\u201Cwo\n"
                                          "| (66102-W) |\nNO 7, JALAN KENANGA.",
         TextSource::recognised, name("KEDAI RUNCIT MAJU JAYA")},
        {"a stray word above a registered name", "Wuqz *\nRESTORAN SRI ORKID\n004419027-A\nNo.9, Jalan Teratai",
         TextSource::recognised, name("RESTORAN SRI ORKID")},
        {"an address above a tax number", "~ . ,\nNO 5, JALAN MAWAR\nSELANGOR\nGST ID: 002917304518",
         TextSource::recognised, std::nullopt},
        {"a name broken over lines, its bracket closed below",
         "uve ; q\nKIM SENG TRADNG\nCOMPANY (TAMAN\nJAYA) SON BHO\n(55821-T)", TextSource::recognised, std::nullopt},
        {"a capital misread as a currency sign", "TOKO A.B.\u00A5. (M) SDN BHD\n(CO REG : 524389-T)\nLOT 2716-B",
         TextSource::recognised, name("TOKO A.B.Y. (M)")},
        {"noise alone", "QT MRwXoP\nTEL 03-6254 1983", TextSource::recognised, std::nullopt},
        {"the till's software at the foot", "Ka Wlr mn eo = ee 4\nGREENWAY NEWS & FOOD\n7 Quarry Lane\n"
                                             "VAT No. GB 318 2270 41\nTOTAL \u00A34.20\nCARD \u00A34.20\n"
                                             "e-receipt sent by Tallyo POS + tallyo.example",
         TextSource::recognised, std::nullopt},
        {"a scan's address whose name it prints nowhere else", "FACTURE\nMaple Studio\n41 Harbor View Rd\n"
                                                              "hello@maplestudio.example",
         TextSource::recognised, name("Maple Studio")},
        {"a scan's address whose name it prints", "TAX INVOICE\n12 JALAN BESAR\nwww.karyawan.example\nKaryawan thanks you",
         TextSource::recognised, name("Karyawan")},
        {"a name in the column beside the heading and its number",
         "Facture FA07/2019/061842\tAmber Interior\tDate \u00C9ch\u00E9ance N\u00B0BC\n2816 Linden St",
         TextSource::recognised, name("Amber Interior")},
        {"a legal name of fragments", "PeTrA| GrOuP{ SDN BHD\nNO 3", TextSource::recognised, std::nullopt},
        {"names that join words with capitals", "McDonald's DeWitt Corner\n12 High Street", TextSource::recognised,
         name("McDonald's DeWitt Corner")},
    };
    for (const auto &testCase : cases) {
        const QString text = QString::fromUtf8(testCase.text);
        // Typed rows get the same .jpg name as scanned ones, so in this table it is the source
        // argument that tells them apart.
        EXPECT_EQ(DocumentUnderstanding::sender(DocumentText::lines(text), text, "scan.jpg", testCase.source),
                  testCase.expected)
            << testCase.name;
    }
}

// One page is searched twice, and only the source differs in a way that matters, since neither
// file name holds a brand. A scan is full of misread words, so a brand far down is more likely
// chance than sender.
TEST(DocumentSender, aScanNamesABrandOnlyNearItsTop)
{
    using DocumentUnderstanding::TextSource;
    QStringList lines{"RESTORAN LIM HUAT", "RESTORAN LIM HUAT"};
    for (int line = 0; line < 12; ++line)
        lines.append(QStringLiteral("Item %1").arg(line));
    lines.append("Kopi Steam");
    lines.append("Served by NORA BT SALLEH");
    // The text is joined from the same lines, so both arguments describe one page.
    const QString text = lines.join(u'\n');
    EXPECT_EQ(DocumentUnderstanding::sender(lines, text, "scan.jpg", TextSource::recognised),
              name("RESTORAN LIM HUAT"));
    // Typed text keeps looking through its first forty lines.
    EXPECT_EQ(DocumentUnderstanding::sender(lines, text, "scan.pdf", TextSource::typed), name("Steam"));
}

// Pages saved from a browser or a mail program carry the program's lines around the
// document: the moment of printing and the page's title, its address and page count, the
// mail program's buttons, the mail's header fields. None of them names the sender.
TEST(DocumentSender, aBrowserOrMailWrapperNamesNobody)
{
    // Each row has a name the wrapper would supply by mistake: the page host in the footer's
    // address, the mail program at the top, the card at the end. A line with Reply, Forward or
    // Compose beside a name is a row of buttons. In the third row the From field has just an
    // address, and the heading in the body that spells the same name gives it back with its space.
    const struct
    {
        const char *name;
        const char *text;
        std::optional<QString> expected;
    } cases[] = {
        {"a page printed from a browser, its host in the footer",
         "04/02/2026, 16:20\tOrder 5521 | Fynbos & Thyme\nFynbos & Thyme\nOrder 5521\nRooibos tin\tR 89.00\n"
         "https://pagehost.com/s/fynbos/orders/5521\t1/2",
         name("Fynbos & Thyme")},
        {"a mail's From name, the card it was paid with further down",
         "9/14/26, 7:03 PM\tLoonmail - Your order\nLoonmail\tInbox (3)\tCompose\nFrom:\tKauri Cycle Works "
         "<orders@kauricycles.co.nz>\nSent:\tSunday, 13 September 2026 21:40\nTo:\tMere Walker <mere.w@loonmail.com>\n"
         "Subject:\tYour order\nThanks for your order\nPaid by Visa ending 2211",
         name("Kauri Cycle Works")},
        {"a mail from a bare address, its letterhead in the body",
         "Fernpost\tReply\tForward\tDelete\nFrom: bookings@kingfisherlodge.co.za\nSent: 2 May 2026 08:10\n"
         "To: Pieter de Wet\nSubject: Your stay\nKingfisher Lodge\nYour stay is confirmed",
         name("Kingfisher Lodge")},
        {"the mail program's name above the body", "Fernpost\tReply\tForward\nHarbourside Books\nYour order",
         name("Harbourside Books")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(senderOf(QString::fromUtf8(testCase.text)), testCase.expected) << testCase.name;
}

// Lines that stand where a name would and are not an organisation that issued the document.
TEST(DocumentSender, theSenderIsAnOrganisationThatIssuedTheDocument)
{
    using DocumentUnderstanding::TextSource;
    // Several rows hold words that merely look like something else: CO is a state and "Co." a
    // county, so neither makes the town before it a company. Titles, departments, field names and
    // column headings are passed over. On a scan one short word alone is not believed, as the
    // fourth-last scanned logo shows, but the same kind of word is accepted once the closing
    // thanks repeats it. A town after a middle dot is cut from the letterhead.
    const struct
    {
        const char *name;
        const char *text;
        TextSource source;
        std::optional<QString> expected;
    } cases[] = {
        {"a heading that names the document",
         "Certificate of Insurance\nPolicy KM-2231\nThis certificate is issued by Kestrel Mutual Society.",
         TextSource::typed, name("Kestrel Mutual Society")},
        {"a department above the letterhead", "Customer Services\nTamarind Eye Clinic\n14 Park Road, Kandy",
         TextSource::typed, name("Tamarind Eye Clinic")},
        {"the name of a form's field",
         "End of year summary\nNational Insurance number\tQQ 12 34 56 A\nNational Insurance contributions\t1,204.00\n"
         "Total pay\t31,500.00\nHAYWARD & COLE ARCHITECTS LLP, 3 Close Road, Truro",
         TextSource::typed, name("HAYWARD & COLE ARCHITECTS")},
        {"a town before a state's code",
         "Flatiron Bowling Lanes\tReceipt\n2120 Pearl St, Boulder, CO 80302\nTwo games\t$18.00",
         TextSource::typed, name("Flatiron Bowling Lanes")},
        {"a town before a county", "Slievemore Books\tInvoice\nMain Street, Dingle, Co. Kerry\nTotal\t\u20AC24.00",
         TextSource::typed, name("Slievemore Books")},
        {"the card it was paid with", "Red Rock Auto Glass\nReceipt 4077\nWindscreen\t$295.00\nPaid by Visa",
         TextSource::typed, name("Red Rock Auto Glass")},
        {"the till's software and its address", "Harbour Corner Grocer\nMilk\t\u00A31.65\n"
         "Receipt sent by Tillpoint POS \u00B7 tillpoint.com",
         TextSource::typed, name("Harbour Corner Grocer")},
        {"the addressee's mail provider", "Kestrel Ridge Hardware\nSent to: r.kaur@postbox-mail.com\nTotal\t$12.00",
         TextSource::typed, name("Kestrel Ridge Hardware")},
        {"the addressee on a scan", "POLICY SCHEDULE\nPolicyholder\tOtago Berry Farm Ltd\nInsurer\tSouthern Cross Mutual "
         "Insurance Ltd\nPeriod 1 May 2026",
         TextSource::recognised, name("Southern Cross Mutual Insurance")},
        {"a scan's misreading of a logo", "Wkp\nTax invoice\nMilk\t4.20\nTotal\t4.20", TextSource::recognised,
         std::nullopt},
        {"a short name printed twice on a scan", "Zuki\nTax invoice\nThank you for shopping at Zuki",
         TextSource::recognised, name("Zuki")},
        {"a mail's heading that names its sender", "Your receipt from Kestrel Ridge Hardware\nTotal\t$12.00",
         TextSource::typed, name("Kestrel Ridge Hardware")},
        {"a letterhead with its town", "KOWHAI PAINT & PAPER \u00B7 NELSON\nTax invoice\nTotal\t$180.00",
         TextSource::typed, name("KOWHAI PAINT & PAPER")},
        {"a table's column headings", "Description\tQty\tAmount\nLawn mowing\t1\t$45.00\nTotal\t\t$45.00",
         TextSource::typed, std::nullopt},
    };
    for (const auto &testCase : cases) {
        const QString text = QString::fromUtf8(testCase.text);
        // Whole text and split lines are both passed in, because addresses are looked for in the
        // running text and letterheads line by line.
        EXPECT_EQ(DocumentUnderstanding::sender(DocumentText::lines(text), text, "scan.jpg", testCase.source),
                  testCase.expected)
            << testCase.name;
    }
}

// A web or mail address spells the name without its spaces; the document prints it whole.
TEST(DocumentSender, anAddressGivesTheNameAsTheDocumentPrintsIt)
{
    // The printed name and the domain are compared with the spaces gone. An ampersand may be
    // spelled "and", the later words may shrink to initials (f, d and c for the last three words
    // of the second row), and the town may be added at the end. The owner's first name may be
    // missing from the domain and is still returned, as printed before the middle dot. A personal
    // mailbox names its provider, so the last row gives nothing.
    const struct
    {
        const char *name;
        const char *text;
        std::optional<QString> expected;
    } cases[] = {
        {"an ampersand spelled as a word",
         "FERN & FIG\nwood-fired kitchen\nbookings@fernandfig.co.uk \u00B7 Fern and Fig Dining Ltd, company no. 0123",
         name("FERN & FIG")},
        {"the later words by their initials", "NORTHSIDE FAMILY DENTAL CARE\nRecall notice\nfront@northsidefdc.org",
         name("NORTHSIDE FAMILY DENTAL CARE")},
        {"the name, then its town", "Tui Cottage\nBED & BREAKFAST \u00B7 KAIKOURA\nstay@tuicottagekaikoura.co.nz",
         name("Tui Cottage")},
        {"beside the address in the footer, after the owner's first name",
         "INVOICE\nTo: Mrs A. Reid\n2 Quarry Lane\nBoiler service\t\u00A390.00\nParts\t\u00A324.00\nVAT\t\u00A322.80\n"
         "Total\t\u00A3136.80\nThank you\nPeter Marsh Heating \u00B7 4 Elm Close \u00B7 "
         "peter@marshheating.co.uk",
         name("Peter Marsh Heating")},
        {"a person's own address names their mail provider", "REELWAVE\nAccount\tt.ngata@postbox-mail.co.uk",
         std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(senderOf(QString::fromUtf8(testCase.text)), testCase.expected) << testCase.name;
}

// The printed places (the brands, a labelled line, an address, the letterhead) come first; the
// organisation the document speaks for mends them where they name its addressee or a firm
// that serves it, and where none stands out nobody is named.
TEST(DocumentSender, thePrintedPlacesComeFirstAndTheIssuerMendsThem)
{
    // The first row guards against mending too much: an insurer with a legal form in the small
    // print must not replace a plain letterhead. In the other two the bureau would pass as a
    // letterhead or a legal name, but a pay advice is the employer's, so the firm after "Issued
    // for" is returned, or nobody when no employer is printed.
    const struct
    {
        const char *name;
        const char *text;
        std::optional<QString> expected;
    } cases[] = {
        {"a letterhead before an insurer in the small print",
         "Tamarillo Tiling\nInvoice 44\nBathroom tiling\tNZ$1,200.00\n"
         "Public liability cover underwritten by Pukeko General Insurance Ltd.",
         name("Tamarillo Tiling")},
        {"a payroll bureau at the top, the employer in the footer",
         "Paystream Payroll Services Ltd\nPay advice\nEmployee\tLena Fischer\nNet pay\tS$3,812.40\n"
         "Issued for Merlion Precision Engineering Pte Ltd, Singapore",
         name("Merlion Precision Engineering")},
        {"a payroll bureau and no employer", "Paystream Payroll Services\nPay advice\nNet pay\tS$3,812.40",
         std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(senderOf(QString::fromUtf8(testCase.text)), testCase.expected) << testCase.name;
}
