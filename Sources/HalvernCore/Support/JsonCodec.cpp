/*
 * Converts single values to and from QJsonValue; the header's Writer, Reader and list templates
 * reach these overloads for each field or element of a matching type. Every decode here tests the
 * JSON kind first and assigns its output only once the checks have passed, so a throw leaves the
 * caller's variable as it was. Failures go through failDecoding, which does not return, so the
 * lines after it can rely on the value.
 */
#include "HalvernCore/Support/JsonCodec.h"

#include "HalvernCore/Support/StoredForms.h"

#include <cmath>
#include <limits>

namespace JsonCodec {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since 1970, the origin of every JSON time.
constexpr qint64 referenceDateMSecs = 978307200000;

// Far beyond any real date, and small enough that the milliseconds fit in 64 bits.
constexpr double largestSeconds = 1e14;

} // namespace

void failDecoding(const char *key, const char *expected)
{
    throw DecodingError(QStringLiteral("The value of \"%1\" is not %2.")
                            .arg(QLatin1StringView(key), QLatin1StringView(expected)));
}

QJsonValue encode(const QString &text)
{
    return text;
}

QJsonValue encode(bool flag)
{
    return flag;
}

QJsonValue encode(double number)
{
    if (!std::isfinite(number))
        throw EncodingError(QStringLiteral("A number that is not finite has no JSON form."));
    return number;
}

QJsonValue encode(const QUuid &uuid)
{
    return StoredForms::uuidText(uuid);
}

QJsonValue encode(const QDateTime &date)
{
    if (!date.isValid())
        throw EncodingError(QStringLiteral("An invalid point in time has no JSON form."));
    // The origin is subtracted in whole milliseconds and the division comes last: 978307201500 ms
    // since 1970 is written as 1.5.
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

void decode(const QJsonValue &value, QString &text, const char *key)
{
    if (!value.isString())
        failDecoding(key, "a text");
    text = value.toString();
}

void decode(const QJsonValue &value, bool &flag, const char *key)
{
    if (!value.isBool())
        failDecoding(key, "true or false");
    flag = value.toBool();
}

void decode(const QJsonValue &value, double &number, const char *key)
{
    if (!value.isDouble())
        failDecoding(key, "a number");
    number = value.toDouble();
}

void decode(const QJsonValue &value, qint64 &number, const char *key)
{
    if (!value.isDouble())
        failDecoding(key, "a whole number");
    // Qt keeps a JSON integer as a 64-bit integer and anything else as a double; toInteger
    // gives the fallback for a double with a fraction or out of range.
    constexpr qint64 notWhole = std::numeric_limits<qint64>::min();
    const qint64 whole = value.toInteger(notWhole);
    // The fallback is itself a valid 64-bit integer, so the second test separates the two cases.
    // 3.5 yields the fallback but differs from it as a double and fails; a stored -2^63 equals it
    // and is accepted.
    if (whole == notWhole && value.toDouble() != static_cast<double>(notWhole))
        failDecoding(key, "a whole number");
    number = whole;
}

QJsonValue encode(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

void decode(const QJsonValue &value, QByteArray &bytes, const char *key)
{
    const auto decoded = value.isString() ? QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                                           QByteArray::AbortOnBase64DecodingErrors)
                                          : QByteArray::FromBase64Result{};
    // The empty result made for a non-string counts as a success, so the kind has to be tested
    // again here.
    if (!value.isString() || !decoded)
        failDecoding(key, "base64 text");
    bytes = *decoded;
}

void decode(const QJsonValue &value, QUuid &uuid, const char *key)
{
    const auto parsed = value.isString() ? StoredForms::uuidFromText(value.toString()) : std::nullopt;
    if (!parsed)
        failDecoding(key, "a UUID");
    uuid = *parsed;
}

void decode(const QJsonValue &value, QDateTime &date, const char *key)
{
    // The bound has to be tested before the multiplication below, because llround gives no defined
    // result for a value outside its range.
    if (!value.isDouble() || std::fabs(value.toDouble()) > largestSeconds)
        failDecoding(key, "a point in time");
    // Rounds instead of truncating: a fraction such as 0.001 has no exact double, so the product
    // can fall just short of the whole millisecond.
    const auto milliseconds = static_cast<qint64>(std::llround(value.toDouble() * 1000.0));
    date = QDateTime::fromMSecsSinceEpoch(referenceDateMSecs + milliseconds, Qt::UTC);
}

} // namespace JsonCodec
