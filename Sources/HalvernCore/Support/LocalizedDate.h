#pragma once

// Dates written for people, through ICU: Unicode date-pattern letters as a person types
// them (Qt's own letters differ for E, a, h and D) and the locale's standard styles. Pure
// and callable from any thread; ICU's formatters are made per call.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace LocalizedDate {

// The date in `zone` written with a Unicode date pattern ("MMMM yyyy", "EEEE") under the
// ICU locale `localeName`. The default locale, "en_US_POSIX", gives English month and day
// names whatever the person's language. None when ICU refuses the pattern.
std::optional<QString> format(const QDateTime &date, const QString &pattern,
                              const QString &localeName = QStringLiteral("en_US_POSIX"),
                              const QTimeZone &zone = QTimeZone::systemTimeZone());

// ICU's full date style with its short time style in the local time zone, in the person's
// language: "Friday, March 7, 2025 at 9:05 AM".
QString fullDateShortTime(const QDateTime &date, const QLocale &locale = QLocale::system());

// ICU's medium date style in the local time zone: "Mar 7, 2025".
QString mediumDate(const QDateTime &date, const QLocale &locale = QLocale::system());

// The date without time as every window writes it: the locale's long date without its
// weekday, the month abbreviated ("Mar 7, 2025", "7 Mar 2025", "7. März 2025"), in the
// local time zone.
QString abbreviatedDate(const QDateTime &date, const QLocale &locale = QLocale());

// ICU's medium date style with its short time style in the local time zone:
// "Mar 7, 2025, 9:05 AM".
QString mediumDateShortTime(const QDateTime &date, const QLocale &locale = QLocale::system());

}
