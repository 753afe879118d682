/*
 * Works out which learned folder a document belongs in, and turns a profile into its JSON file and
 * back. destination() searches the rules in list order, sender rules before kind rules. Writing
 * and reading share visitFields, which names each field once and hands it to a JsonCodec Writer or
 * Reader, so the two directions cannot drift apart. fromFileData() turns a DecodingError into an
 * empty result, while toFileData() lets an EncodingError through to its caller.
 */
#include "HalvernCore/Documents/FilingProfile.h"

#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Documents/FilingProfileStore.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Support/JsonCodec.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace FilingProfileCoding {

// The profile file keeps learnedAt as ISO 8601 text in UTC with whole seconds, not as
// JsonCodec's seconds since 2001.
struct IsoDate
{
    QDateTime &date;
};
struct ConstIsoDate
{
    const QDateTime &date;
};

// An invalid date throws, and toFileData() passes that on; FilingProfileStore::save() then leaves
// the file as it was.
QJsonValue encode(const ConstIsoDate &field)
{
    if (!field.date.isValid())
        throw EncodingError(QStringLiteral("An invalid date has no ISO 8601 form."));
    // 10:15:30 at one hour ahead of UTC is written as 09:15:30Z. Milliseconds are lost, so a date
    // that had some does not compare equal after a round trip.
    return field.date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

void decode(const QJsonValue &value, IsoDate &field, const char *key)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z$"));
    const QRegularExpressionMatch match = form.match(value.toString());
    if (!value.isString() || !match.hasMatch())
        JsonCodec::failDecoding(key, "an ISO 8601 date");
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks digits alone: 2025-02-30 or 25:00:00 gets past it and is caught here.
    if (!day.isValid() || !time.isValid())
        JsonCodec::failDecoding(key, "an ISO 8601 date");
    field.date = QDateTime(day, time, Qt::UTC);
}

// The constness of the date picks the overload: a writable wrapper for reading, a read-only one
// for writing. Both hold a reference and must not outlive the profile.
IsoDate isoDate(QDateTime &date)
{
    return {date};
}
ConstIsoDate isoDate(const QDateTime &date)
{
    return {date};
}

// clang-format off
template <typename Record, typename Visitor>
void visitFields(Record &profile, Visitor &&visit)
{
    // A named variable, since decode() takes its field as an lvalue and writes through it into the
    // profile.
    auto learnedAt = isoDate(profile.learnedAt);
    visit("rules",     profile.rules);
    visit("style",     profile.style);
    visit("learnedAt", learnedAt);
    visit("filesSeen", profile.filesSeen);
    visit("roots",     profile.roots);
    visit("version",   profile.version);
}
// clang-format on

}

namespace {

// Far more than the rules of any real filing system; a bigger file is not a profile.
constexpr qint64 largestProfileFile = 16 * 1024 * 1024;

}

std::optional<FilingProfile::Destination> FilingProfile::destination(const DocumentFacts &facts,
                                                                    const QDateTime &date) const
{
    // Written as a negation so that a NaN confidence is refused too.
    if (facts.kind == DocKind::other || !(facts.confidence >= 0.7))
        return std::nullopt;
    const LearnedRule *chosen = nullptr;
    if (facts.sender) {
        for (const LearnedRule &rule : rules) {
            // The first match ends the search: a rule without a kind hides a later rule for the
            // same sender that names one.
            if (rule.basis == LearnedRule::Basis::sender
                && rule.key.compare(*facts.sender, Qt::CaseInsensitive) == 0
                && (!rule.kind || *rule.kind == facts.kind)) {
                chosen = &rule;
                break;
            }
        }
    }
    if (!chosen) {
        const QString kindKey = toRaw(facts.kind);
        for (const LearnedRule &rule : rules) {
            if (rule.basis == LearnedRule::Basis::kind && rule.key == kindKey) {
                chosen = &rule;
                break;
            }
        }
    }
    if (!chosen)
        return std::nullopt;
    // With byYear, the folder "Taxes" and a date string starting with 2025 give "Taxes/2025"; an
    // empty date string gives plain "Taxes".
    const QString year = DocumentFiling::dateString(date).left(4);
    const QString folder = chosen->byYear && !year.isEmpty() ? chosen->folder + u'/' + year : chosen->folder;
    return Destination{folder, *chosen};
}

std::optional<FilingProfile> FilingProfile::current()
{
    return FilingProfileStore::shared().current();
}

void FilingProfile::save(const FilingProfile &profile)
{
    FilingProfileStore::shared().save(profile);
}

QString FilingProfile::fileURL()
{
    return DataFolder::library() + QStringLiteral("/filing-profile.json");
}

QByteArray FilingProfile::toFileData() const
{
    // Qt keeps an object's keys sorted; a "/" can only stand inside a text, so escaping
    // every one leaves the structure alone.
    QByteArray data = QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
    data.replace("/", "\\/");
    return data;
}

std::optional<FilingProfile> FilingProfile::fromFileData(const QByteArray &data)
{
    // The store reads at most one byte past this limit, so an oversized file arrives cut short but
    // still too big, and is refused before parsing.
    if (data.size() > largestProfileFile)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    try {
        return fromJson(document.object());
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

QDateTime FilingProfile::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QJsonObject FilingProfile::toJson() const
{
    QJsonObject object;
    FilingProfileCoding::visitFields(*this, JsonCodec::Writer{object});
    return object;
}

FilingProfile FilingProfile::fromJson(const QJsonObject &object)
{
    FilingProfile profile;
    FilingProfileCoding::visitFields(profile, JsonCodec::Reader{object});
    return profile;
}
