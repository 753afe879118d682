/*
 * Checks the parser's strictness and the two written forms, compact and indented. parse reports
 * bad input by an empty optional, while writing text that is not UTF-8 throws.
 */
#include "Brenwick/Support/Json.h"

#include <gtest/gtest.h>

using namespace Brenwick;

TEST(BrenwickJson, acceptsBareScalarsAndRefusesWhatIsNoJson)
{
    EXPECT_EQ(Json::parse("42"), nlohmann::json(42));
    EXPECT_EQ(Json::parse("\"text\""), nlohmann::json("text"));
    // A present value that is JSON null, not the empty optional of a failed parse.
    EXPECT_EQ(Json::parse("null"), nlohmann::json(nullptr));
    EXPECT_FALSE(Json::parse("{not json"));
    EXPECT_FALSE(Json::parse("{} trailing"));
    EXPECT_FALSE(Json::parse(""));
    EXPECT_FALSE(Json::parse("\"\xFF\""));
    // Half of a surrogate pair stands for no character.
    EXPECT_FALSE(Json::parse("\"\\ud800\""));
}

TEST(BrenwickJson, refusesNestingDeeperThanAnyRequest)
{
    // The depth limit lies somewhere between these two; input past it must be refused without
    // exhausting the stack.
    EXPECT_TRUE(Json::parse(std::string(100, '[') + std::string(100, ']')));
    EXPECT_FALSE(Json::parse(std::string(100000, '[') + std::string(100000, ']')));
}

TEST(BrenwickJson, writesOneLineWithSortedKeysAndPlainSlashes)
{
    const nlohmann::json value = { { "zeta", 1 }, { "path", "/Users/test/a b.pdf" },
        { "text", "line one\nline two" }, { "name", "Café" } };
    // The break inside the text is written as an escape, which keeps the output on one line.
    EXPECT_EQ(Json::compact(value),
        R"({"name":"Café","path":"/Users/test/a b.pdf","text":"line one\nline two","zeta":1})");
    EXPECT_EQ(Json::indented(nlohmann::json{ { "b", 1 }, { "a", 2 } }), "{\n  \"a\": 2,\n  \"b\": 1\n}");
}

TEST(BrenwickJson, throwsOnTextThatIsNotUtf8)
{
    EXPECT_THROW(Json::compact(nlohmann::json("\xFF")), nlohmann::json::exception);
}
