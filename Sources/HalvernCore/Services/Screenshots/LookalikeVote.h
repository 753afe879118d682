#pragma once

// The look-alike vote: the feature print of a new screenshot against the prints of the
// screenshots the person labelled by hand. Neighbours at sameKind or more vote; those at
// sameScreen or more are strong. The outcome is a firm label, a hint, a split or nothing.
// Pure functions, safe on any thread.

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Models/Screenshot.h"

#include <QList>

namespace LookalikeVote {

inline constexpr double sameScreen = 0.97;
inline constexpr double sameKind = 0.93;
inline constexpr int maxNeighbours = 5;

struct Outcome
{
    enum class Case {
        hint,  // one neighbour of the same kind: worth some points to its label
        agree, // the neighbours agree: the label, with the similarity as its confidence
        none,  // no neighbour, or no vote taken
        split, // the neighbours disagree
    };

    static Outcome hint(Screenshot::Category category) { return {Case::hint, category, 0, 0}; }
    static Outcome agree(Screenshot::Category category, double similarity, int count)
    {
        return {Case::agree, category, similarity, count};
    }
    static Outcome none() { return {Case::none, Screenshot::Category::unknown, 0, 0}; }
    static Outcome split() { return {Case::split, Screenshot::Category::unknown, 0, 0}; }

    Case kind = Case::none;
    Screenshot::Category category = Screenshot::Category::unknown; // hint and agree
    double similarity = 0;                                         // agree
    int count = 0;                                                 // agree

    // Hints compare their labels, agreements all three values, the others their case.
    bool operator==(const Outcome &other) const;
};

// Cosine similarity, accumulated in 32-bit floats and divided in 64-bit; 0 for vectors of
// different lengths or when either is all zeros.
double similarity(const QList<float> &left, const QList<float> &right);

Outcome decide(const QList<float> &vector, const QList<ConfirmedExample> &examples);

}
