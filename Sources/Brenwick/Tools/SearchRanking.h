#pragma once

#include "Brenwick/Database/SqliteConnection.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Brenwick {

// The full-text matches of a one-word search pattern in the order bm25() ranks them, best
// first, worked out from the index's term list and row sizes instead of calling bm25() once per
// match: that call looks up each row's size with a statement of its own, which is most of a
// search's time when a word is in many records. Scores are computed as bm25() computes them, so the order is
// the same; matches of equal score come in any order.
class SearchRanking
{
public:
    // The ranking of a one-word pattern, or nothing when it needs bm25() itself: several words,
    // a word of other than ASCII letters, digits and the index's word characters, or an index
    // made another way.
    static std::optional<SearchRanking> rank(SqliteConnection &connection, const std::string &pattern);

    struct Match
    {
        double score; // as bm25() gives it: the better the match, the lower
        std::int64_t rowid;
    };

    // The next match's full-text rowid, or nothing after the last.
    std::optional<std::int64_t> next();
    // The next match with its score.
    std::optional<Match> nextMatch();
    std::size_t size() const { return m_matches.size(); }

private:
    explicit SearchRanking(std::vector<Match> matches);

    std::vector<Match> m_matches;
    std::size_t m_position = 0;
    std::size_t m_sorted = 0;
};

} // namespace Brenwick
