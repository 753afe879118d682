#include "HalvernCore/Database/StoredValues.h"

#include "HalvernCore/Support/StoredForms.h"

#include <QJsonDocument>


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

} // namespace StoredValues
