/*
 * Feeds RecognisedText lines as a recogniser misreads them and compares each answer with the exact
 * text expected. Rows with the same text on both sides hold back repairs that reach too far. The
 * single repairs are checked by themselves first, and mendWithWordList is then checked on text of
 * several lines. The word list is an argument of the calls that need it, so the tests share no
 * state and can run in any order.
 */
#include "HalvernCore/Platform/RecognisedText.h"

#include <QSet>

#include <gtest/gtest.h>

// Company names as recognition read them from real till receipts and letterheads, and text
// that must come through unchanged.
TEST(RecognisedText, mendsLegalFormsWhereANameEnds)
{
    // Several rows pull against each other: SON BHD becomes SDN BHD after (M4) but stays in
    // JOHNSON & SON BHD, 5/B becomes S/B but 5/8 stays, and K.1.Y. becomes K.I.Y. while A.1.2
    // stays. A rule widened for one of them can easily break its opposite.
    const struct {
        const char *read;
        const char *mended;
    } cases[] = {
        {"MR B.T.K. (M4) SON BHD", "MR B.T.K. (M4) SDN BHD"},
        {"SELATAN FRESH MARKET SON BHO", "SELATAN FRESH MARKET SDN BHD"},
        {"PRTNTING SON. BHO", "PRTNTING SDN BHD"},
        {"77 QUICK MART 5/B (482915-K)", "77 QUICK MART S/B (482915-K)"},
        {"ORGCA CO. (4) BHD (418273-K)", "ORGCA CO. (M) BHD (418273-K)"},
        {"MR. K.1.\u00A5. (4) SDN BHD", "MR. K.I.Y. (M) SDN BHD"},
        {"MR. K.1.Y. (M) SDN BHD", "MR. K.I.Y. (M) SDN BHD"},
        {"MADE IN U.5.A.", "MADE IN U.S.A."},
        {"SINARPetro] Kempas", "SINARPetrol Kempas"},
        {"NAS] LEMAK PLAZA", "NASI LEMAK PLAZA"},
        {"MAGNOLIA BAKERIES{KL) SDN BHD", "MAGNOLIA BAKERIES(KL) SDN BHD"},
        {"SOON LEE (BANDAR BARU} SDN BHD", "SOON LEE (BANDAR BARU) SDN BHD"},
        {"MR. K.I.Y\u00A5. (SEMENYIH) SDN BHD", "MR. K.I.Y. (SEMENYIH) SDN BHD"},
        {"Harbour Bank pic", "Harbour Bank plc"},
        {"Northwind Traders Lid.", "Northwind Traders Ltd."},
        {"Acme Pvt. Lid, Mumbai", "Acme Pvt. Ltd, Mumbai"},
        // Unchanged: amounts, codes and words that are no legal form where they stand.
        {"TOTAL $12.50", "TOTAL $12.50"},
        {"Acme Ltd, Mumbai", "Acme Ltd, Mumbai"},
        {"JOHNSON & SON BHD", "JOHNSON & SON BHD"},
        {"US$ 20", "US$ 20"},
        {"Prix 5/8 pouce", "Prix 5/8 pouce"},
        {"see the pic below", "see the pic below"},
        {"Lid of the jar 2.50", "Lid of the jar 2.50"},
        {"GST ID : 002917304518", "GST ID : 002917304518"},
        {"\u00A5 96.00 96.00 SR", "\u00A5 96.00 96.00 SR"},
        {"Version 1.2.3", "Version 1.2.3"},
        {"ROOM A.1.2", "ROOM A.1.2"},
        {"(JALAN BUKIT INDAH]", "(JALAN BUKIT INDAH]"},
        {"[SALE] ITEMS", "[SALE] ITEMS"},
        {"{\"total\": 3}", "{\"total\": 3}"},
        {"ITEM 3]", "ITEM 3]"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(RecognisedText::mendLegalForms(QString::fromUtf8(testCase.read)), QString::fromUtf8(testCase.mended))
            << testCase.read;
    }
}

// Names as recognition read them from real receipts, against a small word list.
TEST(RecognisedText, mendsAMisreadWordOfACompanysNameFromTheWordList)
{
    // The list is in lower case and the names in capitals, so the match has to ignore case and the
    // mended word has to keep its capitals. PAXTIES is one letter from parties, panties and
    // pasties alike, so it has no single answer. BAKERT is one letter from bakery and MERANTI one
    // from meranta, so a near word alone is not enough for a repair.
    const QSet<QString> words{"magnolia", "bakeries", "bakery", "holdings", "confectionery", "meranta",
                              "parties", "panties", "pasties", "stationery", "shop"};
    // Tabs part the cells of a line, and the legal form has to end the cell that holds the name:
    // SDN BHD followed by a tab and TAX INVOICE counts, while HOLOINGS with SDN BHD in the next
    // cell stays.
    const struct {
        const char *read;
        const char *mended;
    } cases[] = {
        {"MAGNOLIA BAKERTES (KL) SDN BHD", "MAGNOLIA BAKERIES (KL) SDN BHD"},
        {"KANAGARATNAM HOLOINGS SDN. BHD.", "KANAGARATNAM HOLDINGS SDN. BHD."},
        {"MARIGOLD CONFECTSONERY & BAKERY S/B", "MARIGOLD CONFECTIONERY & BAKERY S/B"},
        {"MAGNOLPA BAKERIES (KL) SDN BHD\tTAX INVOICE", "MAGNOLIA BAKERIES (KL) SDN BHD\tTAX INVOICE"},
        {"ACME HOLOINGS LTD (12345-X)", "ACME HOLDINGS LTD (12345-X)"},
        // Unchanged: no legal form ends the line, the word is short, a word already, in
        // lower case, or one letter from several words.
        {"JALAN MERANTI 3/4", "JALAN MERANTI 3/4"},
        {"HOLOINGS\tSDN BHD", "HOLOINGS\tSDN BHD"},
        {"BAKERT SDN BHD", "BAKERT SDN BHD"},
        {"MAGNOLIA HOLDINGS SDN BHD", "MAGNOLIA HOLDINGS SDN BHD"},
        {"Magnolia Bakertes Sdn Bhd", "Magnolia Bakertes Sdn Bhd"},
        {"PAXTIES SDN BHD", "PAXTIES SDN BHD"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(RecognisedText::mendNameWords(QString::fromUtf8(testCase.read), words),
                  QString::fromUtf8(testCase.mended))
            << testCase.read;
    }
    // An empty list offers no word to mend towards, so the line comes back as it went in.
    EXPECT_EQ(RecognisedText::mendNameWords("MAGNOLIA BAKERTES SDN BHD", {}), "MAGNOLIA BAKERTES SDN BHD");
}

TEST(RecognisedText, readsAnExclamationMarkGluedToANonWordInsideALineAsI)
{
    const QSet<QString> words{"thank", "you", "sale", "mini", "market"};
    const struct {
        const char *read;
        const char *mended;
    } cases[] = {
        {"Thank you for shopping at KENAR! MINI", "Thank you for shopping at KENARI MINI"},
        {"THANK YOU! PLEASE COME AGAIN", "THANK YOU! PLEASE COME AGAIN"},
        {"SALE! 50% OFF", "SALE! 50% OFF"},
        {"NO REFUND KENAR!", "NO REFUND KENAR!"},
        {"Kenar! mini", "Kenar! mini"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(RecognisedText::mendExclamations(QString::fromUtf8(testCase.read), words),
                  QString::fromUtf8(testCase.mended))
            << testCase.read;
    }
}

// The letterhead's words against what the rest of the same document prints.
TEST(RecognisedText, aLetterheadWordTakesTheReadingTheDocumentPrintsMoreOften)
{
    const QSet<QString> words{"stationery", "shop", "supply", "total"};
    // Readings are counted across case and punctuation: MERAU also stands in Merau.Stationery,
    // which makes two against one MERAO. One against one, or two rivals with two each, changes
    // nothing. The better reading may replace a letter (MERAO), drop one (ORGCA to ORCA) or add
    // one (MERA to MERAU). With six lines above it, MERAO SHOP is outside the letterhead.
    const struct {
        const char *name;
        const char *read;
        const char *mended;
    } cases[] = {
        {"printed twice more", "MERAO STATIONERY SHOP\nNO. 18B\nMERAU SUPPLY SDN BHD\nFacebook : Merau.Stationery",
         "MERAU STATIONERY SHOP\nNO. 18B\nMERAU SUPPLY SDN BHD\nFacebook : Merau.Stationery"},
        {"as often either way", "MERAO STATIONERY SHOP\nMERAU SUPPLY SDN BHD",
         "MERAO STATIONERY SHOP\nMERAU SUPPLY SDN BHD"},
        {"two other readings as often", "MERAO SHOP\nMERAU\nMERAA\nMERAU\nMERAA",
         "MERAO SHOP\nMERAU\nMERAA\nMERAU\nMERAA"},
        {"a letter read twice", "ORGCA CO. (M) BHD\nORCA TAMAN SELASIH\nTEL 1-300-80-ORCA",
         "ORCA CO. (M) BHD\nORCA TAMAN SELASIH\nTEL 1-300-80-ORCA"},
        {"a letter lost, and a later word of the line", "MERA STATIONERY MERAO\nMerau\nMerau\nMERAU",
         "MERAU STATIONERY MERAU\nMerau\nMerau\nMERAU"},
        // Below the letterhead, and words of the list, stay as read.
        {"below the letterhead", "A1\nB22\nC33\nD44\nE55\nF66\nMERAO SHOP\nMERAU\nMERAU",
         "A1\nB22\nC33\nD44\nE55\nF66\nMERAO SHOP\nMERAU\nMERAU"},
        {"a word", "TOTAL SHOP\nTOTAT\nTOTAT", "TOTAL SHOP\nTOTAT\nTOTAT"},
        {"short", "ORC SHOP\nOKC\nOKC", "ORC SHOP\nOKC\nOKC"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(RecognisedText::mendFromTheRest(QString::fromUtf8(testCase.read), words),
                  QString::fromUtf8(testCase.mended))
            << testCase.name;
    }
}

TEST(RecognisedText, aWholeTextIsMendedLineByLineAndNotWithoutAWordList)
{
    const QSet<QString> words{"bakeries", "mini", "market"};
    // SDN BHD ends the first line but not the text, so the legal form has to be looked for line by
    // line. K.1.Y. stays as read, which shows that this call leaves the repair of such initials to
    // mendLegalForms.
    const QString read = "MAGNOLIA BAKERTES (KL) SDN BHD\nThank you at KENAR! MINI\nMARKET\nMR. K.1.Y.";
    EXPECT_EQ(RecognisedText::mendWithWordList(read, words),
              "MAGNOLIA BAKERIES (KL) SDN BHD\nThank you at KENARI MINI\nMARKET\nMR. K.1.Y.");
    EXPECT_EQ(RecognisedText::mendWithWordList(read, {}), read) << "no word list: the words stay as read";
}

TEST(RecognisedText, aSpeckAtTheEdgeOfARowIsNoCellOfIt)
{
    // A lone letter or dot in the first cell goes together with its tab. The dash in the last cell
    // of the second row stays, so just the left edge is cleared.
    const struct {
        const char *line;
        const char *expected;
    } cases[] = {
        {"a\tKARYAWAN INTERNATIONAL SDN. BHD", "KARYAWAN INTERNATIONAL SDN. BHD"},
        {".\t14 Mar 2019 10:07\t-", "14 Mar 2019 10:07\t-"},
        {"1\tCoffee\t4.50", "1\tCoffee\t4.50"},       // a row number is a cell
        {"SR\t@ 6%\t84.15", "SR\t@ 6%\t84.15"},     // so is a tax code of two letters
        {"GLOWMAX (M) SDN. BHD.", "GLOWMAX (M) SDN. BHD."},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(RecognisedText::withoutMarginSpeck(testCase.line), testCase.expected) << testCase.line;
    // The speck goes even with an empty word list, unlike the repairs of words, which need one.
    EXPECT_EQ(RecognisedText::mendWithWordList("a\tKARYAWAN SDN. BHD\nTotal 8.20", {}), "KARYAWAN SDN. BHD\nTotal 8.20");
}
