/*
 * Cuts an ordered list of documents into headed sections in one pass. group() asks sectionTitle()
 * for each row's heading and adds the row to the section of that title, opening one at the title's
 * first row. Sections therefore stand in the order their first rows come, and the caller must have
 * sorted the rows already.
 */
#include "DocumentsModel.h"

#include <QHash>
#include <QLocale>

const QList<Screenshot::Category> DocumentsModel::kinds = {
    Screenshot::Category::finance, Screenshot::Category::travel,    Screenshot::Category::identity,
    Screenshot::Category::health,  Screenshot::Category::work,      Screenshot::Category::home,
    Screenshot::Category::installer, Screenshot::Category::media,
};

namespace {

// Ages are counted in local calendar days, not in hours: at 00:01, a file from 23:59 is
// "Yesterday". A missing or future date counts as today. On 31 March, 25 March is 6 days old and
// ends the 7 days, 2 March is 29 and ends the 30, and 1 March goes under its month.
QString sectionTitle(const QDateTime &date, const QDate &today, const QLocale &locale)
{
    if (!date.isValid())
        return QStringLiteral("Today");
    const QDate day = date.toLocalTime().date();
    const qint64 age = day.daysTo(today);
    if (age <= 0)
        return QStringLiteral("Today");
    if (age == 1)
        return QStringLiteral("Yesterday");
    if (age <= 6)
        return QStringLiteral("Previous 7 Days");
    if (age <= 29)
        return QStringLiteral("Previous 30 Days");
    return locale.toString(day, QStringLiteral("MMMM yyyy"));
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
    // Holds positions rather than pointers, since appending a section can move the others.
    QHash<QString, qsizetype> sectionOfTitle;
    for (const DocumentRow &row : rows) {
        const QString title = sectionTitle(byFiling ? row->facts.updatedAt : row->item.createdAt, today, locale);
        auto found = sectionOfTitle.constFind(title);
        if (found == sectionOfTitle.constEnd()) {
            found = sectionOfTitle.insert(title, sections.size());
            sections.append(Section{title, {}});
        }
        sections[*found].rows.append(row);
    }
    return sections;
}
