#pragma once

// The iCalendar text (RFC 5545) of the reminders file, both ways. Only the reminders file
// uses it: components with their content lines, TEXT escaping, line folding at 75 octets,
// and the time zone definitions a local due time needs. Pure functions, any thread.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace ReminderCalendarFormat {

// One content line: "NAME;PARAMETERS:value", unfolded. The parameters are kept as
// written, without the leading ";".
struct Property
{
    QString name; // upper case
    QString parameters;
    QString value;

    // The value of one parameter, quotes removed; none when the line has no such parameter.
    std::optional<QString> parameter(const QString &parameterName) const;
};

struct Component
{
    QString name; // "VCALENDAR", "VTODO", ...
    QList<Property> properties;
    QList<Component> children;

    // The first property of that name.
    const Property *property(const QString &propertyName) const;
    Property *property(const QString &propertyName);
};

// The calendar in the text, or none when it is no calendar this reader can take back whole:
// not UTF-8, a line without a name or ":", components that do not nest, anything outside
// one VCALENDAR.
std::optional<Component> parse(const QByteArray &bytes);
// The text of the component with CRLF line ends, every line folded at 75 octets.
QByteArray serialize(const Component &component);

// TEXT values: "\", ";" and "," escaped, every line break written "\n", other control
// characters (which TEXT may not hold) turned into spaces. A document's text can never add a
// line, a property or a component this way.
QString escapeText(const QString &text);
QString unescapeText(const QString &text);

// "yyyyMMddTHHmmssZ" of a moment, and back.
QString utcText(const QDateTime &moment);
std::optional<QDateTime> fromUtcText(const QString &text);
// "yyyyMMddTHHmmss" of a local time as its clock shows it.
QString localText(const QDateTime &moment);
// A local "yyyyMMddTHHmmss" read in the zone.
std::optional<QDateTime> fromLocalText(const QString &text, const QTimeZone &zone);

// A VTIMEZONE for the zone whose observances define every moment from start to end.
Component timeZoneDefinition(const QTimeZone &zone, const QDateTime &start, const QDateTime &end);

}
