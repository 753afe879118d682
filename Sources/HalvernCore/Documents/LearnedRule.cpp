/*
 * Turns a learned rule into its identifier, its display title, its stored JSON form and a hash;
 * writing and reading share one field list, so the two directions cannot drift apart.
 */
#include "HalvernCore/Documents/LearnedRule.h"

#include "HalvernCore/Support/Errors.h"
#include "HalvernCore/Support/JsonCodec.h"

#include <QDir>
#include <QHashFunctions>

namespace {

// clang-format off
template <typename Record, typename Visitor>
void visitFields(Record &rule, Visitor &&visit)
{
    // The quoted names are the stored keys: renaming one loses touch with values already saved
    // under it.
    visit("basis",    rule.basis);
    visit("key",      rule.key);
    visit("kind",     rule.kind);
    visit("folder",   rule.folder);
    visit("byYear",   rule.byYear);
    visit("evidence", rule.evidence);
    visit("examples", rule.examples);
    visit("moves",    rule.moves);
}
// clang-format on

}

QString LearnedRule::id() const
{
    // Only the key is lower-cased, so senders differing just in case share an id; kind and folder
    // play no part.
    return toRaw(basis) + u':' + key.toLower();
}

QString LearnedRule::title() const
{
    // A key that names no known kind is titled as DocKind::other.
    if (basis == Basis::kind)
        return folderName(fromRaw<DocKind>(key).value_or(DocKind::other));
    if (!kind)
        return QStringLiteral("Files from ") + key;
    return key + u' ' + nameWord(*kind) + u's';
}

QJsonObject LearnedRule::toJson() const
{
    QJsonObject object;
    visitFields(*this, JsonCodec::Writer{object});
    return object;
}

LearnedRule LearnedRule::fromJson(const QJsonObject &object)
{
    LearnedRule rule;
    visitFields(rule, JsonCodec::Reader{object});
    // A relative folder would send documents somewhere below the app's working folder.
    if (!QDir::isAbsolutePath(rule.folder))
        throw DecodingError(QStringLiteral("The rule folder \"%1\" is not an absolute path.").arg(rule.folder));
    return rule;
}

size_t qHash(const LearnedRule &rule, size_t seed) noexcept
{
    // Hashing has_value() separately keeps an unset kind apart from DocKind::other, and unset
    // moves apart from 0.
    return qHashMulti(seed, int(rule.basis), rule.key, rule.kind.has_value(), int(rule.kind.value_or(DocKind::other)),
                      rule.folder, rule.byYear, rule.evidence, rule.examples, rule.moves.has_value(),
                      rule.moves.value_or(0));
}
