/*
 * Builds a document's stored facts from what was understood of it, and hashes them. The hash walks
 * the same visitFields list that names the columns, so a field added there is hashed too.
 */
#include "HalvernCore/Database/FileFacts.h"

#include "HalvernCore/Support/StoredForms.h"

#include <QHashFunctions>

#include <type_traits>

namespace {

template <typename T> size_t hashValue(const T &value)
{
    if constexpr (std::is_enum_v<T>)
        return qHash(static_cast<std::underlying_type_t<T>>(value));
    else
        return qHash(value);
}

// Picked over the template above for optionals, being the more specialised. An absent value counts
// as 0.
template <typename T> size_t hashValue(const std::optional<T> &value)
{
    return value ? qHashMulti(1, hashValue(*value)) : 0;
}

// Hashes every field of a record's field list.
struct Hasher
{
    size_t hash;

    template <typename T> void operator()(const char *, const T &field)
    {
        // Each result seeds the next, so equal values in different fields, such as sender and
        // subject swapped, normally give different hashes.
        hash = qHashMulti(hash, hashValue(field));
    }
};

} // namespace

// Since updatedAt is the moment of construction, records built from the same arguments at
// different times compare unequal. An image overrides the text source the facts carry.
FileFacts::FileFacts(const QUuid &uuid, FileKind fileKind, const DocumentFacts &facts,
    std::optional<QString> proposedPath, QString originalPath, Status status)
    : uuid(uuid)
    , fileKind(toRaw(fileKind))
    , docKind(toRaw(facts.kind))
    , confidence(facts.confidence)
    , sender(facts.sender)
    , amount(facts.amount ? std::optional(facts.amount->toDouble()) : std::nullopt)
    , currency(facts.currency)
    , docDate(facts.docDate)
    , dueDate(facts.dueDate)
    , expiresAt(facts.expiresAt)
    , subject(facts.subject)
    , proposedPath(std::move(proposedPath))
    , originalPath(std::move(originalPath))
    , status(status)
    , updatedAt(QDateTime::currentDateTimeUtc())
    , textSource(fileKind == FileKind::image ? DocumentUnderstanding::TextSource::recognised : facts.textSource)
{
}

DocKind FileFacts::kind() const
{
    return fromRaw<DocKind>(docKind).value_or(DocKind::other);
}

QString FileFacts::id() const
{
    return StoredForms::uuidText(uuid);
}

size_t qHash(const FileFacts &facts, size_t seed) noexcept
{
    Hasher hasher{ seed };
    FileFacts::visitFields(facts, hasher);
    return hasher.hash;
}
