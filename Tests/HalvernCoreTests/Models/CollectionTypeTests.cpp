/*
 * Checks how the built-in collection types and custom collections are stored and read back. For
 * the types, stored names must map to enumerators and back in a fixed order, and a near-miss
 * spelling gives no value. For a custom collection, a filled object goes through toJson and
 * fromJson, then damaged copies of its JSON must throw DecodingError.
 */
#include "HalvernCore/Models/CollectionType.h"
#include "HalvernCore/Models/CustomCollection.h"

#include "HalvernCore/Support/Errors.h"

#include <QJsonArray>

#include <gtest/gtest.h>

TEST(CollectionType, storedNamesAndPresentationFollowTheTable)
{
    const auto types = allCases<CollectionType>();
    // ASSERT ends the test if the count differs, since the loop below uses each type's position to
    // index names.
    ASSERT_EQ(types.size(), 11u);
    const QStringList names{ "bugs", "design-inspiration", "documentation", "code-snippets", "data-viz",
        "meetings", "references", "pii-detected", "duplicates", "favorites", "recent" };
    for (std::size_t index = 0; index < types.size(); ++index) {
        EXPECT_EQ(toRaw(types[index]), names[index]);
        EXPECT_EQ(fromRaw<CollectionType>(names[index]), types[index]);
    }
    EXPECT_EQ(displayName(CollectionType::bugs), QString::fromUtf8("🐛 Bug Reports"));
    EXPECT_EQ(displayName(CollectionType::dataViz), QString::fromUtf8("📊 Data & Viz"));
    EXPECT_EQ(icon(CollectionType::codeSnippets), "chevron.left.forwardslash.chevron.right");
    EXPECT_EQ(description(CollectionType::recent), "Last 24 hours of captures");
}

TEST(CollectionType, onlyTheExactStoredNameReads)
{
    EXPECT_EQ(
        fromRaw<CollectionType>(QStringLiteral("design-inspiration")), CollectionType::designInspiration);
    EXPECT_EQ(fromRaw<CollectionType>(QStringLiteral("Design-Inspiration")), std::nullopt);
    EXPECT_EQ(fromRaw<CollectionType>(QStringLiteral("designInspiration")), std::nullopt);
    EXPECT_EQ(fromRaw<CollectionType>(QStringLiteral("needs-review")), std::nullopt);
}

TEST(CustomCollection, jsonRoundTripsWithSecondsSince2001)
{
    CustomCollection collection;
    collection.name = "Receipts";
    collection.icon = "doc";
    collection.color = "#FF9500";
    collection.query = "category:finance";
    collection.isSmart = true;
    collection.createdAt = QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), Qt::UTC);

    const QJsonObject object = collection.toJson();

    EXPECT_EQ(object.size(), 7);
    // Times are stored as seconds from 2001-01-01 UTC: one day is 86400, and 00:00:01.500 adds
    // 1.5.
    EXPECT_DOUBLE_EQ(object["createdAt"].toDouble(), 86401.5);
    EXPECT_EQ(object["id"].toString(), collection.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(CustomCollection::fromJson(object), collection);
}

TEST(CustomCollection, readsTimesBeforeTheReferenceDateAndFailsOnMissingKeys)
{
    QJsonObject object = CustomCollection{}.toJson();
    // Negative values lie before 2001. The year 2000 had 366 days, so 365 days back is 2000-01-02
    // 00:00, and a further quarter second lands on 23:59:59.750 the day before.
    object["createdAt"] = -31536000.25;
    EXPECT_EQ(CustomCollection::fromJson(object).createdAt,
        QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59, 750), Qt::UTC));

    // A date given as text is refused in the same way as a missing key.
    object["createdAt"] = "2024-01-01";
    EXPECT_THROW(CustomCollection::fromJson(object), DecodingError);
    object.remove("createdAt");
    EXPECT_THROW(CustomCollection::fromJson(object), DecodingError);
}
