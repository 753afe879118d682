#include "HalvernCore/Database/StoredValues.h"

#include "HalvernCore/Support/StoredForms.h"

#include <QJsonDocument>

#include <cmath>

namespace StoredValues {

void failReading(const char *name, const char *expected)
{
    throw DecodingError(QStringLiteral("The column \"%1\" does not hold %2.")
                            .arg(QLatin1StringView(name), QLatin1StringView(expected)));
}

QString jsonText(const QJsonArray &array)
{
    // QJsonObject keeps its keys sorted, so objects come out as a sorted-keys encoder
    // writes them. A "/" can only stand inside a string in JSON text, so replacing every
    // one gives the escaped form.
    QString text = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    text.replace(QLatin1Char('/'), QLatin1StringView("\\/"));
    return text;
}

QJsonArray jsonArray(const QString &text, const char *column)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        failReading(column, "a JSON list");
    return document.array();
}

void bind(Statement &statement, int index, const QString &value)
{
    statement.bindText(index, value);
}

void bind(Statement &statement, int index, bool value)
{
    statement.bindInteger(index, value ? 1 : 0);
}

void bind(Statement &statement, int index, double value)
{
    statement.bindReal(index, value);
}

void bind(Statement &statement, int index, const QUuid &value)
{
    statement.bindBlob(index, StoredForms::uuidBytes(value));
}

void bind(Statement &statement, int index, const QDateTime &value)
{
    // An invalid date has no stored form; NULL lets a NOT NULL column refuse it.
    if (!value.isValid())
        statement.bindNull(index);
    else
        statement.bindText(index, StoredForms::dateText(value));
}

void bind(Statement &statement, int index, const QByteArray &value)
{
    statement.bindBlob(index, value);
}

void read(const Statement &statement, int column, QString &value, const char *name)
{
    switch (statement.columnType(column)) {
    case Statement::ColumnType::text:
    case Statement::ColumnType::blob:
        value = statement.sharedText(column);
        return;
    default:
        failReading(name, "a text");
    }
}

void read(const Statement &statement, int column, bool &value, const char *name)
{
    switch (statement.columnType(column)) {
    case Statement::ColumnType::integer:
        value = statement.integer(column) != 0;
        return;
    case Statement::ColumnType::real:
        value = statement.real(column) != 0;
        return;
    default:
        failReading(name, "a flag");
    }
}

void read(const Statement &statement, int column, double &value, const char *name)
{
    switch (statement.columnType(column)) {
    case Statement::ColumnType::integer:
    case Statement::ColumnType::real:
        value = statement.real(column);
        return;
    default:
        failReading(name, "a number");
    }
}

void read(const Statement &statement, int column, qint64 &value, const char *name)
{
    switch (statement.columnType(column)) {
    case Statement::ColumnType::integer:
        value = statement.integer(column);
        return;
    case Statement::ColumnType::real: {
        const double number = statement.real(column);
        if (number != std::trunc(number) || number < -9.2e18 || number > 9.2e18)
            failReading(name, "a whole number");
        value = static_cast<qint64>(number);
        return;
    }
    default:
        failReading(name, "a whole number");
    }
}

void read(const Statement &statement, int column, QUuid &value, const char *name)
{
    std::optional<QUuid> parsed;
    if (statement.columnType(column) == Statement::ColumnType::blob)
        parsed = StoredForms::uuidFromBytes(statement.blob(column));
    else if (statement.columnType(column) == Statement::ColumnType::text)
        parsed = StoredForms::uuidFromText(statement.text(column));
    if (!parsed)
        failReading(name, "a UUID");
    value = *parsed;
}

void read(const Statement &statement, int column, QDateTime &value, const char *name)
{
    std::optional<QDateTime> parsed;
    if (statement.columnType(column) == Statement::ColumnType::text)
        parsed = StoredForms::dateFromText(statement.text(column));
    if (!parsed)
        failReading(name, "a point in time");
    value = *parsed;
}

void read(const Statement &statement, int column, QByteArray &value, const char *name)
{
    switch (statement.columnType(column)) {
    case Statement::ColumnType::blob:
    case Statement::ColumnType::text:
        value = statement.blob(column);
        return;
    default:
        failReading(name, "bytes");
    }
}

} // namespace StoredValues
