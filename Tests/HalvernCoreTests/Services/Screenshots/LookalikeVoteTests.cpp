/*
 * Pins down how labelled example prints decide the label of a new print. Examples are built as
 * two-dimensional unit vectors with a chosen similarity to one fixed query, so the tables can
 * speak of similarities instead of vectors. The tests go from the cosine itself to the vote's
 * outcome, then to ties between neighbours and to equality of outcomes, on which the other checks
 * rest.
 */
#include "HalvernCore/Services/Screenshots/LookalikeVote.h"

#include <gtest/gtest.h>

#include <cmath>

using Category = Screenshot::Category;
using LookalikeVote::Outcome;

namespace {

// A unit vector whose similarity to {1, 0} is exactly the given value (in float terms).
QList<float> at(double similarity)
{
    // With s as the first value and the root of 1 - s² as the second, the length is 1 and the
    // product with {1, 0} is s. A similarity of 0.6 gives {0.6, 0.8}.
    return {float(similarity), float(std::sqrt(1 - similarity * similarity))};
}

const QList<float> query{1, 0};

QList<ConfirmedExample> examples(std::initializer_list<std::pair<double, Category>> neighbours)
{
    QList<ConfirmedExample> list;
    qint64 id = 1;
    for (const auto &[similarity, category] : neighbours)
        list.append(ConfirmedExample(id++, category, at(similarity)));
    return list;
}

// Sends the expected number through the same float rounding as the vote, because outcomes are
// compared exactly and float(0.98) is not the double 0.98.
double similarityOf(double value)
{
    return LookalikeVote::similarity(query, at(value));
}

}

TEST(LookalikeVote, comparesPrintsByCosineAndNeverVotesWithAPrintOfAnotherLength)
{
    // The second vector is twice the first: cosine looks at direction only, so the length makes no
    // difference.
    EXPECT_NEAR(LookalikeVote::similarity({1, 2, 3}, {2, 4, 6}), 1.0, 1e-6);
    EXPECT_NEAR(LookalikeVote::similarity({1, 0}, {0, 1}), 0.0, 1e-9);
    // Unequal lengths, a zero vector and empty vectors must give exactly 0, not NaN, which keeps
    // such prints below the bound for voting.
    EXPECT_EQ(LookalikeVote::similarity({1, 0, 0}, {1, 0}), 0.0);
    EXPECT_EQ(LookalikeVote::similarity({0, 0}, {1, 0}), 0.0);
    EXPECT_EQ(LookalikeVote::similarity({}, {}), 0.0);
    // The length is odd, so a calculation that takes several values at a time has a remainder,
    // which must count too.
    QList<float> long1(641), long2(641);
    for (int i = 0; i < 641; ++i) {
        long1[i] = float(std::sin(i));
        long2[i] = float(std::cos(i * 0.5));
    }
    double dot = 0, a = 0, b = 0;
    for (int i = 0; i < 641; ++i) {
        dot += long1[i] * long2[i];
        a += long1[i] * long1[i];
        b += long2[i] * long2[i];
    }
    EXPECT_NEAR(LookalikeVote::similarity(long1, long2), dot / std::sqrt(a * b), 1e-5);
}

TEST(LookalikeVote, decidesAsTheNeighboursSay)
{
    const auto code = Category::code;
    const auto ui = Category::ui;
    // Neighbours count from 0.93 and are strong from 0.97. If there are strong ones, they alone
    // vote: 0.98 for code beats 0.95 for ui with one vote, but 0.99 against 0.975 is a split. A
    // single weak neighbour gives only a hint. Among several weak ones, two of three agree but
    // three of five do not.
    const struct {
        const char *name;
        QList<ConfirmedExample> examples;
        Outcome outcome;
    } cases[] = {
        {"no examples", {}, Outcome::none()},
        {"nobody close", examples({{0.92, code}}), Outcome::none()},
        {"one of the same kind", examples({{0.95, code}}), Outcome::hint(code)},
        {"one of the same screen", examples({{0.98, code}}), Outcome::agree(code, similarityOf(0.98), 1)},
        {"two strong labels", examples({{0.99, code}, {0.975, ui}}), Outcome::split()},
        {"one strong voter", examples({{0.98, code}, {0.95, ui}}), Outcome::agree(code, similarityOf(0.98), 1)},
        {"two of three", examples({{0.935, ui}, {0.95, code}, {0.94, code}}), Outcome::agree(code, similarityOf(0.95), 2)},
        {"two and two", examples({{0.95, code}, {0.94, code}, {0.945, ui}, {0.935, ui}}), Outcome::split()},
        {"exactly the bounds", examples({{0.93, ui}, {0.97, ui}}), Outcome::agree(ui, similarityOf(0.97), 1)},
        {"two weak of one label", examples({{0.95, ui}, {0.94, ui}}), Outcome::agree(ui, similarityOf(0.95), 2)},
        // Of seven neighbours the five closest vote: four of them for ui agree.
        {"seven neighbours",
         examples({{0.96, ui}, {0.955, ui}, {0.95, code}, {0.945, ui}, {0.94, ui}, {0.935, code}, {0.931, code}}),
         Outcome::agree(ui, similarityOf(0.96), 4)},
        {"three of five",
         examples({{0.96, ui}, {0.955, ui}, {0.95, code}, {0.945, ui}, {0.94, code}, {0.935, ui}}),
         Outcome::split()},
    };
    // In the last row the sixth neighbour is ignored. Counting it would give ui four of six, the
    // same share as two of three, and the vote would agree.
    for (const auto &test : cases)
        EXPECT_EQ(LookalikeVote::decide(query, test.examples), test.outcome) << test.name;
    // An empty query matches no example's length, so even a close example has no say.
    EXPECT_EQ(LookalikeVote::decide({}, examples({{0.99, code}})), Outcome::none());
}

TEST(LookalikeVote, keepsTheExamplesOrderForEqualSimilarities)
{
    const auto vote = LookalikeVote::decide(query, examples({{0.98, Category::design}, {0.98, Category::design}}));
    EXPECT_EQ(vote, Outcome::agree(Category::design, similarityOf(0.98), 2));

    // Equal similarities, different labels: the first given is the first neighbour.
    QList<ConfirmedExample> tied = examples({{0.95, Category::bug}, {0.95, Category::data}, {0.95, Category::bug}});
    // Bug holds two of the three votes, enough to agree although data ties with it in similarity.
    EXPECT_EQ(LookalikeVote::decide(query, tied), Outcome::agree(Category::bug, similarityOf(0.95), 2));
}

TEST(LookalikeVote, comparesOutcomesByWhatEachCaseCarries)
{
    EXPECT_EQ(Outcome::hint(Category::code), Outcome::hint(Category::code));
    EXPECT_FALSE(Outcome::hint(Category::code) == Outcome::hint(Category::ui));
    // Agreement compares the similarity and the number of votes as well as the label.
    EXPECT_FALSE(Outcome::agree(Category::code, 0.98, 1) == Outcome::agree(Category::code, 0.98, 2));
    EXPECT_FALSE(Outcome::agree(Category::code, 0.98, 1) == Outcome::agree(Category::code, 0.99, 1));
    EXPECT_FALSE(Outcome::none() == Outcome::split());
    EXPECT_FALSE(Outcome::hint(Category::code) == Outcome::agree(Category::code, 0.98, 1));
}
