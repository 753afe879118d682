/*
 * Compares a new vector with hand-labelled examples by cosine similarity and lets the closest ones
 * vote on its category. decide() drops examples below sameKind, sorts the rest and looks at no
 * more than maxNeighbours of them. Strong neighbours settle the vote by themselves; without any, a
 * single neighbour gives a hint and several need a two-thirds majority. The sums run over raw
 * pointers, so lengths are compared before each call to cosine().
 */
#include "HalvernCore/Services/Screenshots/LookalikeVote.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace LookalikeVote {

bool Outcome::operator==(const Outcome &other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Case::hint:
        return category == other.category;
    case Case::agree:
        return category == other.category && similarity == other.similarity && count == other.count;
    case Case::none:
    case Case::split:
        return true;
    }
    return true;
}

namespace {

// Eight partial sums of each kind, still in 32-bit floats, let the compiler use vector
// instructions: a vote over ten thousand hand labels stays within a few milliseconds.
constexpr qsizetype lanes = 8;

float laneSum(const std::array<float, lanes> &partial)
{
    float sum = 0;
    for (const float value : partial)
        sum += value;
    return sum;
}

// Whole blocks of eight go to the lanes and the remainder to lane 0: size 20 takes two blocks,
// then adds the last four values one by one.
float sumOfSquares(const float *values, qsizetype size)
{
    std::array<float, lanes> partial{};
    qsizetype index = 0;
    for (; index + lanes <= size; index += lanes)
        for (qsizetype lane = 0; lane < lanes; ++lane)
            partial[size_t(lane)] += values[index + lane] * values[index + lane];
    for (; index < size; ++index)
        partial[0] += values[index] * values[index];
    return laneSum(partial);
}

// The cosine of two vectors of one length, the first one's sum of squares given.
double cosine(const float *left, float leftSquares, const float *right, qsizetype size)
{
    std::array<float, lanes> dot{}, rightSquares{};
    qsizetype index = 0;
    for (; index + lanes <= size; index += lanes) {
        for (qsizetype lane = 0; lane < lanes; ++lane) {
            dot[size_t(lane)] += left[index + lane] * right[index + lane];
            rightSquares[size_t(lane)] += right[index + lane] * right[index + lane];
        }
    }
    for (; index < size; ++index) {
        dot[0] += left[index] * right[index];
        rightSquares[0] += right[index] * right[index];
    }
    const double denominator = std::sqrt(double(leftSquares)) * std::sqrt(double(laneSum(rightSquares)));
    // An all-zero vector makes the denominator 0. It then counts as unlike everything instead of
    // producing a NaN.
    return denominator > 0 ? double(laneSum(dot)) / denominator : 0;
}

}

double similarity(const QList<float> &left, const QList<float> &right)
{
    // cosine() reads the same number of values from both pointers, so unequal lengths must stop
    // here.
    if (left.size() != right.size())
        return 0;
    return cosine(left.constData(), sumOfSquares(left.constData(), left.size()), right.constData(), right.size());
}

Outcome decide(const QList<float> &vector, const QList<ConfirmedExample> &examples)
{
    if (vector.isEmpty() || examples.isEmpty())
        return Outcome::none();

    struct Neighbour
    {
        Screenshot::Category category;
        double similarity;
    };
    QList<Neighbour> neighbours;
    // The new print's own sum of squares is the same for every example.
    const float vectorSquares = sumOfSquares(vector.constData(), vector.size());
    for (const ConfirmedExample &example : examples) {
        if (example.vector.size() != vector.size())
            continue; // similarity 0: never a neighbour
        const double value = cosine(vector.constData(), vectorSquares, example.vector.constData(), vector.size());
        if (value >= sameKind)
            neighbours.append({example.category, value});
    }
    if (neighbours.isEmpty())
        return Outcome::none();
    // The vote below relies on this order: first() is the closest neighbour. Being stable, the
    // sort leaves equal similarities in the order of the examples, so the same input gives the
    // same outcome.
    std::stable_sort(neighbours.begin(), neighbours.end(),
                     [](const Neighbour &a, const Neighbour &b) { return a.similarity > b.similarity; });

    const qsizetype voters = std::min<qsizetype>(neighbours.size(), maxNeighbours);
    QList<Neighbour> strong;
    for (qsizetype i = 0; i < voters; ++i)
        if (neighbours[i].similarity >= sameScreen)
            strong.append(neighbours[i]);

    // Weaker neighbours have no say once a strong one exists: bug at 0.98 with code at 0.95 and
    // 0.94 gives agree(bug, 0.98, 1). Strong neighbours with different labels are a split,
    // whatever their numbers.
    if (!strong.isEmpty()) {
        const bool oneLabel = std::all_of(strong.begin(), strong.end(),
                                          [&](const Neighbour &n) { return n.category == strong.first().category; });
        if (!oneLabel)
            return Outcome::split();
        return Outcome::agree(neighbours.first().category, neighbours.first().similarity, int(strong.size()));
    }
    // Has to follow the strong test, because a lone neighbour at sameScreen or more is an
    // agreement and not just a hint.
    if (neighbours.size() == 1)
        return Outcome::hint(neighbours.first().category);

    std::map<Screenshot::Category, int> counts;
    for (qsizetype i = 0; i < voters; ++i)
        ++counts[neighbours[i].category];
    // On a tie this picks the first label in map order, which does no harm: a tied label holds at
    // most half the votes and fails the test below.
    const auto best = std::max_element(counts.begin(), counts.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    // Two of two, two of three, three of four and four of five pass; three of five is 0.6 and does
    // not.
    if (best->second >= 2 && double(best->second) / double(voters) >= 2.0 / 3.0) {
        // The similarity reported is the best one within the winning label, which may not be the
        // closest of all: code at 0.96 with bug at 0.95 and 0.94 gives agree(bug, 0.95, 2).
        for (qsizetype i = 0; i < voters; ++i)
            if (neighbours[i].category == best->first)
                return Outcome::agree(best->first, neighbours[i].similarity, best->second);
    }
    return Outcome::split();
}

}
