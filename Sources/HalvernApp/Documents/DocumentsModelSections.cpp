#include "HalvernApp/Documents/DocumentsModel.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace {

qint64 dayStart(const QDate &day)
{
    return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
}

// A title and the moments it covers, [from, to): every moment inside has that title.
struct Span
{
    qint64 from = 0;
    qint64 to = 0;
    QString title;

    bool holds(qint64 moment) const { return moment >= from && moment < to; }
};

// The span of a valid moment, by the age of its day in local time.
Span spanOf(const QDateTime &date, const QDate &today, const QLocale &locale)
{
    constexpr qint64 always = std::numeric_limits<qint64>::max();
    const QDate day = date.toLocalTime().date();
    const qint64 age = day.daysTo(today);
    if (age <= 0)
        return {dayStart(today), always, QStringLiteral("Today")};
    if (age == 1)
        return {dayStart(today.addDays(-1)), dayStart(today), QStringLiteral("Yesterday")};
    if (age <= 6)
        return {dayStart(today.addDays(-6)), dayStart(today.addDays(-1)), QStringLiteral("Previous 7 Days")};
    if (age <= 29)
        return {dayStart(today.addDays(-29)), dayStart(today.addDays(-6)), QStringLiteral("Previous 30 Days")};
    const QDate first(day.year(), day.month(), 1);
    return {dayStart(first), std::min(dayStart(first.addMonths(1)), dayStart(today.addDays(-29))),
            locale.toString(day, QStringLiteral("MMMM yyyy"))};
}

}

QList<DocumentsModel::Section> DocumentsModel::group(const DocumentRows &rows, const FilesPlace &place,
                                                     bool searching, const QDateTime &now)
{
    using Case = FilesPlace::Case;
    const Case which = place.which();
    if (searching || which == Case::notSure || which == Case::comingUp || which == Case::cleanUp)
        return {Section{QString(), rows}};

    const QDate today = now.toLocalTime().date();
    const QLocale locale;
    const bool byFiling = which == Case::recent;

    QList<Section> sections;
    QHash<QString, qsizetype> sectionOfTitle;
    // Lists run by date, so neighbours mostly share a title: it is worked out (a time-zone
    // conversion and a month name) only when a row falls outside the last one's span.
    Span last;
    qsizetype lastSection = -1;
    const auto sectionFor = [&](const QString &title) {
        auto found = sectionOfTitle.constFind(title);
        if (found == sectionOfTitle.constEnd()) {
            found = sectionOfTitle.insert(title, sections.size());
            sections.append(Section{title, {}});
        }
        return *found;
    };
    for (const DocumentRow &row : rows) {
        const QDateTime &date = byFiling ? row->facts.updatedAt : row->item.createdAt;
        qsizetype section = -1;
        if (!date.isValid()) {
            section = sectionFor(QStringLiteral("Today"));
        } else {
            const qint64 moment = date.toMSecsSinceEpoch();
            if (lastSection < 0 || !last.holds(moment)) {
                last = spanOf(date, today, locale);
                lastSection = sectionFor(last.title);
            }
            section = lastSection;
        }
        sections[section].rows.append(row);
    }
    return sections;
}
