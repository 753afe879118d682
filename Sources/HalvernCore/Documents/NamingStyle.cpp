/*
 * Applies a learned naming style to file names and carries it to and from JSON. Both JSON
 * directions run through the one field list in visitFields, so keys written and keys read cannot
 * drift apart.
 */
#include "HalvernCore/Documents/NamingStyle.h"

#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Support/JsonCodec.h"

#include <QHashFunctions>
#include <QStringList>

namespace {

// clang-format off
template <typename Record, typename Visitor>
void visitFields(Record &style, Visitor &&visit)
{
    visit("separator",  style.separator);
    visit("lowercase",  style.lowercase);
    visit("dateFormat", style.dateFormat);
    visit("dateFirst",  style.dateFirst);
}
// clang-format on

}

QString NamingStyle::apply(const QString &fileName) const
{
    // The extension is split off first so neither step below touches it: with lowercase set and
    // "_" as separator, "My Scan.PDF" becomes "my_scan.PDF".
    const QString extension = DocumentFiling::pathExtension(fileName);
    QString base = DocumentFiling::deletingPathExtension(fileName);
    if (lowercase)
        base = base.toLower();
    if (separator != QLatin1StringView(" "))
        base.replace(u' ', separator);
    return extension.isEmpty() ? base : base + u'.' + extension;
}

QString NamingStyle::example() const
{
    QStringList words{QStringLiteral("Uber"), QStringLiteral("receipt"), QStringLiteral("$23.40")};
    if (lowercase) {
        for (QString &word : words)
            word = word.toLower();
    }
    return words.join(separator);
}

QJsonObject NamingStyle::toJson() const
{
    QJsonObject object;
    visitFields(*this, JsonCodec::Writer{object});
    return object;
}

NamingStyle NamingStyle::fromJson(const QJsonObject &object)
{
    NamingStyle style;
    // An exception thrown here discards the local style, so callers never receive a half-filled
    // one.
    visitFields(style, JsonCodec::Reader{object});
    return style;
}

size_t qHash(const NamingStyle &style, size_t seed) noexcept
{
    // An absent dateFormat hashes as an empty string, so has_value() is mixed in to tell it from a
    // present but empty one, which operator== also treats as different.
    return qHashMulti(seed, style.separator, style.lowercase, style.dateFormat.value_or(QString()),
                      style.dateFormat.has_value(), style.dateFirst);
}
