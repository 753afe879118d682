#pragma once

// A collection the person made. Nothing in the app makes, reads or shows one yet: the list
// passes through the stored settings unchanged.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

struct CustomCollection
{
    QUuid id = QUuid::createUuid();
    QString name;
    QString icon;
    QString color;
    QString query;
    bool isSmart = false;
    // Kept to the millisecond; stored as seconds since 2001-01-01 UTC.
    QDateTime createdAt = QDateTime::currentDateTimeUtc();

    template <typename Record, typename Visitor> static void visitFields(Record &record, Visitor &&visit)
    {
        // clang-format off
        visit("id",        record.id);
        visit("name",      record.name);
        visit("icon",      record.icon);
        visit("color",     record.color);
        visit("query",     record.query);
        visit("isSmart",   record.isSmart);
        visit("createdAt", record.createdAt);
        // clang-format on
    }

    bool operator==(const CustomCollection &) const = default;

    // Throws EncodingError for an invalid createdAt.
    QJsonObject toJson() const;
    // Every key is required; throws DecodingError otherwise.
    static CustomCollection fromJson(const QJsonObject &object);
};

size_t qHash(const CustomCollection &collection, size_t seed = 0) noexcept;
