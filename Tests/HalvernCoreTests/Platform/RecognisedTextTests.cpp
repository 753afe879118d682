#include "HalvernCore/Platform/RecognisedText.h"

#include <QSet>

#include <gtest/gtest.h>

// Company names as recognition read them from real till receipts and letterheads, and text
// that must come through unchanged.
TEST(RecognisedText, mendsLegalFormsWhereANameEnds)
{
    const struct {
        const char *read;
        const char *mended;
    } cases[] = {
        {"MR O.T.Y. (M4) SON BHD", "MR O.T.Y. (M4) SDN BHD"},
        {"MAKASSAR FRESH MARKET SON BHO", "MAKASSAR FRESH MARKET SDN BHD"},
        {"STeTIONERY SON. BHO", "STeTIONERY SDN BHD"},
        {"99 SPEED MART 5/B (519537-X)", "99 SPEED MART S/B (519537-X)"},
        {"AEGON CO. (4) BHD (126926-H)", "AEGON CO. (M) BHD (126926-H)"},
        {"MR. D.1.\u00A5. (4) SDN BHD", "MR. D.I.Y. (M) SDN BHD"},
        {"MR. D.1.Y. (M) SDN BHD", "MR. D.I.Y. (M) SDN BHD"},
        {"MADE IN U.5.A.", "MADE IN U.S.A."},
        {"BHPetro] Palekbang", "BHPetrol Palekbang"},
        {"SUSH] MENTAI PLAZA", "SUSHI MENTAI PLAZA"},
        {"GARDENIA BAKERIES{KL) SDN BHD", "GARDENIA BAKERIES(KL) SDN BHD"},
        {"AIK HUAT (SETIA ALAM} SDN BHD", "AIK HUAT (SETIA ALAM) SDN BHD"},
        {"MR. D.I.Y\u00A5. (KUCHAI) SDN BHD", "MR. D.I.Y. (KUCHAI) SDN BHD"},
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
        {"GST ID : 000750673920", "GST ID : 000750673920"},
        {"\u00A5 148.00 148.00 SR", "\u00A5 148.00 148.00 SR"},
        {"Version 1.2.3", "Version 1.2.3"},
        {"ROOM A.1.2", "ROOM A.1.2"},
        {"(JALAN KLANG LAMA]", "(JALAN KLANG LAMA]"},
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
    const QSet<QString> words{"gardenia", "bakeries", "bakery", "holdings", "confectionery", "pedaling",
                              "parties", "panties", "pasties", "stationery", "shop"};
    const struct {
        const char *read;
        const char *mended;
    } cases[] = {
        {"GARDENIA BAKERTES (KL) SDN BHD", "GARDENIA BAKERIES (KL) SDN BHD"},
        {"SINNATHAMBY HOLOINGS SDN. BHD.", "SINNATHAMBY HOLDINGS SDN. BHD."},
        {"LAVENDER CONFECTSONERY & BAKERY S/B", "LAVENDER CONFECTIONERY & BAKERY S/B"},
        {"GARDENPA BAKERIES (KL) SDN BHD\tTAX INVOICE", "GARDENIA BAKERIES (KL) SDN BHD\tTAX INVOICE"},
        {"ACME HOLOINGS LTD (12345-X)", "ACME HOLDINGS LTD (12345-X)"},
        // Unchanged: no legal form ends the line, the word is short, a word already, in
        // lower case, or one letter from several words.
        {"JALAN PETALING 3/4", "JALAN PETALING 3/4"},
        {"HOLOINGS\tSDN BHD", "HOLOINGS\tSDN BHD"},
        {"BAKERT SDN BHD", "BAKERT SDN BHD"},
        {"GARDENIA HOLDINGS SDN BHD", "GARDENIA HOLDINGS SDN BHD"},
        {"Gardenia Bakertes Sdn Bhd", "Gardenia Bakertes Sdn Bhd"},
        {"PAXTIES SDN BHD", "PAXTIES SDN BHD"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(RecognisedText::mendNameWords(QString::fromUtf8(testCase.read), words),
                  QString::fromUtf8(testCase.mended))
            << testCase.read;
    }
    EXPECT_EQ(RecognisedText::mendNameWords("GARDENIA BAKERTES SDN BHD", {}), "GARDENIA BAKERTES SDN BHD");
}

TEST(RecognisedText, readsAnExclamationMarkGluedToANonWordInsideALineAsI)
{
    const QSet<QString> words{"thank", "you", "sale", "mini", "market"};
    const struct {
        const char *read;
        const char *mended;
    } cases[] = {
        {"Thank you for shopping at FUY! MINI", "Thank you for shopping at FUYI MINI"},
        {"THANK YOU! PLEASE COME AGAIN", "THANK YOU! PLEASE COME AGAIN"},
        {"SALE! 50% OFF", "SALE! 50% OFF"},
        {"NO REFUND FUY!", "NO REFUND FUY!"},
        {"Fuy! mini", "Fuy! mini"},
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
    const struct {
        const char *name;
        const char *read;
        const char *mended;
    } cases[] = {
        {"printed twice more", "SANYO STATIONERY SHOP\nNO. 31G\nSANYU SUPPLY SDN BHD\nFacebook : Sanyu.Stationery",
         "SANYU STATIONERY SHOP\nNO. 31G\nSANYU SUPPLY SDN BHD\nFacebook : Sanyu.Stationery"},
        {"as often either way", "SANYO STATIONERY SHOP\nSANYU SUPPLY SDN BHD",
         "SANYO STATIONERY SHOP\nSANYU SUPPLY SDN BHD"},
        {"two other readings as often", "SANYO SHOP\nSANYU\nSANYA\nSANYU\nSANYA",
         "SANYO SHOP\nSANYU\nSANYA\nSANYU\nSANYA"},
        {"a letter read twice", "AEGON CO. (M) BHD\nAEON TAMAN MALURI\nTEL 1-300-80-AEON",
         "AEON CO. (M) BHD\nAEON TAMAN MALURI\nTEL 1-300-80-AEON"},
        {"a letter lost, and a later word of the line", "SANY STATIONERY SANYO\nSanyu\nSanyu\nSANYU",
         "SANYU STATIONERY SANYU\nSanyu\nSanyu\nSANYU"},
        // Below the letterhead, and words of the list, stay as read.
        {"below the letterhead", "A1\nB22\nC33\nD44\nE55\nF66\nSANYO SHOP\nSANYU\nSANYU",
         "A1\nB22\nC33\nD44\nE55\nF66\nSANYO SHOP\nSANYU\nSANYU"},
        {"a word", "TOTAL SHOP\nTOTAT\nTOTAT", "TOTAL SHOP\nTOTAT\nTOTAT"},
        {"short", "AEO SHOP\nAEN\nAEN", "AEO SHOP\nAEN\nAEN"},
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
    const QString read = "GARDENIA BAKERTES (KL) SDN BHD\nThank you at FUY! MINI\nMARKET\nMR. D.1.Y.";
    EXPECT_EQ(RecognisedText::mendWithWordList(read, words),
              "GARDENIA BAKERIES (KL) SDN BHD\nThank you at FUYI MINI\nMARKET\nMR. D.1.Y.");
    EXPECT_EQ(RecognisedText::mendWithWordList(read, {}), read) << "no word list: the words stay as read";
}

TEST(RecognisedText, aSpeckAtTheEdgeOfARowIsNoCellOfIt)
{
    const struct {
        const char *line;
        const char *expected;
    } cases[] = {
        {"a\tUNIHAKKA INTERNATIONAL SDN. BHD", "UNIHAKKA INTERNATIONAL SDN. BHD"},
        {".\t02 Apr 2018 18:31\t-", "02 Apr 2018 18:31\t-"},
        {"1\tCoffee\t4.50", "1\tCoffee\t4.50"},       // a row number is a cell
        {"SR\t@ 6%\t139.62", "SR\t@ 6%\t139.62"},     // so is a tax code of two letters
        {"TRENDYMAX (M) SDN. BHD.", "TRENDYMAX (M) SDN. BHD."},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(RecognisedText::withoutMarginSpeck(testCase.line), testCase.expected) << testCase.line;
    EXPECT_EQ(RecognisedText::mendWithWordList("a\tUNIHAKKA SDN. BHD\nTotal 8.20", {}), "UNIHAKKA SDN. BHD\nTotal 8.20");
}
