#include "ScreenshotLocation.h"

ScreenshotLocation &ScreenshotLocation::shared()
{
    static ScreenshotLocation location;
    return location;
}

void ScreenshotLocation::set(const QString &)
{
    throw ScreenshotLocationError(QStringLiteral("The desktop's screenshot tool cannot be told where to save"));
}
