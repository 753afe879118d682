/*
 * Turns counts, sizes, dates, amounts and folder paths into the wording the interface shows.
 * Counts, sizes and dates take their style from a QLocale built at the call, while the English
 * words around them are fixed here. A relative date takes two steps: namedRelative splits the gap
 * between two moments into calendar units, and unitPhrase words the largest that is not zero.
 */
#include "HalvernApp/Presentation/DisplayFormat.h"

#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Support/Decimal.h"
#include "HalvernCore/Support/LocalizedDate.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

struct Unit
{
    qint64 amount;
    const char *singular;
    const char *previous; // the named form of -1
    const char *next; // the named form of +1
};

// The sign gives the direction. One unit either way takes its named form where the table has one;
// hours, minutes and seconds have none, so -1 hour is counted as "1 hour ago".
QString unitPhrase(const Unit &unit)
{
    const qint64 magnitude = qAbs(unit.amount);
    if (unit.amount == -1 && unit.previous)
        return QString::fromLatin1(unit.previous);
    if (unit.amount == 1 && unit.next)
        return QString::fromLatin1(unit.next);
    const QString counted = QLocale().toString(magnitude) + u' ' + QString::fromLatin1(unit.singular)
        + (magnitude == 1 ? QString() : QStringLiteral("s"));
    return unit.amount < 0 ? counted + QStringLiteral(" ago") : QStringLiteral("in ") + counted;
}

}

namespace DisplayFormat {

QString fileCount(qint64 count)
{
    if (count == 1)
        return QStringLiteral("1 file");
    return QLocale().toString(count) + QStringLiteral(" files");
}

QString joined(const QStringList &parts)
{
    QStringList present;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    return present.join(separator);
}

QString abbreviatedDate(const QDateTime &date)
{
    return LocalizedDate::abbreviatedDate(date, QLocale());
}

QString dateWithShortTime(const QDateTime &date)
{
    const QLocale locale;
    return abbreviatedDate(date) + QStringLiteral(", ") + locale.toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

QString byteSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString namedRelative(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid() || !now.isValid())
        return QStringLiteral("now");

    // Calendar components from now to the date, largest first, as a calendar counts them:
    // whole years, then months, weeks and days, then the time of day.
    const QDateTime from = now.toLocalTime();
    const QDateTime to = date.toLocalTime();
    const bool past = to < from;
    const QDateTime earlier = past ? to : from;
    const QDateTime later = past ? from : to;
    const int sign = past ? -1 : 1;

    // The difference of month numbers ignores the day and can be one too high. From 31 January to
    // 1 March it is 2, but two months on is 31 March, past the later date, so it drops to 1.
    int months = (later.date().year() - earlier.date().year()) * 12 + later.date().month() - earlier.date().month();
    if (earlier.addMonths(months) > later)
        --months;
    const QDateTime afterMonths = earlier.addMonths(months);
    // The same correction for the time of day: 22:00 to 08:00 the next morning counts 1 day, drops
    // to 0 and leaves 36000 seconds, which is 10 hours.
    qint64 days = afterMonths.date().daysTo(later.date());
    if (afterMonths.addDays(days) > later)
        --days;
    const qint64 seconds = afterMonths.addDays(days).secsTo(later);

    // The order matters, since the first amount that is not zero is the only one worded: 10 days
    // back gives -1 week and -3 days, and reads "last week".
    const Unit units[] = {
        {sign * (months / 12), "year", "last year", "next year"},
        {sign * (months % 12), "month", "last month", "next month"},
        {sign * (days / 7), "week", "last week", "next week"},
        {sign * (days % 7), "day", "yesterday", "tomorrow"},
        {sign * (seconds / 3600), "hour", nullptr, nullptr},
        {sign * (seconds % 3600 / 60), "minute", nullptr, nullptr},
        {sign * (seconds % 60), "second", nullptr, nullptr},
    };
    for (const Unit &unit : units) {
        if (unit.amount != 0)
            return unitPhrase(unit);
    }
    return QStringLiteral("now");
}

}

QString DisplayFormat::money(double amount, const std::optional<QString> &currency)
{
    // The 'f' format keeps large amounts free of an exponent, and the shortest text that reads
    // back as the same double gives "1234.5" without a binary tail.
    const QString text = QString::number(amount, 'f', QLocale::FloatingPointShortest);
    if (const std::optional<Decimal> exact = Decimal::fromString(text))
        return DocumentFiling::moneyString(*exact, currency);
    // Text that Decimal does not accept is shown as it is, without the currency.
    return text;
}

QString DisplayFormat::folderNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths) {
        QString trimmed = path;
        // A lone "/" keeps its slash; it has no last name, so the path itself is shown.
        while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
            trimmed.chop(1);
        const QString name = trimmed.section(u'/', -1);
        const QString shown = name.isEmpty() ? trimmed : name;
        if (!names.contains(shown))
            names.append(shown);
    }
    // An empty list gives an empty string here, so takeLast below has at least two names to work
    // on.
    if (names.size() <= 1)
        return names.value(0);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}
