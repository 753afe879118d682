#pragma once

// Ordering and filtering documents for a free-text query by meaning rather than by exact
// text: the query's words are widened with their English neighbours, with a fixed table of
// everyday concepts (words that name document kinds and well-known issuers) and with a
// year. It knows nothing of the library: callers hand in their items and five accessors.
// Its tables and the neighbour source are made once per process on first use; any thread
// may search, and searches may overlap.

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Services/Search/MeaningSearchScanner.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <optional>
#include <utility>

class WordNeighbours;

namespace MeaningSearch {

struct Term
{
    QString word;
    double weight = 1.0; // a query word 1.0, one of its neighbours 0.4

    bool operator==(const Term &) const = default;
};

inline constexpr double queryWordWeight = 1.0;
inline constexpr double neighbourWeight = 0.4;

// What a query asks for.
struct QueryTerms
{
    QList<Term> terms;        // in query order, each word followed by its neighbours
    QSet<DocKind> kinds;      // of the concepts the words trigger
    QSet<QString> senders;    // issuer names as written, of the same concepts
    std::optional<int> year;  // the last year the query names
};

// The words every query drops ("the", "show", "find" and so on).
const QSet<QString> &stopWords();

// The query's terms, with neighbours from the system's English word neighbours.
QueryTerms terms(const QString &query);
// The same with neighbours from the given source.
QueryTerms terms(const QString &query, WordNeighbours &neighbours);

namespace Scoring {

inline constexpr double kindBonus = 1.5;
inline constexpr double senderBonus = 4;
inline constexpr double everyWordBonus = 3;
inline constexpr double keptScore = 1.2;

// The terms and senders in the forms items are compared with.
struct Prepared
{
    const QueryTerms &query;
    TermScanner scanner;
    QSet<QString> foldedSenders;
    int queryWordCount = 0;
};

Prepared prepare(const QueryTerms &query);
double score(const Prepared &prepared, const QString &name, const QString &text, DocKind kind,
             const std::optional<QString> &sender);

}

// The items that match the query terms, best first; equal scores keep the given order.
// A caller that folds its texts to the search form (SearchForm) folds the query and the
// names too; the neighbours of the query's words are folded so.
// With neither terms nor a year the items come back unchanged. The accessors give an item's
// file name, its searchable text (searched as given, so case-sensitively), its kind, its
// sender (std::optional<QString>) and its date (QDateTime, judged in the local time zone).
template <typename Item, typename Name, typename Text, typename Kind, typename Sender, typename Date>
QList<Item> rank(const QList<Item> &items, const QueryTerms &query, Name name, Text text, Kind kind, Sender sender,
                 Date date)
{
    if (query.terms.isEmpty() && !query.year)
        return items;
    const Scoring::Prepared prepared = Scoring::prepare(query);
    const bool yearOnly = query.terms.isEmpty();

    QList<std::pair<double, const Item *>> kept;
    for (const Item &item : items) {
        if (query.year && QDateTime(date(item)).toLocalTime().date().year() != *query.year)
            continue;
        const double score = yearOnly ? 0 : Scoring::score(prepared, name(item), text(item), kind(item), sender(item));
        if (yearOnly || score >= Scoring::keptScore)
            kept.append({score, &item});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &left, const auto &right) {
        return left.first > right.first;
    });

    QList<Item> ranked;
    ranked.reserve(kept.size());
    for (const auto &[score, item] : kept)
        ranked.append(*item);
    return ranked;
}

template <typename Item, typename Name, typename Text, typename Kind, typename Sender, typename Date>
QList<Item> rank(const QList<Item> &items, const QString &query, Name name, Text text, Kind kind, Sender sender,
                 Date date)
{
    return rank(items, terms(query), std::move(name), std::move(text), std::move(kind), std::move(sender),
                std::move(date));
}

}
