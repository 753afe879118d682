/*
 * Tests the readers in Tools that turn a tool call's JSON arguments into texts, whole numbers,
 * days and lists of kinds. Most cases go through tables: argumentsWith() builds the JSON object,
 * the reader runs inside outcome(), and the value or the error message is compared as a variant.
 * The message texts are part of what is checked, so rewording one in Tools breaks these tests.
 */
#include "Brenwick/Tools/Tools.h"

#include "Brenwick/Support/ToolError.h"

#include <gtest/gtest.h>

#include <variant>

using namespace Brenwick;

namespace {

// What a reader gave: its value, or the message it threw.
template <typename Reader> auto outcome(Reader reader) -> std::variant<decltype(reader()), std::string>
{
    try {
        // The reader must not itself return std::string: the variant would then hold the same type
        // twice and this conversion would not compile. Exceptions other than ToolError pass
        // through and fail the test.
        return reader();
    } catch (const ToolError &error) {
        return error.message();
    }
}

nlohmann::json argumentsWith(const char *name, const char *jsonValue)
{
    // The value is inserted as JSON source, so strings bring their own quotes and numbers keep
    // their spelling, as in 2.0 or 2e1.
    return nlohmann::json::parse(std::string("{\"") + name + "\":" + jsonValue + "}");
}

} // namespace

TEST(BrenwickToolArguments, readsTextsTrimmedAndBlankAsAbsent)
{
    using Result = std::variant<std::optional<std::string>, std::string>;
    struct Case
    {
        const char *value;
        Result expected;
    };
    // Blank text and null both count as absent. Values of other types are refused, not converted
    // to text.
    const Case cases[] = {
        { R"("  uber march \n")", std::optional<std::string>("uber march") },
        { R"("   ")", std::optional<std::string>() },
        { "null", std::optional<std::string>() },
        { "5", std::string("\"kind\" must be a string.") },
        { "[\"receipt\"]", std::string("\"kind\" must be a string.") },
        { "true", std::string("\"kind\" must be a string.") },
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(outcome([&] { return Tools::string(argumentsWith("kind", testCase.value), "kind"); }),
            testCase.expected)
            << testCase.value;
    // A missing key reads the same as null.
    EXPECT_EQ(Tools::string(nlohmann::json::object(), "kind"), std::nullopt);
}

TEST(BrenwickToolArguments, readsWholeNumbersWithinTheirBounds)
{
    using Result = std::variant<std::int64_t, std::string>;
    const std::string whole = "\"limit\" must be a whole number.";
    const std::string positive = "\"limit\" must be 1 or more.";
    struct Case
    {
        const char *value;
        Result expected;
    };
    // The default is 20 and the maximum 100. Too large a number is lowered to 100, while one below
    // 1 is refused. 18446744073709551615 is 2^64 - 1, which a plain cast to a signed 64-bit
    // integer would turn into -1 and so into the wrong error. Quoted digits are accepted if they
    // fit 64 signed bits: 9223372036854775807 becomes 100, but one more is reported as no whole
    // number.
    const Case cases[] = {
        { "null", std::int64_t{ 20 } },
        { "7", std::int64_t{ 7 } },
        { "500", std::int64_t{ 100 } },
        { "2.0", std::int64_t{ 2 } },
        { "2e1", std::int64_t{ 20 } },
        { "1e300", std::int64_t{ 100 } },
        { "18446744073709551615", std::int64_t{ 100 } },
        { "99999999999999999999999", std::int64_t{ 100 } },
        { R"("7")", std::int64_t{ 7 } },
        { R"("+7")", std::int64_t{ 7 } },
        { R"("9223372036854775807")", std::int64_t{ 100 } },
        { "0", positive },
        { "-3", positive },
        { "-1e300", positive },
        { R"("-7")", positive },
        { "2.5", whole },
        { R"(" 7")", whole },
        { R"("7.0")", whole },
        { R"("")", whole },
        { R"("9223372036854775808")", whole },
        { "true", whole },
        { "false", whole },
        { "[7]", whole },
        { R"({"n":7})", whole },
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(
            outcome([&] { return Tools::integer(argumentsWith("limit", testCase.value), "limit", 20, 100); }),
            testCase.expected)
            << testCase.value;
}

TEST(BrenwickToolArguments, readsDaysAsYearMonthDay)
{
    using Result = std::variant<std::optional<std::string>, std::string>;
    const std::string notADay = "\"since\" must be a date like 2025-03-31.";
    struct Case
    {
        const char *value;
        Result expected;
    };
    // The calendar is checked as well as the shape: 29 February passes in the leap year 2024,
    // while 30 February is refused. Outer spaces are trimmed, but a time after the day is not cut
    // off. A bare number already fails as not being a string.
    const Case cases[] = {
        { R"(" 2025-03-01 ")", std::optional<std::string>("2025-03-01") },
        { R"("2024-02-29")", std::optional<std::string>("2024-02-29") },
        { "null", std::optional<std::string>() },
        { R"("  ")", std::optional<std::string>() },
        { R"("2025-3-1")", notADay },
        { R"("March 3")", notADay },
        { R"("2025-02-30")", notADay },
        { R"("2025-03-31T00:00:00Z")", notADay },
        { "20250301", std::string("\"since\" must be a string.") },
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(outcome([&] { return Tools::day(argumentsWith("since", testCase.value), "since"); }),
            testCase.expected)
            << testCase.value;
}

TEST(BrenwickToolArguments, turnsAKindIntoItsCandidatesAndRefusesAFlood)
{
    // Each name is lower-cased, and a plural adds its singular. The result is sorted: "Receipts,
    // Bills" gives bill, bills, receipt, receipts.
    EXPECT_EQ(Tools::kinds(argumentsWith("kind", R"("Receipts, Bills")"), "kind"),
        (std::vector<std::string>{ "bill", "bills", "receipt", "receipts" }));
    // The third argument stands in for a missing key. Singular names gain no plural, so three
    // names stay three.
    EXPECT_EQ(Tools::kinds(nlohmann::json::object(), "kind", "receipt,invoice,bill"),
        (std::vector<std::string>{ "bill", "invoice", "receipt" }));
    // Separators alone give an empty list, which Tools::kindClause() turns into no filter.
    EXPECT_TRUE(Tools::kinds(argumentsWith("kind", R"(" , ,")"), "kind").empty());

    // The names k0 to k64 are distinct and none ends in "s", so they make 65 candidates without
    // help from added singulars.
    std::string many;
    // GCC 12 sees an overlap in the inlined string concatenation that cannot happen
    // (-Wrestrict, a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    for (int index = 0; index < 65; ++index)
        many += "k" + std::to_string(index) + ",";
#pragma GCC diagnostic pop
    EXPECT_EQ(outcome([&] {
        return Tools::kinds(nlohmann::json{ { "kind", many } }, "kind");
    }),
        (std::variant<std::vector<std::string>, std::string>(std::string("\"kind\" lists too many kinds."))));
}
