/*
 * Checks how a readable title is made from a file name, from a document's opening lines, or from
 * the holder's name on an identity paper or résumé. plainTitle and meaningfulTitle work on the
 * file name, the second being the stricter; subject, idSubject and personName search a list of
 * lines. Most return an optional, and an empty one means that nothing fit to be a title was found.
 * The calls are independent of each other, so the tests can run in any order.
 */
#include "HalvernCore/Documents/DocumentTitles.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace DocumentUnderstanding;

namespace {

struct TitleCase
{
    const char *input;
    // std::nullopt means the name is rejected, which is not the same as an empty title.
    std::optional<QString> expected;
};

}

TEST(DocumentTitles, plainTitleTurnsANameIntoWordsUnlessItIsACounter)
{
    // "Tax_Return-2023 (2).pdf" loses its extension and copy number, and its underscore and hyphen
    // become spaces. Only the last extension goes, so "Lease Agreement.final" keeps its dot, and a
    // double space already in the name is left as it is.
    const TitleCase cases[] = {
        {"IMG_2041.jpg", std::nullopt},
        {"Scan 3.pdf", std::nullopt},
        {"document.pdf", std::nullopt},
        {"20240501.pdf", std::nullopt},
        {"PXL_20240501_123456.jpg", "PXL 20240501 123456"},
        {"ab.pdf", std::nullopt},
        {"Tax_Return-2023 (2).pdf", "Tax Return 2023"},
        {"Lease Agreement.final.pdf", "Lease Agreement.final"},
        {"Meeting  notes", "Meeting  notes"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(plainTitle(QString::fromUtf8(testCase.input)), testCase.expected) << testCase.input;
}

TEST(DocumentTitles, meaningfulTitleKeepsOnlyTitlesAboutTheContent)
{
    // Words for a kind of document are not enough: "tax invoice" is rejected, while "Invoice Acme
    // March" says whose and when. Digits can tip the balance too, as "Lease Agreement Flat 4B"
    // passes but "Flat 4B 2023 10" does not.
    const TitleCase cases[] = {
        {"CamScanner 01-02-2024.pdf", std::nullopt},
        {"Invoice 2.pdf", std::nullopt},
        {"Final 3.pdf", std::nullopt},
        {"Boarding_Pass.pdf", std::nullopt},
        {"tax invoice.pdf", std::nullopt},
        {"Lease Agreement Flat 4B.pdf", "Lease Agreement Flat 4B"},
        {"Invoice Acme March.pdf", "Invoice Acme March"},
        {"2023 10 05 123.pdf", std::nullopt},
        {"3f2a9c4e1b7d8f6a0e5c2b9d4a7f1e3c.pdf", std::nullopt},
        {"Report abcdefghijklmnopqrstuvw.pdf", std::nullopt},
        {"Flat 4B 2023 10.pdf", std::nullopt},
        {"IMG.pdf", std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(meaningfulTitle(QString::fromUtf8(testCase.input)), testCase.expected) << testCase.input;
}

TEST(DocumentTitles, trimEdgesDropsStrayPunctuationButKeepsBrackets)
{
    // Quotes are not treated alike: guillemets are stripped, but a straight quote or a closing
    // apostrophe at the end stays. Text made only of punctuation comes back as an empty string.
    const struct {
        const char *input;
        const char *expected;
    } cases[] = {
        {"\u2022 Annual Report:", "Annual Report"},
        {"(Revised) Plan", "(Revised) Plan"},
        {"Quote\"", "Quote\""},
        {"\u00ABTitle\u00BB", "Title"},
        {" ...Hello!! \t", "Hello"},
        {"[Draft] Plan]", "[Draft] Plan]"},
        {"Tom\u2019", "Tom\u2019"},
        {"--", ""},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(trimEdges(QString::fromUtf8(testCase.input)), QString::fromUtf8(testCase.expected)) << testCase.input;
}

TEST(DocumentTitles, subjectPicksTheBestHeadingBlock)
{
    // A separator cuts the heading only when enough words precede it: "Annual Report 2023" has
    // three and is cut there, "Plan" has one and is kept whole. Trailing small words are dropped
    // before the length is judged, so "Statement for the" shrinks to one word and gives none.
    // Position weighs little: of two headings alike in form the earlier wins, but a stronger one
    // further down can still beat it.
    const struct {
        const char *name;
        QStringList lines;
        std::optional<QString> expected;
    } cases[] = {
        {"an opener is no heading", {"Dear Customer", "Annual Report of the Board"}, "Annual Report of the Board"},
        {"lines in capitals join",
         {"ANNUAL REPORT", "FINANCIAL YEAR TWENTY", "Prepared for the shareholders."},
         "ANNUAL REPORT FINANCIAL YEAR TWENTY"},
        {"a line ending with a full stop is skipped",
         {"Welcome To The New System Of Things.", "Quarterly Results Overview"},
         "Quarterly Results Overview"},
        {"cut at a separator with three words before it", {"Annual Report 2023 - Summary of Results"}, "Annual Report 2023"},
        {"no cut with one word before the separator", {"Plan - Phase Two"}, "Plan - Phase Two"},
        {"trailing small words go", {"Report on the Future of the"}, "Report on the Future"},
        {"one word left is no subject", {"Statement for the"}, std::nullopt},
        {"a subject prefix outweighs an earlier line", {"Quarterly Results Overview", "City Hospital Discharge Notes"},
         "City Hospital Discharge Notes"},
        {"a later start costs a little", {"Garden Plans Ideas Sketch", "Kitchen Plans Ideas Sketch"},
         "Garden Plans Ideas Sketch"},
        {"brackets are balanced", {"Annual Report (Draft"}, "Annual Report (Draft)"},
        {"noise, addresses, code and mail are no headings",
         {"Journal of Applied Things", "Flat no 4 Green Street", "x = Compute Value", "Mail ada@example.com Now",
          "Page 3 of 10", "1.2 Results And Methods", "Figure 3 Shows Growth"},
         std::nullopt},
        {"a table's column headings are no heading",
         {"Qty Unit Rate Net Gross Tax Band", "Description Qty Unit Price Amount", "Item Description"},
         std::nullopt},
        {"a heading with one column word stays", {"Tax Invoice Summary"}, "Tax Invoice Summary"},
        {"a line that prints a sum is no heading", {"Sum Including Tax 9.00", "Paid By Card 50,00"},
         std::nullopt},
        {"mostly lower-case words are no heading", {"this is a plain sentence without capitals"}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(subject(testCase.lines, "scan.pdf"), testCase.expected) << testCase.name;
}

TEST(DocumentTitles, subjectLooksOnlyAtTheFirstTwentyFiveLines)
{
    // The filler is all lower case, so it can't be taken for a heading itself. The real heading is
    // then appended at index 25, the twenty-sixth line, just out of reach.
    QStringList lines(25, QStringLiteral("plain words here"));
    lines.append("Annual Report of the Board");
    EXPECT_EQ(subject(lines, "scan.pdf"), std::nullopt);
    // Index 24 is the twenty-fifth line and the last one read, so the limit includes it.
    lines[24] = "Annual Report of the Board";
    EXPECT_EQ(subject(lines, "scan.pdf"), "Annual Report of the Board");
}

TEST(DocumentTitles, idSubjectNamesTheTypeAndTheHolder)
{
    // The result is the type's label followed by the holder, with a name in capitals turned to
    // title case. A PAN card or Aadhaar needs a birth date near the name, here up to three lines
    // below it; a passport does not. Headings of the issuer and the card's own title look like
    // names and must be passed over. In the last row the marker is on the ninth line, one too
    // late.
    const struct {
        const char *name;
        QStringList lines;
        std::optional<QString> expected;
    } cases[] = {
        {"PAN card with a date below the name",
         {"INCOME TAX DEPARTMENT", "GOVT. OF INDIA", "TOMAS BELLWEATHER", "12/05/1990", "ABCDE1234F"},
         "PAN card Tomas Bellweather"},
        {"PAN card without a date of birth", {"INCOME TAX DEPARTMENT", "TOMAS BELLWEATHER", "Signature"}, std::nullopt},
        {"Aadhaar with DOB three lines below",
         {"Unique Identification Authority of India", "Kristof Bregovic", "Address line", "Printed copy", "DOB: 1990"},
         "Aadhaar Kristof Bregovic"},
        {"passport needs no date",
         {"REPUBLIC OF UTOPIA", "PASSPORT", "ANNA MARIA LINDQVIST"},
         "Passport Anna Maria Lindqvist"},
        {"a name without vowels is no holder", {"Passport", "Xw Qz", "Mxyz Ppqr"}, std::nullopt},
        {"a PAN card's printed title is no holder",
         {"INCOME TAX DEPARTMENT", "Permanent Account Number", "TOMAS BELLWEATHER", "12/05/1990"},
         "PAN card Tomas Bellweather"},
        {"a PAN card's title alone gives no holder",
         {"Permanent Account Number Card", "ABCDE1234F", "12/05/1990"},
         std::nullopt},
        {"the issuer's heading is no holder",
         {"Income Tax Department", "Govt Of India", "Tomas Bellweather", "12/05/1990"},
         "PAN card Tomas Bellweather"},
        {"a residence permit's title is no holder",
         {"Residence Permit", "Anna Lindqvist"},
         "Residence permit Anna Lindqvist"},
        {"a driving licence's title is no holder",
         {"Driving Licence", "Union Driving Authority", "Anna Lindqvist"},
         "Driving licence Anna Lindqvist"},
        {"a social security card's title is no holder",
         {"Social Security", "Anna Lindqvist"},
         "Social Security card Anna Lindqvist"},
        {"no identity marker", {"Library card", "Anna Lindqvist"}, std::nullopt},
        {"the marker must be in the first eight lines",
         {"a", "b", "c", "d", "e", "f", "g", "h", "Passport", "Anna Lindqvist"},
         std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(idSubject(testCase.lines), testCase.expected) << testCase.name;
}

TEST(DocumentTitles, everyIdentityLabelIsAnIdType)
{
    const char *markers[] = {"aadhar",           "permanent account number", "passport",    "driving license",
                             "driver license",   "election commission",      "social security", "residence permit",
                             "national identity"};
    for (const char *marker : markers) {
        // The date on the third line is there for the types that give no subject without one.
        const std::optional<QString> found = idSubject({QString::fromUtf8(marker), "Anna Lindqvist", "01.02.1990"});
        // ASSERT rather than EXPECT, because the next step dereferences the optional and must not
        // run when it is empty.
        ASSERT_TRUE(found.has_value()) << marker;
        // Cutting the holder and the space before it, 15 characters, leaves the bare label:
        // "Passport Anna Lindqvist" becomes "Passport".
        const QString type = found->chopped(QStringLiteral(" Anna Lindqvist").size());
        EXPECT_TRUE(idTypeLabels().contains(type)) << type.toStdString();
    }
    // Nine labels for the nine markers above: a label added without a marker here fails the test,
    // which keeps the two lists in step.
    EXPECT_EQ(idTypeLabels().size(), 9);
}

TEST(DocumentTitles, personNameIsTheResumeHoldersName)
{
    EXPECT_EQ(personName({"CURRICULUM VITAE", "Maria Delgado", "Lisbon"}), "Maria Delgado");
    EXPECT_EQ(personName({"MARIA DELGADO", "Resume"}), "Maria Delgado");
    // "Profile Summary" has the shape of a name but is a section heading, so the search goes on to
    // the next line. Initials with full stops count as parts of a name.
    EXPECT_EQ(personName({"Resume", "Profile Summary", "J. R. Tolkien"}), "J. R. Tolkien");
    // The name is on the sixth line, past the part that is searched.
    EXPECT_EQ(personName({"a", "b", "c", "d", "e", "Maria Delgado"}), std::nullopt);
    EXPECT_EQ(personName({"Maria Delgado-Ruiz"}), std::nullopt);
}
