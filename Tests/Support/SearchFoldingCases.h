#pragma once

// Texts and the form searches compare them in. The app (SearchForm) and brenwick
// (Text::searchFolded) fold by separate code, Qt's and utf8proc's; both are held to this one
// table, so they fold alike. Plain C++: brenwick's tests include it too.

namespace SearchFoldingCases {

struct Case
{
    const char *text;
    const char *folded;
};

inline constexpr Case cases[] = {
    { "Café", "cafe" },
    { "Cafe\u0301", "cafe" },
    { "Müller", "muller" },
    { "naïve", "naive" },
    { "Straße", "strasse" },
    { "STRAẞE", "strasse" },
    { "ﬁnal Oﬃce", "final office" },
    { "Việt", "viet" },
    { "İstanbul", "istanbul" },
    { "reim\u00ADbursement", "reimbursement" },
    // Letters of their own, in Latin and in other scripts, and the marks of other scripts.
    { "Łódź", "łodz" },
    { "Ærø", "ærø" },
    { "Йогурт", "йогурт" },
    { "ἀγάπη", "ἀγάπη" },
    { "किताब", "किताब" },
    { "ＣＶ ２０２４", "cv 2024" },
    { "plain ASCII, Kept", "plain ascii, kept" },
};

} // namespace SearchFoldingCases
