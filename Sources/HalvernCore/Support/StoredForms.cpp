#include "HalvernCore/Support/StoredForms.h"

#include <type_traits>

namespace StoredForms {

namespace {

// Read by hand: the library decodes two or more dates per row, and a regular expression
// plus QDate's format parser cost several microseconds each.
template <typename Text> std::optional<QDateTime> dateFrom(Text text)
{
    static constexpr char form[] = "dddd-dd-dd dd:dd:dd.ddd";
    if (text.size() != qsizetype(sizeof(form) - 1))
        return std::nullopt;
    const auto code = [&](qsizetype index) -> char16_t {
        if constexpr (std::is_same_v<Text, QStringView>)
            return text[index].unicode();
        else
            return char16_t(uchar(text[index]));
    };
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t character = code(index);
        if (form[index] == 'd' ? (character < u'0' || character > u'9') : character != char16_t(form[index]))
            return std::nullopt;
    }
    const auto number = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype index = from; index < from + count; ++index)
            value = value * 10 + (code(index) - u'0');
        return value;
    };
    // Date and time are checked apart and joined in UTC: reading them as one local time
    // would shift or drop times that fall into a daylight-saving gap of the process zone.
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(day, time, Qt::UTC);
}

} // namespace

QString dateText(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

std::optional<QDateTime> dateFromText(QStringView text)
{
    return dateFrom(text);
}

std::optional<QDateTime> dateFromText(QByteArrayView utf8)
{
    // The form is ASCII: a byte of a longer UTF-8 sequence matches no digit or separator.
    return dateFrom(utf8);
}

QByteArray uuidBytes(const QUuid &uuid)
{
    return uuid.toRfc4122();
}

std::optional<QUuid> uuidFromBytes(QByteArrayView bytes)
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
