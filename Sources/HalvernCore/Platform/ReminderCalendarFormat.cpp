/*
 * Turns iCalendar text into a tree of components and back, and converts the text, time and time
 * zone values held in it. parse() joins folded lines, splits each into name, parameters and value,
 * and keeps a stack of open components that BEGIN and END push and pop; serialize() walks the tree
 * the other way. Values stay raw in the tree in both directions, so callers apply the escaping and
 * time functions themselves. parse() is strict: a line it cannot make sense of fails the whole
 * input instead of being dropped.
 */
#include "HalvernCore/Platform/ReminderCalendarFormat.h"

#include <QMap>
#include <QStringDecoder>

#include <tuple>

namespace ReminderCalendarFormat {

namespace {

constexpr qsizetype foldWidth = 75; // octets per line, CRLF not counted

bool isNameCharacter(QChar character)
{
    return (character >= u'A' && character <= u'Z') || (character >= u'a' && character <= u'z')
        || (character >= u'0' && character <= u'9') || character == u'-';
}

// Content lines hold no control characters but the tab; we never write any.
bool hasControlCharacter(const QString &line)
{
    for (const QChar character : line) {
        if ((character.unicode() < 0x20 && character != u'\t') || character.unicode() == 0x7F)
            return true;
    }
    return false;
}

// Splits the bytes into logical lines: CRLF (or a bare LF) ends a line, and a line that
// starts with a space or a tab continues the one before it.
QList<QByteArray> unfoldedLines(const QByteArray &bytes)
{
    // Lines stay as bytes here because a fold may fall inside a UTF-8 sequence; parse() decodes
    // them once they are whole. A first line that starts with a space has nothing to continue, so
    // it becomes a line of its own, which parseLine() then refuses.
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        start = end + 1;
        if (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t') && !lines.isEmpty())
            lines.back().append(line.mid(1));
        else if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// "DUE;TZID=Europe/Berlin:20250301T090000" gives the name DUE, the parameters "TZID=Europe/Berlin"
// without their leading ";", and the rest after the colon as the value. The name is put in upper
// case, which the exact comparisons elsewhere depend on.
std::optional<Property> parseLine(const QString &line)
{
    Property property;
    qsizetype position = 0;
    while (position < line.size() && isNameCharacter(line[position]))
        ++position;
    if (position == 0)
        return std::nullopt;
    property.name = line.left(position).toUpper();
    const qsizetype parametersStart = position;
    // Parameters up to the first ":" outside quotes.
    bool quoted = false;
    while (position < line.size() && (quoted || line[position] != u':')) {
        if (line[position] == u'"')
            quoted = !quoted;
        ++position;
    }
    if (position >= line.size())
        return std::nullopt;
    const QString parameters = line.mid(parametersStart, position - parametersStart);
    if (!parameters.isEmpty() && !parameters.startsWith(u';'))
        return std::nullopt;
    property.parameters = parameters.mid(1);
    property.value = line.mid(position + 1);
    return property;
}

// A 200-octet ASCII line comes out as pieces of 75, 74 and 51 octets, the last two each after a
// leading space.
void appendFolded(QByteArray &out, const QByteArray &line)
{
    qsizetype start = 0;
    qsizetype width = foldWidth;
    while (line.size() - start > width) {
        qsizetype end = start + width;
        // Never cut inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
        while (end > start && (uchar(line[end]) & 0xC0) == 0x80)
            --end;
        out.append(line.mid(start, end - start));
        out.append("\r\n ");
        start = end;
        width = foldWidth - 1; // the leading space counts
    }
    out.append(line.mid(start));
    out.append("\r\n");
}

// Writes a component's properties ahead of its children, even if a file that was read had them
// mixed. Parameters and values go out as they stand, so a line break in them has to be escaped
// before this point.
void serializeInto(QByteArray &out, const Component &component)
{
    appendFolded(out, "BEGIN:" + component.name.toUtf8());
    for (const Property &property : component.properties) {
        QString line = property.name;
        if (!property.parameters.isEmpty())
            line += u';' + property.parameters;
        line += u':' + property.value;
        appendFolded(out, line.toUtf8());
    }
    for (const Component &child : component.children)
        serializeInto(out, child);
    appendFolded(out, "END:" + component.name.toUtf8());
}

// 19,800 seconds gives "+0530" and -12,600 gives "-0330". Seconds are added only when there are
// some, so 3,208 gives "+005328".
QString offsetText(int seconds)
{
    const QChar sign = seconds < 0 ? u'-' : u'+';
    const int magnitude = qAbs(seconds);
    QString text = QStringLiteral("%1%2%3")
                       .arg(sign)
                       .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
                       .arg(magnitude / 60 % 60, 2, 10, QLatin1Char('0'));
    if (magnitude % 60 != 0)
        text += QStringLiteral("%1").arg(magnitude % 60, 2, 10, QLatin1Char('0'));
    return text;
}

// The clock reading of a moment at a fixed offset, as iCalendar writes a local time.
QString clockText(const QDateTime &utc, int offsetSeconds)
{
    // The result is still marked as UTC after addSecs(), but its digits now read as the shifted
    // clock: 01:00 UTC with 3,600 seconds reads 02:00.
    return utc.toUTC().addSecs(offsetSeconds).toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

} // namespace

// Scans the raw parameter text on each call and returns the first match. A ";" inside quotes does
// not end a value, and one pair of surrounding quotes is taken off: TZID="a;b" gives a;b.
std::optional<QString> Property::parameter(const QString &parameterName) const
{
    qsizetype position = 0;
    while (position < parameters.size()) {
        const qsizetype equals = parameters.indexOf(u'=', position);
        if (equals < 0)
            return std::nullopt;
        const QString name = parameters.mid(position, equals - position);
        qsizetype end = equals + 1;
        bool quoted = false;
        while (end < parameters.size() && (quoted || parameters[end] != u';')) {
            if (parameters[end] == u'"')
                quoted = !quoted;
            ++end;
        }
        if (name.compare(parameterName, Qt::CaseInsensitive) == 0) {
            QString value = parameters.mid(equals + 1, end - equals - 1);
            if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
        position = end + 1;
    }
    return std::nullopt;
}

// Finds the first property of that name, compared exactly. The pointer leads into the properties
// list, so appending to or removing from that list can leave it dangling.
const Property *Component::property(const QString &propertyName) const
{
    for (const Property &candidate : properties) {
        if (candidate.name == propertyName)
            return &candidate;
    }
    return nullptr;
}

Property *Component::property(const QString &propertyName)
{
    return const_cast<Property *>(std::as_const(*this).property(propertyName));
}

std::optional<Component> parse(const QByteArray &bytes)
{
    // The components still open, innermost last. A finished one moves into the children of the one
    // below it, or becomes the result if it was the outermost.
    QList<Component> open;
    std::optional<Component> calendar;
    for (const QByteArray &rawLine : unfoldedLines(bytes)) {
        if (calendar)
            return std::nullopt; // something after the calendar's end
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString line = decoder(rawLine);
        if (decoder.hasError() || hasControlCharacter(line))
            return std::nullopt;
        const std::optional<Property> property = parseLine(line);
        if (!property)
            return std::nullopt;
        if (property->name == u"BEGIN") {
            const QString name = property->value.trimmed().toUpper();
            if (name.isEmpty() || (open.isEmpty() && name != u"VCALENDAR"))
                return std::nullopt;
            open.append(Component{ name, {}, {} });
        } else if (property->name == u"END") {
            if (open.isEmpty() || open.back().name != property->value.trimmed().toUpper())
                return std::nullopt;
            Component finished = open.takeLast();
            if (open.isEmpty())
                calendar = std::move(finished);
            else
                open.back().children.append(std::move(finished));
        } else {
            if (open.isEmpty())
                return std::nullopt;
            open.back().properties.append(*property);
        }
    }
    // A BEGIN without its END fails here. Empty input passes this test but leaves calendar unset,
    // so it also returns nothing.
    if (!open.isEmpty())
        return std::nullopt;
    return calendar;
}

QByteArray serialize(const Component &component)
{
    QByteArray out;
    serializeInto(out, component);
    return out;
}

// Makes a text fit on one content line: "Milk, eggs", CRLF, "bread" becomes "Milk\, eggs\nbread",
// with the CRLF counted as one break.
QString escapeText(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text[index];
        switch (character.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u';':
            escaped += QStringLiteral("\\;");
            break;
        case u',':
            escaped += QStringLiteral("\\,");
            break;
        case u'\r':
            escaped += QStringLiteral("\\n");
            if (index + 1 < text.size() && text[index + 1] == u'\n')
                ++index;
            break;
        case u'\n':
        case 0x2028: // line and paragraph separators end lines for some readers
        case 0x2029:
            escaped += QStringLiteral("\\n");
            break;
        default:
            // The characters replaced by a space here are ones hasControlCharacter() refuses; left
            // in, they would make parse() reject the whole file later.
            if (character == u'\t' || (character.unicode() >= 0x20 && character.unicode() != 0x7F))
                escaped += character;
            else
                escaped += u' ';
        }
    }
    return escaped;
}

// Takes each backslash together with the character after it in a single pass, so "\\n" is read as
// a backslash and the letter n, not as a line break.
QString unescapeText(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text[index];
        if (character != u'\\' || index + 1 == text.size()) {
            plain += character;
            continue;
        }
        const QChar next = text[++index];
        plain += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
    }
    return plain;
}

QString utcText(const QDateTime &moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

std::optional<QDateTime> fromUtcText(const QString &text)
{
    if (text.size() != 16 || !text.endsWith(u'Z'))
        return std::nullopt;
    QDateTime moment = QDateTime::fromString(text.left(15), QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (!moment.isValid())
        return std::nullopt;
    moment.setTimeZone(QTimeZone::utc());
    return moment;
}

// Writes the clock reading in the moment's own zone and keeps no trace of which zone that was, so
// the caller converts first and records the zone elsewhere.
QString localText(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

std::optional<QDateTime> fromLocalText(const QString &text, const QTimeZone &zone)
{
    if (text.size() != 15)
        return std::nullopt;
    const QDateTime clock = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (!clock.isValid())
        return std::nullopt;
    const QDateTime moment(clock.date(), clock.time(), zone);
    return moment.isValid() ? std::optional(moment) : std::nullopt;
}

Component timeZoneDefinition(const QTimeZone &zone, const QDateTime &start, const QDateTime &end)
{
    Component definition{ QStringLiteral("VTIMEZONE"), { { QStringLiteral("TZID"), {}, QString::fromUtf8(zone.id()) } }, {} };

    QList<QTimeZone::OffsetData> transitions;
    // One second is added because previousTransition() looks strictly before the given moment, and
    // a change exactly at start must count as in effect.
    const QTimeZone::OffsetData inEffect = zone.previousTransition(start.addSecs(1));
    if (inEffect.atUtc.isValid())
        transitions.append(inEffect);
    for (const QTimeZone::OffsetData &transition : zone.transitions(start, end)) {
        // transitions() can return the change at start again, so only later ones are added; the
        // list stays in ascending order without duplicates.
        if (transitions.isEmpty() || transition.atUtc > transitions.back().atUtc)
            transitions.append(transition);
    }

    // No change was found, as for UTC: a single observance with equal offsets before and after
    // states the fixed offset.
    if (transitions.isEmpty()) {
        const int offset = zone.offsetFromUtc(start);
        const QString offsetValue = offsetText(offset);
        definition.children.append(Component{ QStringLiteral("STANDARD"),
            { { QStringLiteral("DTSTART"), {}, QStringLiteral("19700101T000000") },
                { QStringLiteral("TZOFFSETFROM"), {}, offsetValue }, { QStringLiteral("TZOFFSETTO"), {}, offsetValue } },
            {} });
        return definition;
    }

    // One observance per kind of change: its first onset as DTSTART, the others as RDATEs.
    using Key = std::tuple<bool, int, int, QString>;
    QMap<Key, QStringList> onsets;
    // QMap sorts by key, so this list keeps the kinds of change in the sequence they first occur.
    QList<Key> order;
    for (const QTimeZone::OffsetData &transition : transitions) {
        // The offset just before the change, since an onset is written on the old clock: Berlin's
        // change at 01:00 UTC on 30 March 2025 goes from 3,600 to 7,200 seconds and is written as
        // 20250330T020000.
        const int offsetFrom = zone.offsetFromUtc(transition.atUtc.addSecs(-1));
        const Key key{ transition.daylightTimeOffset != 0, offsetFrom, transition.offsetFromUtc, transition.abbreviation };
        if (!onsets.contains(key))
            order.append(key);
        onsets[key].append(clockText(transition.atUtc, offsetFrom));
    }
    for (const Key &key : order) {
        const auto &[daylight, offsetFrom, offsetTo, abbreviation] = key;
        const QStringList &times = onsets.value(key);
        Component observance{ daylight ? QStringLiteral("DAYLIGHT") : QStringLiteral("STANDARD"),
            { { QStringLiteral("DTSTART"), {}, times.front() },
                { QStringLiteral("TZOFFSETFROM"), {}, offsetText(offsetFrom) },
                { QStringLiteral("TZOFFSETTO"), {}, offsetText(offsetTo) } },
            {} };
        if (times.size() > 1)
            observance.properties.append({ QStringLiteral("RDATE"), {}, times.mid(1).join(u',') });
        if (!abbreviation.isEmpty())
            observance.properties.append({ QStringLiteral("TZNAME"), {}, escapeText(abbreviation) });
        definition.children.append(std::move(observance));
    }
    return definition;
}

}
