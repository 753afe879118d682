#pragma once

// The stored forms of values that the library database, the full-text table and
// brenwick all rely on. Every writer uses these functions, so the forms exist once.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace StoredForms {

// Points in time: "yyyy-MM-dd HH:mm:ss.SSS" in UTC, Gregorian, digits only. The library
// compares and sorts these texts as plain text, so no other form may ever be written.
QString dateText(const QDateTime &date);
// Reads exactly the form above (as UTC); none for any other text.
std::optional<QDateTime> dateFromText(QStringView text);
// The same from the stored UTF-8 bytes, with no string made on the way.
std::optional<QDateTime> dateFromText(QByteArrayView utf8);

// Record identifiers: the 16 bytes in standard order for table columns...
QByteArray uuidBytes(const QUuid &uuid);
std::optional<QUuid> uuidFromBytes(QByteArrayView bytes);
// ...and 36 upper-case characters with dashes for the full-text table and JSON.
QString uuidText(const QUuid &uuid);
// Reads the 8-4-4-4-12 form in either letter case; none for any other text.
std::optional<QUuid> uuidFromText(QStringView text);

}
