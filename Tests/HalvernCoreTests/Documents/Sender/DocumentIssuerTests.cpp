/*
 * Checks which organisation is picked from a document's text when several names stand in it. The
 * first table runs the whole sender search and expects the issuer's name without its legal form.
 * The second calls the issuer step alone and expects nothing, because the organisations in its
 * texts are customers, policyholders or employees. Both tables start from UTF-8 literals in which
 * a tab parts the columns of a line, and DocumentText::lines splits them before the search sees
 * them.
 */
#include "HalvernCore/Documents/Sender/DocumentIssuer.h"

#include "HalvernCore/Documents/Sender/DocumentSender.h"
#include "HalvernCore/Documents/DocumentText.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace
// QString belongs to, which these macros open when Qt is built with one. It is inline because the
// other sender tests define the same function, and a program may hold only one non-inline
// definition.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Wraps a literal as an optional, so one field of a table row can hold either a name or
// std::nullopt.
std::optional<QString> name(const char *text)
{
    return QString::fromUtf8(text);
}

std::optional<QString> senderOf(const QString &text)
{
    // A known brand in the file name would decide the result before the text is read, so the fixed
    // name here holds none.
    return DocumentUnderstanding::sender(DocumentText::lines(text), text, "document.pdf");
}

}

// First pages as systems print them: the addressee and the issuer side by side, the issuer
// only in the small print, a trading name beside its owner, a bank in the payment details.
TEST(DocumentIssuer, theIssuerIsTheOrganisationWhoseDocumentItIs)
{
    // Expected names lose Ltd, GmbH or plc but keep their capitals as printed. In the last row two
    // companies follow each other: the first Ltd closes one name, so the words after it must not
    // be joined to it, and the heading above, which has a digit, is not the spelling returned.
    const struct {
        const char *name;
        const char *text;
        std::optional<QString> expected;
    } cases[] = {
        {"the issuer's block in the right column",
         "Ms Clara Voss\tOakridge Water Services Ltd\n14 Elm Row\t2 Mill Lane, Harwick HW1 4QT\n"
         "Harwick HW2 9AB\tVAT no. GB 123 4567 89\nWater bill\nAmount due\t\u00A342.10",
         name("Oakridge Water Services")},
        {"the issuer's block in the left column",
         "Fenwick Tools GmbH\tRechnung\nIndustriestra\u00DFe 4\tKunde:\n80331 M\u00FCnchen\tBrandt & S\u00F6hne KG\n"
         "USt-IdNr. DE123456789\tBahnhofstra\u00DFe 2\nSumme\t\u20AC 120,00",
         name("Fenwick Tools")},
        {"an issuer named only at the foot",
         "Member statement\nMs Ana Tuilagi\n14 Victoria Parade\nOpening balance\tFJ 100.00\n"
         "Closing balance\tFJ 140.00\nQuestions? Visit any branch of Koro Island Credit Union.",
         name("Koro Island Credit Union")},
        {"the employer, not the employee nor the payroll bureau",
         "Payslip\nEmployee\tJonas Pieterse\nEmployer\tRiverside Bakeries Ltd\nNet pay\t\u00A31,820.00\n"
         "Payroll services provided by Ledgerline Payroll Ltd",
         name("Riverside Bakeries")},
        {"the name under a form's box named after the employer",
         "Annual Pay Summary 2025\nEmployer's name and full postal address\tEmployer reference\n"
         "PINON RIDGE PROPERTY CARE\tREF-33190\n44 Canyon Rd, Taos NM 87571\nEmployee's name\tPayroll number\n"
         "Diego Archuleta\t4410\nGross pay for the year\t48,200.00",
         name("PINON RIDGE PROPERTY CARE")},
        {"the insurer, not the policyholder",
         "Policy schedule\nPolicyholder\tHollis Garden Centre Ltd\nInsurer\tBrackenfield Insurance plc\n"
         "Period of insurance\t1 May 2026 to 30 April 2027",
         name("Brackenfield Insurance")},
        {"the payee of a cheque",
         "Tenant invoice\nTo: Mr P. Lowe\nRent for June\t\u00A3900.00\n"
         "Please make cheques payable to Bramwell Lettings",
         name("Bramwell Lettings")},
        {"a trading name before its owner",
         "Your renewal\nLarkspur Home Cover is a trading name of Castleway General Insurance plc.\n"
         "Renewal date\t1 June 2026",
         name("Larkspur Home Cover")},
        {"a utility named as two words joined by an ampersand",
         "BRIDGEFORD\nYour electricity bill\nMs R. Okafor\n9 Linden Way\nAmount due\t$88.10\nDue date\tJune 3, 2026\n"
         "Usage\t410 kWh\nMeter\t77120\nRate\tResidential\nQuestions? Call us.\n"
         "Make checks payable to the company below.\nBRIDGEFORD POWER & LIGHT\tPO Box 12",
         name("BRIDGEFORD POWER & LIGHT")},
        {"a bank named only in the payment details",
         "Invoice\nSaltmarsh Design Studio Ltd\n12 Harbour Road\nBank: Northgate Bank plc\n"
         "Sort code 10-20-30\tAccount 12345678",
         name("Saltmarsh Design Studio")},
        {"another name's legal form ends that name",
         "PIER 9 MARKET HALL\nStall receipt\nOysters\t\u00A312.00\nBread\t\u00A34.00\nCheese\t\u00A36.50\n"
         "Cider\t\u00A35.00\nTotal\t\u00A327.50\nCard\t\u00A327.50\n"
         "Pier Nine Market Hall Ltd. Harbour Trust Properties Ltd, its landlord, registered in Scotland.",
         name("Pier Nine Market Hall")},
    };
    for (const auto &testCase : cases) {
        const QString text = QString::fromUtf8(testCase.text);
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing row by
        // its name.
        EXPECT_EQ(senderOf(text), testCase.expected) << testCase.name;
    }
}

// Names that are parties to the document, never its issuer.
TEST(DocumentIssuer, theAddresseesBlocksGiveNoIssuer)
{
    // The customer's label takes several shapes: alone above the name, in two columns side by
    // side, on one line with the name after a colon, and in German with a field name in between.
    const char *const texts[] = {
        "Invoice\nBill to:\nWestbrook Dental Practice Ltd\n4 Canal Street",
        "Invoice\nShip to\tCustomer\nHarlow Joinery Ltd\tHarlow Joinery Ltd",
        "Payslip\nEmployee\nMarsh Lane Kitchens Ltd",
        "Schedule\nPolicyholder: Moorgate Riding School Ltd",
        "Rechnung\nK\u00E4ufer\nName: Weber Logistik GmbH",
    };
    for (const char *text : texts) {
        const QString document = QString::fromUtf8(text);
        // The issuer step is called directly, since sender also tries brands, labels, addresses
        // and letterheads, and a result from those would hide what this step makes of a customer's
        // block.
        EXPECT_EQ(DocumentUnderstanding::issuer(DocumentText::lines(document)), std::nullopt) << text;
    }
}
