#include "StoredForms.h"

#include <QRegularExpression>


namespace StoredForms {

QString dateText(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

std::optional<QDateTime> dateFromText(QStringView text)
{
    // QDateTime's parser accepts more than the form (other digits counts, for one).
    static const QRegularExpression exactForm(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}$"));
    if (!exactForm.match(text).hasMatch())
        return std::nullopt;
    // Date and time are read apart and joined in UTC: reading them as one local time
    // would shift or drop times that fall into a daylight-saving gap of the process zone.
    const QDate day = QDate::fromString(text.first(10).toString(), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.sliced(11).toString(), QStringLiteral("HH:mm:ss.zzz"));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time, Qt::UTC);
}

QByteArray uuidBytes(const QUuid &uuid)
{
    return uuid.toRfc4122();
}

std::optional<QUuid> uuidFromBytes(const QByteArray &bytes)
{
    if (bytes.size() != 16)
        return std::nullopt;
    return QUuid::fromRfc4122(bytes);
}

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != QLatin1StringView("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

}
