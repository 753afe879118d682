#include "HalvernCore/Support/LocalizedDate.h"

#include <QRegularExpression>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace LocalizedDate {

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Qt's "C" locale has no ICU counterpart; the POSIX English one reads the same.
icu::Locale toIcu(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toUtf8().constData());
}

// ICU knows the zone by its IANA id. A zone ICU does not know (Qt's "UTC+02:00" forms, or a
// system zone read from /etc/localtime without a name) is kept at its offset for that
// instant, so the wall-clock time is right even where a zone name cannot be.
std::unique_ptr<icu::TimeZone> toIcu(const QTimeZone &zone, const QDateTime &date)
{
    if (zone.isValid()) {
        std::unique_ptr<icu::TimeZone> known(icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(zone.id()))));
        if (known && *known != icu::TimeZone::getUnknown())
            return known;
        return std::make_unique<icu::SimpleTimeZone>(zone.offsetFromUtc(date) * 1000, toIcu(QString::fromUtf8(zone.id())));
    }
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(toIcu(QStringLiteral("UTC"))));
}

UDate toUDate(const QDateTime &date)
{
    return UDate(date.toMSecsSinceEpoch());
}

std::optional<QString> write(icu::DateFormat &formatter, const QDateTime &date, const QTimeZone &zone)
{
    formatter.adoptTimeZone(toIcu(zone, date).release());
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // The overload with a status is the one that reports a pattern letter ICU cannot write.
    formatter.format(toUDate(date), text, nullptr, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromIcu(text);
}

QString writeStyle(icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle, const QDateTime &date,
                   const QLocale &locale)
{
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, toIcu(locale)));
    if (!formatter)
        return date.toLocalTime().toString(Qt::ISODate);
    return write(*formatter, date, QTimeZone::systemTimeZone()).value_or(QString());
}

}

std::optional<QString> format(const QDateTime &date, const QString &pattern, const QString &localeName,
                              const QTimeZone &zone)
{
    if (!date.isValid())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(toIcu(pattern), icu::Locale(localeName.toUtf8().constData()), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return write(formatter, date, zone);
}

QString fullDateShortTime(const QDateTime &date, const QLocale &locale)
{
    if (!date.isValid())
        return QString();
    return writeStyle(icu::DateFormat::kFull, icu::DateFormat::kShort, date, locale);
}

QString mediumDate(const QDateTime &date, const QLocale &locale)
{
    if (!date.isValid())
        return QString();
    return writeStyle(icu::DateFormat::kMedium, icu::DateFormat::kNone, date, locale);
}

QString abbreviatedDate(const QDateTime &date, const QLocale &locale)
{
    // Qt has no medium style of its own: "dddd, MMMM d, yyyy" becomes "MMM d, yyyy".
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("^dddd[,\\s\u060C]*|[,\\s\u060C]*dddd$"));
    pattern.remove(weekday);
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date.toLocalTime().date(), pattern.trimmed());
}

QString mediumDateShortTime(const QDateTime &date, const QLocale &locale)
{
    if (!date.isValid())
        return QString();
    return writeStyle(icu::DateFormat::kMedium, icu::DateFormat::kShort, date, locale);
}

}
