/*
 * Pins down how a Screenshot record names, compares, derives and encodes its parts. Two small
 * visitors do the broad checks: one collects the field names that Screenshot::visitFields reports,
 * the other alters a single field chosen by its position, so equality can be tried field by field.
 * The label tests go from enum case to text and back, and the JSON tests go from record to object
 * and back, then spoil one key at a time to see DecodingError thrown. Most tests start from one
 * shared sample record and set only what they need on top of it.
 */
#include "HalvernCore/Models/Screenshot.h"

#include "HalvernCore/Support/Errors.h"

#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;
using PIIType = Screenshot::PIIEntity::PIIType;

// The uuid is not set here, so it comes from the default constructor and differs from call to
// call. A test that needs two equal records has to copy one result rather than call this twice.
Screenshot documentRecord()
{
    Screenshot record;
    record.filePath = "/home/ada/Downloads/scan001.pdf";
    record.fileName = "scan001.pdf";
    record.fileSize = 48213;
    // The 250 milliseconds give the JSON test a fraction to check, and .25 is exact in a double.
    record.createdAt = QDateTime(QDate(2025, 3, 31), QTime(9, 5, 7, 250), Qt::UTC);
    record.modifiedAt = record.createdAt;
    record.mimeType = "application/pdf";
    record.cryptographicHash = QString(64, 'a');
    record.category = Category::finance;
    record.subcategory = "invoice";
    record.confidence = 0.82;
    record.tags = {"invoice", "ACME"};
    return record;
}

// Gives each stored type a value different from any default and from the record above.
struct Changer
{
    // Position, counted from 0 in visitFields order, of the one field to alter.
    int target;
    // Counts the fields seen so far, so a Changer serves one pass only; a second pass would go on
    // from the old count.
    int index = 0;

    template <typename T>
    void operator()(const char *, T &field)
    {
        // The count goes up whether or not the field matches. With target 2, the calls compare 0,
        // 1 and 2, and the third field is changed.
        if (index++ == target)
            change(field);
    }

    // The overloads take non-const references, which bind only to the exact type, so a field of a
    // new type does not compile until it has an overload here.
    static void change(QString &text) { text += "-changed"; }
    static void change(bool &flag) { flag = !flag; }
    static void change(double &number) { number += 0.5; }
    static void change(qint64 &number) { number += 7; }
    static void change(qint32 &number) { number += 7; }
    static void change(quint32 &number) { number += 7; }
    static void change(QUuid &uuid) { uuid = QUuid::createUuid(); }
    // Adding a millisecond to an invalid date leaves it invalid and therefore equal, so an invalid
    // date gets the current time instead.
    static void change(QDateTime &date) { date = date.isValid() ? date.addMSecs(1) : QDateTime::currentDateTimeUtc(); }
    static void change(QByteArray &bytes) { bytes.append('\x01'); }
    static void change(Category &category) { category = category == Category::code ? Category::ui : Category::code; }
    // Sets a fixed value rather than toggling, so it counts as a change only while the sample
    // record has another intent. The same holds for the sync status below.
    static void change(Screenshot::Intent &intent) { intent = Screenshot::Intent::debug; }
    static void change(Screenshot::SyncStatus &status) { status = Screenshot::SyncStatus::conflict; }
    static void change(QStringList &list) { list.append("extra"); }
    template <typename Element>
    static void change(QList<Element> &list)
    {
        // One more default element is enough, since lists of different length are never equal.
        list.append(Element{});
    }
    template <typename T>
    static void change(std::optional<T> &field)
    {
        // An absent value becomes a present default, which already differs from nullopt. A present
        // one is altered by the overload for its inner type.
        if (!field)
            field = T{};
        else
            change(*field);
    }
};

struct FieldNames
{
    // Names in the order visitFields reports them, repeats included.
    QStringList names;
    template <typename T>
    void operator()(const char *name, const T &)
    {
        names.append(QString::fromLatin1(name));
    }
};

} // namespace

TEST(ScreenshotLabels, roundTripEveryCaseByItsExactName)
{
    for (Category category : allCases<Category>())
        EXPECT_EQ(fromRaw<Category>(toRaw(category)), category) << toRaw(category).toStdString();
    for (auto intent : allCases<Screenshot::Intent>())
        EXPECT_EQ(fromRaw<Screenshot::Intent>(toRaw(intent)), intent);
    for (auto status : allCases<Screenshot::SyncStatus>())
        EXPECT_EQ(fromRaw<Screenshot::SyncStatus>(toRaw(status)), status);
    for (auto type : allCases<PIIType>())
        EXPECT_EQ(fromRaw<PIIType>(toRaw(type)), type);

    // The loops above would pass over a shortened list too, so the sizes are fixed here. Adding or
    // removing an enum case means changing its number.
    EXPECT_EQ(allCases<Category>().size(), 22u);
    EXPECT_EQ(allCases<Screenshot::Intent>().size(), 9u);
    EXPECT_EQ(allCases<Screenshot::SyncStatus>().size(), 5u);
    EXPECT_EQ(allCases<PIIType>().size(), 10u);
    EXPECT_EQ(toRaw(allCases<Category>().back()), "media");
    EXPECT_EQ(toRaw(PIIType::creditCard), "creditCard");
}

TEST(ScreenshotLabels, readOnlyTheExactCaseName)
{
    EXPECT_EQ(fromRaw<Category>(u"ui"), Category::ui);
    // These cover wrong case, stray spaces, the word shown in the Finder tag instead of the case
    // name, empty text, and a name belonging to another enum.
    for (const char *text : {"UI", " ui", "ui ", "Interface", "", "Unknown", "creditcard"})
        EXPECT_EQ(fromRaw<Category>(QString::fromLatin1(text)), std::nullopt) << text;
    EXPECT_EQ(fromRaw<PIIType>(u"creditcard"), std::nullopt);
}

TEST(ScreenshotLabels, finderTagWords)
{
    // The word after the prefix is not derived from the case name: ui gives Interface and unknown
    // gives Not sure.
    const struct {
        Category category;
        const char *tag;
    } cases[] = {
        {Category::unknown, "Tallowin: Not sure"},   {Category::ui, "Tallowin: Interface"},
        {Category::documentation, "Tallowin: Docs"}, {Category::identity, "Tallowin: IDs"},
        {Category::installer, "Tallowin: Installers"}, {Category::code, "Tallowin: Code"},
        {Category::finance, "Tallowin: Finance"},    {Category::other, "Tallowin: Other"},
        {Category::media, "Tallowin: Media"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(finderTag(testCase.category), testCase.tag);
}

TEST(ScreenshotLabels, groupsIconsAndColours)
{
    EXPECT_TRUE(isScreenshotLabel(Category::unknown));
    EXPECT_TRUE(isScreenshotLabel(Category::other));
    EXPECT_FALSE(isScreenshotLabel(Category::finance));
    EXPECT_FALSE(isScreenshotLabel(Category::media));

    EXPECT_EQ(color(Category::unknown), color(Category::terminal));
    EXPECT_EQ(color(Category::unknown), "#8E8E93");
    EXPECT_EQ(color(Category::code), "#007AFF");
    EXPECT_EQ(icon(Category::terminal), "terminal");
    // Categories outside the screenshot labels share one icon, so a new category of that kind must
    // return it too.
    for (Category category : allCases<Category>()) {
        if (!isScreenshotLabel(category)) {
            EXPECT_EQ(icon(category), "questionmark");
        }
    }
}

TEST(ScreenshotRecord, listsItsSixtyFiveFieldsInOrder)
{
    FieldNames visitor;
    const Screenshot record;
    Screenshot::visitFields(record, visitor);

    // An assertion rather than an expectation, because the indexing below would run past the end
    // of a shorter list.
    ASSERT_EQ(visitor.names.size(), 65);
    EXPECT_EQ(visitor.names.front(), "id");
    EXPECT_EQ(visitor.names[36], "detectedURLs");
    EXPECT_EQ(visitor.names[37], "detectedErrors");
    EXPECT_EQ(visitor.names.back(), "suggestedCategory");
    // A set drops repeats, so 65 entries in it mean that no name occurs twice.
    EXPECT_EQ(QSet<QString>(visitor.names.begin(), visitor.names.end()).size(), 65);
}

TEST(ScreenshotRecord, changingAnySingleFieldBreaksEquality)
{
    const Screenshot original = documentRecord();
    // The bound has to follow the field count in the test above. A position past the last field
    // would change nothing, and the inequality below would fail.
    for (int field = 0; field < 65; ++field) {
        Screenshot changed = original;
        Screenshot::visitFields(changed, Changer{field});
        EXPECT_NE(changed, original) << "field " << field;
    }
    Screenshot copy = original;
    EXPECT_EQ(copy, original);
    // Equal records must hash alike, or a QSet or QHash could hold the same record twice.
    EXPECT_EQ(qHash(copy), qHash(original));
}

TEST(ScreenshotRecord, recordsNeverInsertedHaveNoIdAndDistinctUuids)
{
    const Screenshot first;
    const Screenshot second;
    EXPECT_FALSE(first.id.has_value());
    EXPECT_NE(first.uuid, second.uuid);
}

TEST(ScreenshotRecord, displayNamePrefersPresentNames)
{
    Screenshot record = documentRecord();
    record.suggestedName = "Invoice ACME.pdf";
    EXPECT_EQ(record.displayName(), "Invoice ACME.pdf");
    record.suggestedName.reset();
    EXPECT_EQ(record.displayName(), "scan001.pdf");
    // Being present is what counts, not having text: an empty custom name still wins over the file
    // name.
    record.customName = "";
    EXPECT_EQ(record.displayName(), "");
}

TEST(ScreenshotRecord, aspectRatioNeverDividesByZero)
{
    Screenshot record;
    record.width = 1920;
    record.height = 1080;
    EXPECT_DOUBLE_EQ(record.aspectRatio(), 1920.0 / 1080.0);
    record.width = 0;
    record.height = 0;
    EXPECT_DOUBLE_EQ(record.aspectRatio(), 1.0);
    // The plain quotient would be -2.5; a negative height gives 1.0 just as a zero height does.
    record.width = 10;
    record.height = -4;
    EXPECT_DOUBLE_EQ(record.aspectRatio(), 1.0);
}

TEST(ScreenshotRecord, correctedOnlyByTheExactTag)
{
    Screenshot record;
    // Neither text is the marker itself. Only a whole tag equal to userCorrectedTag counts.
    record.tags = {"user-corrected-2", "xuser-corrected"};
    EXPECT_FALSE(record.isUserCorrected());
    record.tags.append(Screenshot::userCorrectedTag);
    EXPECT_TRUE(record.isUserCorrected());
}

TEST(ScreenshotJson, leavesOutAbsentOptionalsAndReadsBackEqual)
{
    Screenshot record = documentRecord();
    record.id = 42;
    // The explicit length is needed because the bytes start with NUL, where a plain C string would
    // end.
    record.embedding = QByteArray("\x00\x00\x80\x3f", 4);
    record.suggestedCategory = Category::code;
    record.detectedPII = {{PIIType::email, "ada@example.com", {10, 15}, 0.9, false}};

    const QJsonObject json = record.toJson();

    EXPECT_FALSE(json.contains("customName"));
    EXPECT_FALSE(json.contains("project"));
    EXPECT_EQ(json.value("category").toString(), "finance");
    EXPECT_EQ(json.value("uuid").toString(), record.uuid.toString(QUuid::WithoutBraces).toUpper());
    // Seconds since 2001-01-01 00:00:00 UTC.
    EXPECT_DOUBLE_EQ(json.value("createdAt").toDouble(), 765104707.25);
    EXPECT_EQ(json.value("embedding").toString(), "AACAPw==");
    EXPECT_EQ(Screenshot::fromJson(json), record);
}

TEST(ScreenshotJson, requiresEveryRequiredField)
{
    QJsonObject json = documentRecord().toJson();
    // For an optional field, a key left out and a key holding null both read as absent.
    json.remove("project");
    EXPECT_FALSE(Screenshot::fromJson(json).project.has_value());
    json.insert("project", QJsonValue::Null);
    EXPECT_FALSE(Screenshot::fromJson(json).project.has_value());

    QJsonObject withoutTags = json;
    withoutTags.remove("tags");
    EXPECT_THROW(Screenshot::fromJson(withoutTags), DecodingError);
}

TEST(ScreenshotJson, rejectsValuesOfTheWrongKind)
{
    const QJsonObject valid = documentRecord().toJson();
    // Each value replaces one key of a valid object. 3000000000 is a whole number but exceeds
    // 2147483647, the signed 32-bit limit. The bad suggestedCategory shows that an optional field
    // with an unreadable value is an error, not an absent value.
    const struct {
        const char *key;
        QJsonValue value;
    } cases[] = {
        {"category", "Finance"},
        {"intent", 3},
        {"fileSize", 1.5},
        {"fileSize", "48213"},
        {"isDeleted", 1},
        {"tags", "invoice"},
        {"createdAt", "2025-03-31 09:05:07.250"},
        {"sourcePID", 3000000000.0},
        {"embedding", "not base64!"},
        {"uuid", "not-a-uuid"},
        {"suggestedCategory", "nonsense"},
    };
    for (const auto &testCase : cases) {
        QJsonObject json = valid;
        json.insert(testCase.key, testCase.value);
        EXPECT_THROW(Screenshot::fromJson(json), DecodingError) << testCase.key;
    }
}

TEST(ScreenshotNestedValues, codeBlockWithoutLinesHasThreeKeys)
{
    const Screenshot::CodeBlock block{"swift", "let x = 1", std::nullopt, std::nullopt, 0.8};
    const QJsonObject json = block.toJson();

    // QJsonObject returns its keys sorted, so this list is alphabetical rather than in member
    // order. The two absent line numbers add no key.
    EXPECT_EQ(json.keys(), (QStringList{"code", "confidence", "language"}));
    EXPECT_EQ(Screenshot::CodeBlock::fromJson(json), block);
}

TEST(ScreenshotNestedValues, piiRangeIsStartThenLength)
{
    // Start 10 and length 5 cover positions 10 to 14. Read as start and end, the pair would run
    // backwards, so a mix-up of the two meanings shows.
    const Screenshot::PIIEntity entity{PIIType::phone, "555 0100", {10, 5}, 0.7, false};
    const QJsonObject json = entity.toJson();

    EXPECT_EQ(json.value("range").toArray(), (QJsonArray{10, 5}));
    EXPECT_EQ(json.value("type").toString(), "phone");
    EXPECT_EQ(Screenshot::PIIEntity::fromJson(json), entity);

    QJsonObject shortRange = json;
    shortRange.insert("range", QJsonArray{10});
    EXPECT_THROW(Screenshot::PIIEntity::fromJson(shortRange), DecodingError);
}

TEST(ScreenshotNestedValues, regionWithoutTypeRoundTrips)
{
    // All-zero coordinates are real values and must survive the round trip; only the absent type
    // leaves its key out.
    const Screenshot::RedactionRegion region{0, 0, 0, 0, "PII: email", std::nullopt};
    const QJsonObject json = region.toJson();

    EXPECT_FALSE(json.contains("piiType"));
    EXPECT_EQ(Screenshot::RedactionRegion::fromJson(json), region);

    const Screenshot::RedactionRegion typed{1, 2, 3, 4, "PII: email", PIIType::email};
    EXPECT_EQ(typed.toJson().value("piiType").toString(), "email");
    EXPECT_EQ(Screenshot::RedactionRegion::fromJson(typed.toJson()), typed);
}
