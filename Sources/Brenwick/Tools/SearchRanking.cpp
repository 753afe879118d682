#include "Brenwick/Tools/SearchRanking.h"

#include "Brenwick/Database/DatabaseError.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace Brenwick {

namespace {

// The tokenizer the app makes its index with. Under it a word of ASCII letters, digits and
// these word characters is one token, its letters in lower case; another tokenizer could split
// or fold words otherwise, and then only bm25() itself gives the same answer.
constexpr std::string_view appTokenizer = "tokenize = \"unicode61 remove_diacritics 1 tokenchars '-_@.'\"";

struct Term
{
    std::string token;
    bool isPrefix = false;
};

bool isWordByte(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
        || byte == '-' || byte == '_' || byte == '@' || byte == '.';
}

// The terms of a pattern of quoted words, each optionally a prefix ("word"*).
std::optional<std::vector<Term>> patternTerms(const std::string &pattern)
{
    std::vector<Term> terms;
    std::size_t position = 0;
    while (position < pattern.size()) {
        if (pattern[position] == ' ') {
            ++position;
            continue;
        }
        const std::size_t close = pattern[position] == '"' ? pattern.find('"', position + 1) : std::string::npos;
        if (close == std::string::npos || close == position + 1)
            return std::nullopt;
        Term term;
        for (std::size_t index = position + 1; index < close; ++index) {
            const char byte = pattern[index];
            if (!isWordByte(byte))
                return std::nullopt;
            term.token += byte >= 'A' && byte <= 'Z' ? char(byte - 'A' + 'a') : byte;
        }
        position = close + 1;
        term.isPrefix = position < pattern.size() && pattern[position] == '*';
        if (term.isPrefix)
            ++position;
        terms.push_back(std::move(term));
    }
    if (terms.empty())
        return std::nullopt;
    return terms;
}

// SQLite's variable-length integers, as the index writes its sizes.
std::uint64_t readVarint(std::basic_string_view<unsigned char> bytes, std::size_t &position)
{
    std::uint64_t value = 0;
    for (int index = 0; index < 9 && position < bytes.size(); ++index) {
        const unsigned char byte = bytes[position++];
        if (index == 8)
            return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            break;
    }
    return value;
}

std::int64_t sumOfVarints(std::basic_string_view<unsigned char> bytes, std::size_t position = 0)
{
    std::int64_t sum = 0;
    while (position < bytes.size())
        sum += static_cast<std::int64_t>(readVarint(bytes, position));
    return sum;
}

// How many instances of the term each row holding it has, in row order, with the row's size
// in tokens.
struct Occurrence
{
    std::int64_t row = 0;
    double count = 0;
    std::int64_t length = 0;
};

std::vector<Occurrence> occurrencesOf(SqliteConnection &connection, const Term &term)
{
    const std::string condition = term.isPrefix ? "t.term >= ? AND t.term < ?" : "t.term = ?";
    std::vector<SqlValue> arguments{ term.token };
    if (term.isPrefix) {
        std::string end = term.token;
        end.back() = char(end.back() + 1); // Word bytes are ASCII, so this never wraps.
        arguments.emplace_back(end);
    }
    const auto statement = connection.prepare("SELECT t.doc AS doc, d.sz AS sz FROM temp.brenwick_terms t "
                                              "JOIN screenshots_fts_docsize d ON d.id = t.doc WHERE "
        + condition);
    statement->bind(arguments);
    // Read in place: a common word has an instance in most rows of the library.
    std::vector<Occurrence> instances;
    while (statement->step())
        instances.push_back({ statement->integerAt(0), 1.0, sumOfVarints(statement->bytesAt(1)) });
    // One term's instances come in row order; a prefix's come term by term.
    const auto byRow = [](const Occurrence &left, const Occurrence &right) { return left.row < right.row; };
    if (!std::is_sorted(instances.begin(), instances.end(), byRow))
        std::sort(instances.begin(), instances.end(), byRow);
    // The instances of one row folded into its first, in place.
    std::size_t rows = 0;
    for (std::size_t index = 0; index < instances.size(); ++index) {
        if (rows > 0 && instances[rows - 1].row == instances[index].row)
            instances[rows - 1].count += 1.0;
        else
            instances[rows++] = instances[index];
    }
    instances.resize(rows);
    return instances;
}

bool indexIsTheApps(SqliteConnection &connection)
{
    const auto schema = connection.fetchOne(
        "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'screenshots_fts'");
    const std::string sql = schema ? schema->string("sql").value_or("") : "";
    return sql.find(appTokenizer) != std::string::npos && sql.find("detail") == std::string::npos
        && sql.find("columnsize") == std::string::npos;
}

} // namespace

SearchRanking::SearchRanking(std::vector<Match> matches)
    : m_matches(std::move(matches))
{
}

std::optional<SearchRanking> SearchRanking::rank(SqliteConnection &connection, const std::string &pattern)
{
    // Several words would read every instance of each, where bm25() scores only the rows
    // holding them all, which are far fewer: bm25() is the quicker there.
    const auto terms = patternTerms(pattern);
    if (!terms || terms->size() != 1 || !indexIsTheApps(connection))
        return std::nullopt;
    const Term &term = terms->front();
    try {
        connection.execute(
            "CREATE VIRTUAL TABLE IF NOT EXISTS temp.brenwick_terms USING fts5vocab(main, 'screenshots_fts', "
            "'instance')");
    } catch (const DatabaseError &) {
        return std::nullopt;
    }

    // The row count and the tokens of all rows, as the index keeps them for bm25().
    const auto averages = connection.prepare("SELECT block FROM screenshots_fts_data WHERE id = 1");
    if (!averages->step())
        return SearchRanking({});
    std::size_t position = 0;
    const auto rowCount = static_cast<std::int64_t>(readVarint(averages->bytesAt(0), position));
    const std::int64_t tokenCount = sumOfVarints(averages->bytesAt(0), position);
    if (rowCount <= 0)
        return SearchRanking({});
    const double averageLength = (double)tokenCount / (double)rowCount;

    const std::vector<Occurrence> rows = occurrencesOf(connection, term);
    const auto hits = static_cast<std::int64_t>(rows.size());
    double idf = std::log((rowCount - hits + 0.5) / (hits + 0.5));
    if (idf <= 0.0)
        idf = 1e-6;

    // Scored as bm25() scores them.
    constexpr double k1 = 1.2;
    constexpr double b = 0.75;
    std::vector<Match> matches;
    matches.reserve(rows.size());
    for (const Occurrence &row : rows) {
        const double length = (double)row.length;
        const double score
            = idf * ((row.count * (k1 + 1.0)) / (row.count + k1 * (1 - b + b * length / averageLength)));
        matches.push_back({ -1.0 * score, row.row });
    }
    return SearchRanking(std::move(matches));
}

std::optional<std::int64_t> SearchRanking::next()
{
    const auto match = nextMatch();
    return match ? std::optional<std::int64_t>(match->rowid) : std::nullopt;
}

std::optional<SearchRanking::Match> SearchRanking::nextMatch()
{
    if (m_position == m_matches.size())
        return std::nullopt;
    // Sorted a growing slice at a time: most searches stop after the first few.
    if (m_position == m_sorted) {
        const std::size_t slice = std::min(m_matches.size() - m_sorted, std::max<std::size_t>(128, m_sorted * 4));
        const auto begin = m_matches.begin() + static_cast<std::ptrdiff_t>(m_sorted);
        const auto middle = begin + static_cast<std::ptrdiff_t>(slice);
        const auto better = [](const Match &left, const Match &right) { return left.score < right.score; };
        std::nth_element(begin, middle - 1, m_matches.end(), better);
        std::sort(begin, middle, better);
        m_sorted += slice;
    }
    return m_matches[m_position++];
}

} // namespace Brenwick
