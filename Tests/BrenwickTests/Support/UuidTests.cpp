/*
 * Checks the text form of identifiers in both directions: what a random one looks like and which
 * spellings can be read.
 */
#include "Brenwick/Support/Uuid.h"

#include <gtest/gtest.h>

using namespace Brenwick;

TEST(BrenwickUuid, writesUpperCaseDashedTextAndReadsItBack)
{
    const Uuid uuid = Uuid::random();
    const std::string text = uuid.text();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    // Position 14 starts the third group (8 + 1 + 4 + 1), where a random UUID has its version
    // digit, 4.
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(Uuid::fromText(text), uuid);
}

TEST(BrenwickUuid, readsTheFormsTheLibraryJoinAccepts)
{
    const auto uuid = Uuid::fromText("0123abcd-0000-4000-8000-00000000ffee");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->text(), "0123ABCD-0000-4000-8000-00000000FFEE");
    // 32 digits, but the space among them makes the text invalid.
    EXPECT_EQ(Uuid::fromText("0123ABCD000040008000 00000000FFEE"), std::nullopt);
    EXPECT_EQ(Uuid::fromText("0123ABCD00004000800000000000FFEE"), uuid);
    EXPECT_EQ(Uuid::fromText("0123ABCD"), std::nullopt);
    EXPECT_EQ(Uuid::fromText("0123ABCD00004000800000000000FFEE00"), std::nullopt);
}
