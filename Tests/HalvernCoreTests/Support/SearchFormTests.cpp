/*
 * Checks the forms in which text is searched and indexed. Folding strips accents and spells out ß,
 * with letter case dropped in one form and kept in the other. Words broken by a hyphen at a line
 * end are then found by joinedWords and added after the text, so a search for the unbroken word
 * can match.
 */
#include "HalvernCore/Support/SearchForm.h"

#include "SearchFoldingCases.h"

#include <gtest/gtest.h>

TEST(SearchForm, foldsAsBrenwickFoldsItsQueries)
{
    for (const SearchFoldingCases::Case &testCase : SearchFoldingCases::cases)
        EXPECT_EQ(SearchForm::of(QString::fromUtf8(testCase.text)), QString::fromUtf8(testCase.folded)) << testCase.text;
}

TEST(SearchForm, keepsLetterCaseInTheFormTheIndexHolds)
{
    // Capital ẞ becomes SS and small ß becomes ss, so the case kept is also the case of the
    // replacement.
    EXPECT_EQ(SearchForm::folded(QStringLiteral("Lange STRAẞE, Café Müller")), QStringLiteral("Lange STRASSE, Cafe Muller"));
    EXPECT_EQ(SearchForm::folded(QStringLiteral("Lange Straße")), QStringLiteral("Lange Strasse"));
}

TEST(SearchForm, joinsTheWordsALineEndHyphenBreaksAndOnlyThose)
{
    // For each broken word, joined holds two entries in text order: the two pieces at the break
    // run together, then the whole word with its hyphens. For state-of-the-\nart these are theart
    // and state-of-the-art.
    struct Case
    {
        const char *text;
        QStringList joined;
    };
    // The hyphen may be plain, U+2010, a soft hyphen or a soft hyphen followed by a plain one, and
    // blanks or a form feed may surround the line break. Digits, a hyphen standing apart from a
    // word, and a hyphen with no word after it yield nothing.
    const Case cases[] = {
        {"the reim-\nbursement form", {"reimbursement", "reim-bursement"}},
        {"reim-  \r\n\t bursement", {"reimbursement", "reim-bursement"}},
        {"reim\u2010\nbursement", {"reimbursement", "reim-bursement"}},
        {"reim\u00AD\nbursement", {"reimbursement", "reim-bursement"}},
        {"reim\u00AD-\nbursement", {"reimbursement", "reim-bursement"}},
        {"Straßen-\nbahn", {"Straßenbahn", "Straßen-bahn"}},
        {"a state-of-the-\nart design", {"theart", "state-of-the-art"}},
        {"an e-\nmail-based form", {"email", "e-mail-based"}},
        {"first reim-\nbursement, second well-\nknown", {"reimbursement", "reim-bursement", "wellknown", "well-known"}},
        {"end of page one reim-\n\fbursement", {"reimbursement", "reim-bursement"}},
        {"pages 10-\n12", {}},
        {"a list -\n- item", {}},
        {"reim-bursement on one line", {}},
        {"pre- and post-war", {}},
        {"ends with reim-", {}},
        {"reim-\n\n", {}},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(SearchForm::joinedWords(QString::fromUtf8(testCase.text)), testCase.joined) << testCase.text;
}

TEST(SearchForm, addsTheJoinedWordsOnALineOfTheirOwnInTheSearchForm)
{
    EXPECT_EQ(SearchForm::withJoinedWords(QStringLiteral("Straßen-\nbahn")),
              QStringLiteral("strassen-\nbahn\nstrassenbahn strassen-bahn"));
    EXPECT_EQ(SearchForm::indexed(QStringLiteral("Straßen-\nbahn")),
              QStringLiteral("Strassen-\nbahn\nStrassenbahn Strassen-bahn"));
    // With no broken word, no extra line is added, not even an empty one.
    EXPECT_EQ(SearchForm::indexed(QStringLiteral("nothing broken")), QStringLiteral("nothing broken"));
}
