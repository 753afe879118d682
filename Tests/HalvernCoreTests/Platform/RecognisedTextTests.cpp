#include "Platform/RecognisedText.h"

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
        {"MR. D.1.\u00A5. (4) SDN BHD", "MR. D.1.Y. (M) SDN BHD"},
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
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(RecognisedText::mendLegalForms(QString::fromUtf8(testCase.read)), QString::fromUtf8(testCase.mended))
            << testCase.read;
    }
}
