/*
 * Checks how file names are made from a document's facts. Small text helpers mend brackets, tidy
 * capitals, strip legal endings and write money and dates; proposedName combines such pieces into
 * a name, by its built-in wording or by a person's pattern filled in by render, and keeps the
 * original extension. An empty optional means there is nothing to propose, so the current name
 * stays. Most tests are tables of input and expected text, where a null pointer stands for a
 * missing value.
 */
#include "HalvernCore/Documents/DocumentFiling.h"

#include "QtPrinters.h"
#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

using DocumentFiling::balanceBrackets;

TEST(DocumentFiling, balanceBracketsLeavesNoBracketUnbalanced)
{
    // A closing bracket without a partner is dropped. An open one is closed at the end if its tail
    // is short, otherwise the text is cut before it. Round and square brackets are matched
    // separately, so "[draft (v2]" gains a ")" after the "]". Empty pairs vanish, even nested
    // ones, and runs of white space shrink to one space.
    const struct {
        const char *text;
        const char *balanced;
    } cases[] = {
        {"Annual Report (2023)", "Annual Report (2023)"},
        {"Annual Report 2023)", "Annual Report 2023"},
        {"Statement (March  ", "Statement (March)"},
        {"Statement (for the quarter ending March 2024", "Statement"},
        // The inner bracket is closed first; the outer one then has a closing bracket after it.
        {"A (b (c", "A"},
        {"A (b (c) (d", "A"},
        {"Plan (one (two) three", "Plan"},
        {"Plan (draft (v2) and a much longer tail", "Plan"},
        {"Plan (one) (two", "Plan (one) (two)"},
        {"Notes (early) and (late", "Notes (early) and (late)"},
        {"Minutes (draft) [v2", "Minutes (draft) [v2]"},
        {"Minutes [draft (v2]", "Minutes [draft (v2])"},
        {"Report () [] final", "Report final"},
        {"Report (()) final", "Report final"},
        {")(", ""},
        {"  spaced \t\t  out  ", "spaced out"},
        {"", ""},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(balanceBrackets(QString::fromUtf8(testCase.text)), QString::fromUtf8(testCase.balanced))
            << testCase.text;
}

TEST(DocumentFiling, balanceBracketsCountsTheTailInCharacters)
{
    // Sixteen accented letters written with combining accents are 32 code units but 16
    // characters: short enough to be closed.
    const QString accented = QStringLiteral("e\u0301").repeated(16);
    EXPECT_EQ(balanceBrackets("Note (" + accented), "Note (" + accented + ")");
    // One more letter makes 17 characters, which is too long to close, so the bracket and its tail
    // are cut.
    EXPECT_EQ(balanceBrackets("Note (" + accented + "x"), "Note");
}

namespace {

using namespace DocumentFiling;

Decimal amount(const char *text)
{
    // Reading the amount from text keeps it exact. A double can't hold 2.345 precisely, and the
    // rounding tests depend on the true half.
    return Decimal::fromString(QString::fromLatin1(text)).value();
}

QDateTime localDate(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0));
}

DocumentFacts facts(DocKind kind, std::optional<QString> sender = std::nullopt,
                    std::optional<QString> subject = std::nullopt)
{
    DocumentFacts facts;
    facts.kind = kind;
    facts.confidence = 0.9;
    facts.sender = std::move(sender);
    facts.subject = std::move(subject);
    return facts;
}

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Lets a table row say "no value" with nullptr, which is different from an empty string.
std::optional<QString> optionalText(const char *utf8)
{
    return utf8 ? std::optional(QString::fromUtf8(utf8)) : std::nullopt;
}

class DocumentNames : public ::testing::Test
{
protected:
    ScopedTimeZone zone{"Europe/Berlin"};
    // German writes 1.234,50 and its own month names. With it as the default locale, a name that
    // wrongly followed the locale would show up in the expected texts.
    ScopedDefaultLocale locale{QLocale(QLocale::German, QLocale::Germany)};
    // The fallback date for documents that carry none of their own.
    const QDateTime arrival = localDate(2025, 3, 7);
};

}

TEST_F(DocumentNames, namesSpendingAfterTheSenderKindAndAmount)
{
    DocumentFacts receipt = facts(DocKind::receipt, "ACME CORPORATION");
    receipt.amount = amount("23.40");
    receipt.currency = "USD";
    // CORPORATION is dropped as a legal ending and ACME keeps its capitals. The false argument
    // leaves the date out.
    EXPECT_EQ(proposedName(receipt, "scan_0042.pdf", arrival, false, QString()), "ACME receipt $23.40.pdf");

    DocumentFacts bill = facts(DocKind::bill, "GLOBAL TELECOM SERVICES LTD");
    bill.amount = amount("1234.5");
    bill.currency = "EUR";
    bill.docDate = localDate(2025, 1, 31);
    // With the date switched on, the document's own day is used; after the reset below, the day of
    // arrival takes its place.
    EXPECT_EQ(proposedName(bill, "scan.pdf", arrival, true, QString()),
              text("Global Telecom Services bill €1,234.50 2025-01-31.pdf"));
    bill.docDate.reset();
    EXPECT_EQ(proposedName(bill, "scan.pdf", arrival, true, QString()),
              text("Global Telecom Services bill €1,234.50 2025-03-07.pdf"));
}

TEST_F(DocumentNames, addsTheMoneyWordOnlyToPayslipsAndSpendingAboveZero)
{
    // Insurance and statements leave their amounts out, and so does a receipt of zero. Without a
    // currency the number is still grouped and given two decimals.
    const struct {
        DocKind kind;
        const char *amount;
        const char *expected;
    } cases[] = {
        {DocKind::payslip, "5100", "Acme payslip 5,100.00.pdf"},
        {DocKind::invoice, "99.5", "Acme invoice 99.50.pdf"},
        {DocKind::insurance, "640", "Acme insurance.pdf"},
        {DocKind::receipt, "0", "Acme receipt.pdf"},
        {DocKind::bankStatement, "12.5", "Acme statement.pdf"},
    };
    for (const auto &testCase : cases) {
        DocumentFacts document = facts(testCase.kind, "Acme Ltd.");
        document.amount = amount(testCase.amount);
        EXPECT_EQ(proposedName(document, "scan.pdf", arrival, false, QString()), text(testCase.expected))
            << testCase.expected;
    }
}

TEST_F(DocumentNames, fillsThePersonsPattern)
{
    DocumentFacts invoice = facts(DocKind::invoice, "Acme");
    invoice.docDate = localDate(2024, 11, 2);
    // An empty amount disappears together with the separator it leaves dangling. Unknown
    // placeholders stay as typed, and names are case-sensitive, so {Sender} isn't filled in; the
    // colon in {x:y} becomes a dash because a file name can't keep it. A date format that isn't
    // accepted is also left standing. The date flag is true throughout, yet "Acme.pdf" has no
    // date: with a pattern, the pattern alone decides.
    const struct {
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"{date:yyyy} {sender} - {kind}", "2024 Acme - invoice.pdf"},
        {"{sender} - {amount}", "Acme.pdf"},
        {"{sender}_{amount}_{foo}", "Acme_{foo}.pdf"},
        {"{year}-{month} {original} {Sender} {x:y}", "2024-11 doc {Sender} {x-y}.pdf"},
        {"{date:EEEE} {date}", "Saturday 2024-11-02.pdf"},
        {"{date:yyyy j} {sender}", "{date-yyyy j} Acme.pdf"},
        {"  {sender}  --  {kind} __ ", "Acme - invoice.pdf"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(proposedName(invoice, "doc.pdf", arrival, true, text(testCase.pattern)), text(testCase.expected))
            << testCase.pattern;
}

TEST_F(DocumentNames, givesNoProposalForAPatternThatRendersToNothingUsable)
{
    const DocumentFacts invoice = facts(DocKind::invoice, "Acme");
    // An absent amount, bare dots and a line break leave nothing to use, and a single letter is
    // too short for a name.
    for (const char *pattern : {"{amount}", "...", "{amount} . {amount}", "\n", "a"})
        EXPECT_EQ(proposedName(invoice, "doc.pdf", arrival, false, text(pattern)), std::nullopt) << pattern;
    // A pattern of spaces and tabs counts as no pattern at all, so the built-in wording returns
    // instead of an empty result.
    EXPECT_EQ(proposedName(invoice, "doc.pdf", arrival, false, "   \t"), "Acme invoice.pdf");
}

TEST_F(DocumentNames, leavesFilledInTextAlone)
{
    // The sender and subject look like placeholders themselves. Filling must be a single pass over
    // the pattern, or the "{kind}" taken from the sender would be replaced in turn.
    DocumentFacts invoice = facts(DocKind::invoice, "{kind}", "{sender}");
    EXPECT_EQ(render("{sender} {subject} {kind}", invoice, "doc.pdf", arrival), "{kind} {sender} invoice");
}

TEST_F(DocumentNames, writesPatternDatesInEnglishWhateverTheLocale)
{
    DocumentFacts bill = facts(DocKind::bill, "Acme");
    bill.docDate = localDate(2025, 3, 7);
    // Under the German default locale this would read "März" if the locale were used.
    EXPECT_EQ(render("{date:MMMM yyyy}", bill, "doc.pdf", arrival), "March 2025");
    EXPECT_EQ(render("{date:EEEE d MMM}", bill, "doc.pdf", arrival), "Friday 7 Mar");
    // Just after midnight in Berlin is still the day before in UTC.
    EXPECT_EQ(render("{date}", bill, "doc.pdf", QDateTime(QDate(2025, 1, 1), QTime(0, 30))), "2025-01-01");
}

TEST_F(DocumentNames, namesIdentityPapers)
{
    // A meaningful name is kept, apart from closing an open bracket. A camera name or a generic
    // title gives way to the subject, with shouted capitals tidied, but not when the subject is
    // itself as generic as "Issuing Authority Card". The extension comes from the original name.
    const struct {
        const char *name;
        const char *subject;
        const char *originalName;
        const char *expected;
    } cases[] = {
        {"labelled subject, camera name", "Passport", "IMG_4412.jpg", "Passport.jpg"},
        {"labelled subject, generic title", "PAN card Tomas Bellweather", "Scan card.png",
         "PAN card Tomas Bellweather.png"},
        {"meaningful name is kept", "Passport", "Tomas travel papers.jpg", nullptr},
        {"meaningful name with a bracket", "Passport", "Tomas travel (papers.jpg", "Tomas travel (papers).jpg"},
        {"generic title, plain subject", "RESIDENT PERMIT HOLDER", "Government card.jpg",
         "Resident Permit Holder.jpg"},
        {"generic title, issuing authority", "Issuing Authority Card", "Government card.jpg", nullptr},
        {"no title, plain subject", "MEMBERSHIP CARD", "IMG_0001.jpg", "Membership Card.jpg"},
        {"no title, no subject", nullptr, "IMG_0001.jpg", nullptr},
    };
    for (const auto &testCase : cases) {
        const DocumentFacts id = facts(DocKind::identity, std::nullopt, optionalText(testCase.subject));
        EXPECT_EQ(proposedName(id, text(testCase.originalName), arrival, false, QString()),
                  optionalText(testCase.expected))
            << testCase.name;
    }
}

TEST_F(DocumentNames, namesOtherKindsFromTheirSubjectOrKeepsTheName)
{
    // A ticket's name gets the kind added unless the subject already says it, while a letter's
    // doesn't. A two-letter subject is too short to use. Photos, installers and "other" get no
    // proposal, and for the installer even the open bracket is left alone.
    const struct {
        DocKind kind;
        const char *subject;
        const char *originalName;
        const char *expected;
    } cases[] = {
        {DocKind::ticket, "FLIGHT TO LISBON", "IMG_0001.pdf", "Flight to Lisbon ticket.pdf"},
        {DocKind::ticket, "Ticket 4411", "IMG_0001.pdf", "Ticket 4411.pdf"},
        {DocKind::letter, "Change of address", "IMG_0001.pdf", "Change of address.pdf"},
        {DocKind::letter, "Change of address", "Minutes (final.pdf", "Minutes (final).pdf"},
        {DocKind::letter, "Change of address", "Minutes.pdf", nullptr},
        {DocKind::letter, nullptr, "IMG_0001.pdf", nullptr},
        {DocKind::letter, "ab", "IMG_0001.pdf", nullptr},
        {DocKind::photo, "Beach", "IMG_0001.jpg", nullptr},
        {DocKind::other, "Something", "IMG_0001.pdf", nullptr},
        {DocKind::installer, "Setup", "setup (1.dmg", nullptr},
    };
    for (const auto &testCase : cases) {
        const DocumentFacts document = facts(testCase.kind, std::nullopt, optionalText(testCase.subject));
        EXPECT_EQ(proposedName(document, text(testCase.originalName), arrival, false, QString()),
                  optionalText(testCase.expected))
            << testCase.originalName << " " << (testCase.subject ? testCase.subject : "");
    }
}

TEST_F(DocumentNames, keepsNamesSafeAndWithinTheNameLimit)
{
    // Each of these characters takes three bytes in UTF-8, so 200 of them go far past the limit
    // although the character count looks modest.
    const QString longTitle = QString(u'\u6587').repeated(200);
    const auto cjk = proposedName(facts(DocKind::letter, std::nullopt, longTitle), "IMG_0001.pdf", arrival, false,
                                  QString());
    ASSERT_TRUE(cjk.has_value());
    // The three spare bytes leave room for a number such as " 10" to be added later without
    // passing the limit.
    EXPECT_LE((*cjk).toUtf8().size() + 3, nameByteLimit);
    EXPECT_TRUE(cjk->endsWith(".pdf"));
    // Guards against cutting too much: less than one more three-byte character would have fitted.
    EXPECT_GT(cjk->toUtf8().size() + 3, nameByteLimit - 3);

    // Emoji with a skin tone are one character of four code points: never split.
    const QString waves = QStringLiteral("\U0001F44B\U0001F3FD").repeated(40);
    const auto emoji =
        proposedName(facts(DocKind::letter, std::nullopt, waves), "IMG_0001.pdf", arrival, false, QString());
    ASSERT_TRUE(emoji.has_value());
    EXPECT_LE(emoji->toUtf8().size() + 3, nameByteLimit);
    // size() counts UTF-16 units. The hand and its skin tone take two each, so a stem made of
    // whole characters has a length divisible by 4.
    EXPECT_EQ(deletingPathExtension(*emoji).size() % 4, 0);

    const DocumentFacts shouted = facts(DocKind::receipt, "Acme\n\x01 /Ltd", std::nullopt);
    // The line break, the control character and the space become one space, and the slash becomes
    // a dash. Ltd stays because it's joined to that dash and isn't a word of its own.
    EXPECT_EQ(proposedName(shouted, "x.pdf", arrival, false, QString()), "Acme -Ltd receipt.pdf");
    EXPECT_EQ(proposedName(facts(DocKind::receipt, "!.", std::nullopt), "x.pdf", arrival, false, QString()),
              "!. receipt.pdf");
    EXPECT_EQ(proposedName(facts(DocKind::letter, std::nullopt, "..\n.."), "IMG_0001.pdf", arrival, false,
                           QString()),
              std::nullopt);
    EXPECT_EQ(proposedName(facts(DocKind::letter, std::nullopt, QString()), "IMG_0001.pdf", arrival, false,
                           QString()),
              std::nullopt);
}

TEST(DocumentFilingText, tidyCaseRepairsOnlyShoutedNames)
{
    // Mixed case is taken as intended and left alone. In shouted names "of" goes to lower case,
    // short words such as THE, UK and PLC can keep their capitals, and double spaces are
    // preserved, so callers must tidy spacing elsewhere.
    const struct {
        const char *text;
        const char *tidied;
    } cases[] = {
        {"THE BANK OF NEW YORK", "THE Bank of New York"},
        {"Acme Ltd", "Acme Ltd"},
        {"IBM", "IBM"},
        {"HSBC UK BANK PLC", "HSBC UK Bank PLC"},
        {"GLOBAL  TELECOM", "Global  Telecom"},
        {"ÉLECTRICITÉ OF FRANCE", "Électricité of France"},
        {"TAX FORM 16", "Tax Form 16"},
        {"THE REPORT", "THE Report"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(tidyCase(text(testCase.text)), text(testCase.tidied)) << testCase.text;
}

TEST(DocumentFilingText, sanitizeMakesAFileName)
{
    // Slash and colon become dashes; the other forbidden signs, control characters and line
    // separators become spaces, which are then merged. Dots and spaces at the ends are trimmed, so
    // "..." ends up empty and callers must handle that. Brackets are balanced as well.
    const struct {
        const char *text;
        const char *sanitized;
    } cases[] = {
        {"Invoice 12/2024: ACME?", "Invoice 12-2024- ACME"},
        {"  ..a|b<c>d\"e*f\\g..  ", "a b c d e f g"},
        {"line\none\r\n\ttwo", "line one two"},
        {"bell\x07 and\x0b tab\u2028sep", "bell and tab sep"},
        {"Total) due (March", "Total due (March)"},
        {"...", ""},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(sanitize(text(testCase.text)), text(testCase.sanitized)) << testCase.text;

    EXPECT_EQ(sanitize(QString(200, u'x')), QString(150, u'x'));
    // The cap is 150 characters, not code units: the accented letters that remain are 300 units
    // long.
    EXPECT_EQ(sanitize(QStringLiteral("e\u0301").repeated(160)), QStringLiteral("e\u0301").repeated(150));
}

TEST(DocumentFilingText, plainCompanyDropsLegalEndings)
{
    // Endings are removed one after another, as with "Pvt. Ltd.", and a comma before them goes
    // too. They must be whole words at the end, so "Incredible" and "Co. op" are untouched, and
    // nothing is removed if less than two letters would remain, as in "X Ltd".
    const struct {
        const char *text;
        const char *plain;
    } cases[] = {
        {"ACME CORPORATION", "ACME"},
        {"Bright Ideas Pvt. Ltd.", "Bright Ideas"},
        {"Globex, Inc.", "Globex"},
        {"Initech GmbH", "Initech"},
        {"Incredible Goods", "Incredible Goods"},
        {"Ltd", "Ltd"},
        {"X Ltd", "X Ltd"},
        {"Co. op", "Co. op"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(plainCompany(text(testCase.text)), text(testCase.plain)) << testCase.text;
}

TEST(DocumentFilingText, weakIDNameKnowsGenericWordings)
{
    for (const char *title : {"Government of India card", "Scan 2", "ID card front", "Unique Identification"})
        EXPECT_TRUE(weakIDName(title)) << title;
    // A generic word further inside the title isn't enough: "My government card" still counts as a
    // real name.
    for (const char *title : {"Passport", "My government card", "Tomas licence"})
        EXPECT_FALSE(weakIDName(title)) << title;
}

TEST(DocumentFilingText, moneyStringWritesExactAmounts)
{
    // Halves round to the even digit: 2.345 gives 2.34 but 2.355 gives 2.36. JPY and KRW have no
    // decimals, so 1199.5 yen becomes 1,200. Codes without a symbol are written out before the
    // number, and the lookup is case-sensitive, so "usd" stays as it is. A minus sign follows the
    // symbol.
    const struct {
        const char *amount;
        const char *currency;
        const char *written;
    } cases[] = {
        {"12000", "KRW", "KRW 12,000"}, {"9.99", nullptr, "9.99"},      {"1200", "JPY", "¥1,200"},
        {"2.345", nullptr, "2.34"},     {"2.355", nullptr, "2.36"},     {"1234.5", "USD", "$1,234.50"},
        {"12", "EUR", "€12.00"},        {"45", "CHF", "CHF 45.00"},     {"1234567.891", "GBP", "£1,234,567.89"},
        {"999.995", "SGD", "S$1,000.00"}, {"-1234.5", "AUD", "A$-1,234.50"}, {"1199.5", "JPY", "¥1,200"},
        {"0.5", "usd", "usd 0.50"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(moneyString(amount(testCase.amount), optionalText(testCase.currency)), text(testCase.written))
            << testCase.amount;
    // Adding a currency symbol changes this count, so the two must be updated together.
    EXPECT_EQ(symbols().size(), 8);
}

TEST(DocumentFilingText, dateStringIsTheLocalDay)
{
    const ScopedTimeZone zone("America/New_York");
    // 3:00 UTC on January 1 is 22:00 on December 31 in New York, so both the day and the year
    // differ from UTC.
    EXPECT_EQ(dateString(QDateTime(QDate(2025, 1, 1), QTime(3, 0), Qt::UTC)), "2024-12-31");
    // An invalid date gives an empty string, not a made-up day.
    EXPECT_EQ(dateString(QDateTime()), "");
}

TEST(DocumentFilingText, splitsNamesAtTheirExtension)
{
    // The split is at the last dot, and only if text stands on both sides of it: ".profile" and
    // "trailing." have no extension and keep their dots in the base. The extension's case is
    // preserved.
    const struct {
        const char *name;
        const char *base;
        const char *extension;
    } cases[] = {
        {"Acme bill.pdf", "Acme bill", "pdf"}, {"Notes", "Notes", ""},    {"archive.tar.gz", "archive.tar", "gz"},
        {".profile", ".profile", ""},          {"trailing.", "trailing.", ""}, {"A.PDF", "A", "PDF"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(pathExtension(testCase.name), testCase.extension) << testCase.name;
        EXPECT_EQ(deletingPathExtension(testCase.name), testCase.base) << testCase.name;
    }
}
