/*
 * Checks the search line of the library, from typed text to the records it selects. tokenize cuts
 * the line into words, parse turns recognised words into filters and keeps the others as free
 * text, and matches applies the filters to a record. Dates and label names have readers of their
 * own, date and category, tested separately. A fixed time is passed in as now, so relative words
 * such as "yesterday" give the same result on any day.
 */
#include "HalvernCore/Models/LibraryQuery.h"

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;

// A fixed afternoon in the system's time zone.
const QDateTime now(QDate(2025, 3, 14), QTime(15, 30));

// Uses startOfDay rather than 00:00, since in some time zones a clock change skips midnight on
// certain days.
QDateTime startOf(QDate day)
{
    return day.startOfDay();
}

Screenshot recordAt(const QDateTime &createdAt, Category category = Category::code)
{
    Screenshot record;
    // Stores the same instant in UTC, while the query bounds are local day starts. QDateTime
    // compares instants, so the two can be mixed.
    record.createdAt = createdAt.toUTC();
    record.category = category;
    return record;
}

}

TEST(LibraryQuery, tokenizeSplitsAtWhitespaceOutsideQuotes)
{
    // A quote may open in the middle of a word, and the spaces up to the closing quote then belong
    // to that word: a"b c"d stays whole. An unclosed quote runs to the end of the line. The quote
    // marks themselves are kept for the later steps.
    const struct {
        const char *line;
        QStringList words;
    } cases[] = {
        {"", {}},
        {"  invoice \t march\n", {"invoice", "march"}},
        {"app:\"Visual Studio\" bug", {"app:\"Visual Studio\"", "bug"}},
        {"\"quarterly report\" draft", {"\"quarterly report\"", "draft"}},
        {"say \"hello  world", {"say", "\"hello  world"}},
        {"a\"b c\"d e", {"a\"b c\"d", "e"}},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(LibraryQuery::tokenize(testCase.line), testCase.words) << testCase.line;
}

TEST(LibraryQuery, parsesFiltersAndKeepsTheRestAsFreeText)
{
    const LibraryQuery query = LibraryQuery::parse("-label:bug app:Xcode is:favourite invoice", now);

    EXPECT_EQ(query.excludedLabels, QList<Category>{Category::bug});
    EXPECT_TRUE(query.labels.isEmpty());
    EXPECT_EQ(query.apps, QStringList{"xcode"});
    EXPECT_TRUE(query.favorites);
    EXPECT_FALSE(query.needsReview);
    EXPECT_FALSE(query.labelledByYou);
    EXPECT_EQ(query.text, "invoice");
    EXPECT_TRUE(query.hasFilters());
}

TEST(LibraryQuery, quotedValuesKeepTheirSpacesAndQuotedPhrasesStayWhole)
{
    const LibraryQuery query = LibraryQuery::parse("app:\"Visual Studio\" \"quarterly report\" site:GitHub.com", now);

    // Quotes around a filter value are removed and the value is lower-cased, while a quoted phrase
    // in the free text keeps its marks.
    EXPECT_EQ(query.apps, QStringList{"visual studio"});
    EXPECT_EQ(query.sites, QStringList{"github.com"});
    EXPECT_EQ(query.text, "\"quarterly report\"");
}

TEST(LibraryQuery, readsEachKeyAndItsValues)
{
    // Several spellings share one filter, such as label, category and l. A leading minus changes
    // the meaning for labels, but -is:starred and -app:Mail read the same as without it. Repeated
    // values are added to the list, duplicates included. A month without a day means its first
    // day, so until:2025-03 gives the start of 1 March.
    const struct {
        const char *line;
        LibraryQuery expected;
    } cases[] = {
        {"label:doc", [] { LibraryQuery q; q.labels = {Category::documentation}; return q; }()},
        {"category:UI l:review", [] { LibraryQuery q; q.labels = {Category::ui, Category::unknown}; return q; }()},
        {"-l:Interface", [] { LibraryQuery q; q.excludedLabels = {Category::ui}; return q; }()},
        {"is:inbox", [] { LibraryQuery q; q.needsReview = true; return q; }()},
        {"IS:Unlabeled", [] { LibraryQuery q; q.needsReview = true; return q; }()},
        {"is:mine", [] { LibraryQuery q; q.labelledByYou = true; return q; }()},
        {"-is:starred", [] { LibraryQuery q; q.favorites = true; return q; }()},
        {"-app:Mail host:Docs.Example.org url:a.b",
         [] { LibraryQuery q; q.apps = {"mail"}; q.sites = {"docs.example.org", "a.b"}; return q; }()},
        {"app:a app:a", [] { LibraryQuery q; q.apps = {"a", "a"}; return q; }()},
        {"since:2025-03-01 until:2025-03",
         [] { LibraryQuery q; q.after = startOf({2025, 3, 1}); q.before = startOf({2025, 3, 1}); return q; }()},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(LibraryQuery::parse(testCase.line, now), testCase.expected) << testCase.line;
}

TEST(LibraryQuery, wordsThatAreNoFilterStayAsTyped)
{
    // An unknown key, an unknown label or an empty value, even a quoted one, turns the word back
    // into free text with its capitals intact. The minus in "-today" also stops it from being read
    // as the day word.
    const char *freeLines[] = {
        "label:nonsense", "is:whatever", "foo:bar", ":x", "-", "-today", "app:", "app:\"\"", "label:\"\"",
        "Invoice March",
    };
    for (const char *line : freeLines) {
        const LibraryQuery query = LibraryQuery::parse(line, now);
        EXPECT_EQ(query.text, line);
        EXPECT_FALSE(query.hasFilters()) << line;
    }
    // Recognised filters are taken out one by one, so an unreadable neighbour does not undo them.
    EXPECT_EQ(LibraryQuery::parse("label:doc label:nonsense report", now).text, "label:nonsense report");
}

TEST(LibraryQuery, anEmptyLineGivesTheDefaults)
{
    EXPECT_EQ(LibraryQuery::parse("   ", now), LibraryQuery());
    EXPECT_FALSE(LibraryQuery().hasFilters());
}

TEST(LibraryQuery, yesterdayReachesFromItsStartToTheStartOfToday)
{
    const LibraryQuery query = LibraryQuery::parse("Yesterday", now);

    // The range includes its start and excludes its end: noon on the 13th is inside, noon on the
    // 14th is outside. The bare word is used up as a filter, which leaves the text empty.
    EXPECT_EQ(query.after, startOf({2025, 3, 13}));
    EXPECT_EQ(query.before, startOf({2025, 3, 14}));
    EXPECT_EQ(query.text, "");
    EXPECT_TRUE(query.matches(recordAt(QDateTime(QDate(2025, 3, 13), QTime(12, 0)))));
    EXPECT_FALSE(query.matches(recordAt(QDateTime(QDate(2025, 3, 14), QTime(12, 0)))));
    EXPECT_FALSE(query.matches(recordAt(QDateTime(QDate(2025, 3, 12), QTime(23, 59)))));
    EXPECT_EQ(LibraryQuery::parse("TODAY", now).after, startOf({2025, 3, 14}));
    // Today sets a lower bound and leaves the upper one open.
    EXPECT_EQ(LibraryQuery::parse("TODAY", now).before, std::nullopt);
}

TEST(LibraryQuery, dayCountsCountBackFromTheStartOfToday)
{
    const LibraryQuery query = LibraryQuery::parse("after:7d", now);

    // Seven days before 14 March is 7 March. Counting starts at the beginning of today, not at
    // 15:30, so a record made right at the start of the 7th still matches.
    EXPECT_EQ(query.after, startOf({2025, 3, 7}));
    EXPECT_TRUE(query.matches(recordAt(startOf({2025, 3, 7}))));
    EXPECT_TRUE(query.matches(recordAt(QDateTime(QDate(2025, 3, 8), QTime(9, 0)))));
    EXPECT_FALSE(query.matches(recordAt(QDateTime(QDate(2025, 3, 6), QTime(23, 0)))));
}

TEST(LibraryQuery, aValueThatIsNoDateClearsTheBound)
{
    // The later after: replaces the earlier one even though it cannot be read, so the valid 2024
    // bound is lost. Unlike an unknown label, a bad date does not go back into the free text.
    const LibraryQuery query = LibraryQuery::parse("after:2024-01-01 after:2025-13-40 before:soon", now);

    EXPECT_EQ(query.after, std::nullopt);
    EXPECT_EQ(query.before, std::nullopt);
    EXPECT_EQ(query.text, "");
    EXPECT_FALSE(query.hasFilters());
}

TEST(LibraryQuery, readsDates)
{
    // Counts go back from 14 March 2025: 14 days reach 28 February and 16 more reach the 12th,
    // hence "+30d". A negative count points ahead, so "-2d" is 16 March. The d must be lower case,
    // although the day words accept any case. One of the long numbers does not fit 64 bits; the
    // other is the largest signed value that does, and it still has to yield no date instead of
    // overflowing.
    const struct {
        const char *text;
        std::optional<QDateTime> date;
    } cases[] = {
        {"today", startOf({2025, 3, 14})},
        {"YESTERDAY", startOf({2025, 3, 13})},
        {"0d", startOf({2025, 3, 14})},
        {"+30d", startOf({2025, 2, 12})},
        {"-2d", startOf({2025, 3, 16})},
        {"2024-02-29", startOf({2024, 2, 29})},
        {"2024-11", startOf({2024, 11, 1})},
        {"2023-02-29", std::nullopt},
        {"2025-13-40", std::nullopt},
        {"2025-00", std::nullopt},
        {"7D", std::nullopt},
        {"7", std::nullopt},
        {"d", std::nullopt},
        {"x7d", std::nullopt},
        {"99999999999999999999d", std::nullopt},
        {"9223372036854775807d", std::nullopt},
        {"14/03/2025", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(LibraryQuery::date(testCase.text, now), testCase.date) << testCase.text;
}

TEST(LibraryQuery, namesLabelsByNameOrAlias)
{
    EXPECT_EQ(LibraryQuery::category("Docs"), Category::documentation);
    // Some names are aliases of a label, and case is ignored. An empty name gives no label, which
    // is why label:"" stays free text.
    EXPECT_EQ(LibraryQuery::category("notsure"), Category::unknown);
    EXPECT_EQ(LibraryQuery::category("FINANCE"), Category::finance);
    EXPECT_EQ(LibraryQuery::category("terminal"), Category::terminal);
    EXPECT_EQ(LibraryQuery::category("nonsense"), std::nullopt);
    EXPECT_EQ(LibraryQuery::category(""), std::nullopt);
}

TEST(LibraryQuery, matchesOnlyRecordsThatPassEveryFilter)
{
    Screenshot record = recordAt(QDateTime(QDate(2025, 3, 10), QTime(10, 0)), Category::bug);
    record.sourceAppName = "Xcode Beta";
    record.sourceURL = "https://GitHub.com/org/repo/issues/4";
    // This tag marks a label set by the user and is what the is:confirmed case relies on.
    record.tags = {Screenshot::userCorrectedTag};
    record.isFavorite = true;
    // Shares the date of the first record but has no app, link, tag or favourite mark, so date
    // filters treat both alike and the others tell them apart.
    Screenshot plain = recordAt(QDateTime(QDate(2025, 3, 10), QTime(10, 0)), Category::unknown);

    // Values of the same kind are alternatives: label:code label:bug accepts a bug, and app:safari
    // app:code finds "Xcode Beta" by its second value. Different kinds must all hold, as with
    // after: and before:. Apps and sites are searched as substrings without regard to case. Free
    // text plays no part in matches, so "anything at all" accepts both records and a text search
    // has to happen elsewhere.
    const struct {
        const char *line;
        bool matchesRecord;
        bool matchesPlain;
    } cases[] = {
        {"label:bug", true, false},
        {"label:code label:bug", true, false},
        {"-label:bug", false, true},
        {"is:review", false, true},
        {"is:confirmed", true, false},
        {"is:favorite", true, false},
        {"app:xcode", true, false},
        {"app:safari app:code", true, false},
        {"site:github.com/org", true, false},
        {"site:gitlab", false, false},
        {"after:2025-03-10 before:2025-03-11", true, true},
        {"after:2025-03-11", false, false},
        {"before:2025-03-10", false, false},
        {"anything at all", true, true},
    };
    for (const auto &testCase : cases) {
        const LibraryQuery query = LibraryQuery::parse(testCase.line, now);
        EXPECT_EQ(query.matches(record), testCase.matchesRecord) << testCase.line;
        EXPECT_EQ(query.matches(plain), testCase.matchesPlain) << testCase.line;
    }
}
