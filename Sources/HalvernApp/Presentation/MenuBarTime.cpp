/*
 * Turns a screenshot's age into a short phrase and joins it with the label and the application
 * into one detail line. The age is measured against the time the caller passes in.
 */
#include "HalvernApp/Presentation/MenuBarTime.h"

#include "HalvernApp/Presentation/DisplayFormat.h"
#include "HalvernApp/Presentation/LabelPresentation.h"

namespace MenuBarTime {

QString ago(const QDateTime &date, const QDateTime &now)
{
    // Negative for a future date, so the first branch takes it.
    const qint64 seconds = date.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("Just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    // The division drops the remainder: 7,199 seconds give "1h ago".
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("h ago");
    if (seconds < 604800)
        return QString::number(seconds / 86400) + QStringLiteral("d ago");
    return DisplayFormat::abbreviatedDate(date);
}

}

QString detailLine(const Screenshot &record, const QDateTime &now)
{
    return DisplayFormat::joined({record.category == Screenshot::Category::unknown ? QString() : shortName(record.category),
                                  record.sourceAppName.value_or(QString()), MenuBarTime::ago(record.createdAt, now)});
}
