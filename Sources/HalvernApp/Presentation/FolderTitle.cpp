/*
 * Shortens a folder path to a title and a date to a day phrase. Folder titles are cut from the
 * path's text alone, without a look at the disk; day phrases compare local calendar dates.
 */
#include "HalvernApp/Presentation/FolderTitle.h"

#include "HalvernApp/Presentation/DisplayFormat.h"

#include <QRegularExpression>

namespace {

// The last component of a path, trailing slashes ignored.
QString lastComponent(QStringView path)
{
    while (path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1).toString();
}

QStringView parentOf(QStringView path)
{
    while (path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringView() : path.left(slash);
}

}

QString folderTitle(const QString &path)
{
    const QString name = lastComponent(path);
    // The whole name must match, so "2024 old" is no year folder. The option lets \d match digits
    // of other scripts too.
    static const QRegularExpression yearFolder(QStringLiteral("^\\d{4}(-\\d{2,4})?$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    if (name.isEmpty() || !yearFolder.match(name).hasMatch())
        return name;
    const QString parent = lastComponent(parentOf(path));
    // "/2024" has no named parent and stays "2024".
    return parent.isEmpty() ? name : parent + u' ' + name;
}

namespace Discovery {

QString relative(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid() || !now.isValid())
        return QStringLiteral("today");

    const QDate today = now.toLocalTime().date();
    const QDateTime local = date.toLocalTime();
    // Counts calendar dates, not spans of 24 hours. Yesterday at 15:00 gives -1, is raised to 0
    // below and reads "today"; yesterday at 00:00 stays at -1 and is shown as a date.
    qint64 days = today.daysTo(local.date());
    // Before today, a moment after the start of its day is less than that many whole days
    // before today's midnight.
    if (days < 0 && local.time() > QTime(0, 0))
        ++days;

    if (days == 0)
        return QStringLiteral("today");
    if (days == 1)
        return QStringLiteral("tomorrow");
    if (days >= 2 && days <= 13)
        return QStringLiteral("in %1 days").arg(days);
    return QStringLiteral("on ") + DisplayFormat::abbreviatedDate(date);
}

}
