/*
 * Adds up the amounts stored in file_facts, once per currency and once per sender and currency,
 * and returns both lists as JSON. run() reads its arguments, then builds one query from the
 * columns the facts table has, with the filter values as bound parameters. Each usable row goes
 * into two maps of buckets. Groups pointing back at those buckets are then sorted, highest count
 * first, and written out, the senders cut to topSenderCount.
 */
#include "Brenwick/Tools/SpendingSummaryTool.h"

#include "Brenwick/Tools/Facts.h"
#include "Brenwick/Support/DecimalSum.h"
#include "Brenwick/Support/Text.h"
#include "Brenwick/Tools/Tools.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Brenwick::SpendingSummaryTool {

namespace {

const std::string defaultKinds = "receipt,invoice,bill";
constexpr std::size_t topSenderCount = 10;

struct Bucket
{
    DecimalSum total;
    std::int64_t count = 0;
};

// A sender group is keyed by the pair, so no character inside a sender can blur the two.
using SenderKey = std::pair<std::string, std::string>;

// Holds the map's own key for the output and its composed form just for breaking ties in the sort.
// The bucket still belongs to the map, which has to outlive the group.
template <typename Key> struct Group
{
    Key key;
    Key canonicalKey;
    const Bucket *bucket;
};

// Texts are ordered by code point once canonically composed, so "é" written two ways sorts as one.
std::string canonicalOf(const std::string &text)
{
    return Text::canonical(text);
}

SenderKey canonicalOf(const SenderKey &key)
{
    return { Text::canonical(key.first), Text::canonical(key.second) };
}

template <typename Key> std::vector<Group<Key>> groupsOf(const std::map<Key, Bucket> &buckets)
{
    std::vector<Group<Key>> groups;
    for (const auto &[key, bucket] : buckets)
        groups.push_back({ key, canonicalOf(key), &bucket });
    return groups;
}

} // namespace

nlohmann::json definition()
{
    return nlohmann::json::parse(R"({
        "name": "spending_summary",
        "title": "Spending summary",
        "description": "Add up amounts on receipts, invoices and bills in a date range. Totals are kept separate for each currency and also shown for the top 10 senders.",
        "inputSchema": {
            "type": "object",
            "properties": {
                "since": {"type": "string", "format": "date", "description": "Earliest date, YYYY-MM-DD."},
                "until": {"type": "string", "format": "date", "description": "Latest date, YYYY-MM-DD."},
                "kind": {"type": "string", "description": "Kinds to include, comma-separated. Default: receipt,invoice,bill."}
            },
            "additionalProperties": false
        },
        "annotations": {"readOnlyHint": true, "openWorldHint": false}
    })");
}

nlohmann::json run(const Tools &tools, const nlohmann::json &arguments)
{
    const std::vector<std::string> kinds = Tools::kinds(arguments, "kind", defaultKinds);
    const auto since = Tools::day(arguments, "since");
    const auto until = Tools::day(arguments, "until");

    const auto connection = tools.library->open();
    // An empty optional means there is no amount column to read, which gets its own answer below;
    // a query that finds nothing gives an empty vector and takes the normal path.
    const auto rows = connection->read([&]() -> std::optional<std::vector<Row>> {
        const Facts facts(*connection);
        if (!facts.tableExists || !facts.has("amount"))
            return std::nullopt;
        const std::string date = facts.has("docDate") ? "coalesce(f.docDate, s.createdAt)" : "s.createdAt";
        // Without the column "docKind" there is nothing to tell the kinds apart by.
        auto [filter, parameters] = facts.has("docKind") ? Tools::kindClause(kinds, "f.docKind")
                                                         : std::pair<std::string, std::vector<SqlValue>>{};
        // Ten characters leave just the day, which makes both ends inclusive: 2024-03-31T18:00
        // sorts after 2024-03-31 as text and would otherwise drop out of a range ending that day.
        // Parameters have to be added in the order their question marks appear in the filter.
        if (since) {
            filter += " AND substr(" + date + ", 1, 10) >= ?";
            parameters.emplace_back(*since);
        }
        if (until) {
            filter += " AND substr(" + date + ", 1, 10) <= ?";
            parameters.emplace_back(*until);
        }
        return connection->fetchAll("SELECT " + facts.select() + "\nFROM file_facts f\n"
                + "JOIN screenshots s ON s.uuid = f.uuid\n" + "WHERE s.isDeleted = 0 AND f.amount IS NOT NULL"
                + filter,
            parameters);
    });
    if (!rows)
        return nlohmann::json{ { "count", 0 }, { "byCurrency", nlohmann::json::array() },
            { "topSenders", nlohmann::json::array() }, { "note", "The app has not read any amounts yet." } };

    std::map<std::string, Bucket> byCurrency;
    std::map<SenderKey, Bucket> bySender;
    for (const Row &row : *rows) {
        const auto amount = row.real("f_amount");
        // NaN or infinity has no place in a finite total, so such a row reaches neither map.
        if (!amount || !std::isfinite(*amount))
            continue;
        std::string currency = Text::uppercased(row.string("f_currency").value_or(""));
        // Codes are in upper case by now, so this lower-case label cannot merge with a stored one,
        // not even "UNKNOWN".
        if (currency.empty())
            currency = "unknown";
        // Only an absent sender gets this label; an empty string stays a group of its own.
        const std::string sender = row.string("f_sender").value_or("Unknown sender");
        // Indexing a map creates a missing bucket at zero, and its address stays fixed as others
        // are added. A sender with amounts in EUR and USD has two buckets, so it can take two of
        // the top places.
        for (Bucket *bucket : { &byCurrency[currency], &bySender[SenderKey(sender, currency)] }) {
            bucket->total.add(*amount);
            ++bucket->count;
        }
    }

    auto currencies = groupsOf(byCurrency);
    std::stable_sort(currencies.begin(), currencies.end(), [](const auto &a, const auto &b) {
        if (a.bucket->count != b.bucket->count)
            return a.bucket->count > b.bucket->count;
        // Totals of different currencies cannot be compared, so equal counts go by the code. Keys
        // that are the same once composed keep the map's order through the stable sort.
        return a.canonicalKey < b.canonicalKey;
    });
    nlohmann::json currencyTotals = nlohmann::json::array();
    for (const auto &group : currencies)
        currencyTotals.push_back({ { "currency", group.key },
            { "total", group.bucket->total.roundedToCents() }, { "count", group.bucket->count } });

    auto senders = groupsOf(bySender);
    std::stable_sort(senders.begin(), senders.end(), [](const auto &a, const auto &b) {
        if (a.bucket->count != b.bucket->count)
            return a.bucket->count > b.bucket->count;
        // Totals matter just between equal counts: three amounts adding up to 90 go before three
        // adding up to 40, but after four adding up to 10.
        const double totalA = a.bucket->total.value();
        const double totalB = b.bucket->total.value();
        if (totalA != totalB)
            return totalA > totalB;
        return a.canonicalKey < b.canonicalKey;
    });
    nlohmann::json topSenders = nlohmann::json::array();
    for (std::size_t index = 0; index < senders.size() && index < topSenderCount; ++index) {
        const auto &group = senders[index];
        topSenders.push_back({ { "sender", group.key.first }, { "currency", group.key.second },
            { "total", group.bucket->total.roundedToCents() }, { "count", group.bucket->count } });
    }

    nlohmann::json result{ { "count", rows->size() }, { "kinds", kinds }, { "byCurrency", currencyTotals },
        { "topSenders", topSenders },
        { "note", "Totals are per currency and are never added across currencies." } };
    // A bound is echoed only when it was given, so a missing one tells the client that end was
    // open.
    if (since)
        result["since"] = *since;
    if (until)
        result["until"] = *until;
    return result;
}

} // namespace Brenwick::SpendingSummaryTool
