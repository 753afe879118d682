#pragma once

// How the person spells file names, as learned from their folders: the word separator,
// lower case, and where a date stands. Only the separator and lower case are ever applied
// to names; the date habits are learned and kept. A plain value.

#include <QJsonObject>
#include <QString>

#include <optional>

struct NamingStyle
{
    QString separator = QStringLiteral(" "); // " ", "_" or "-" from learning
    bool lowercase = false;
    std::optional<QString> dateFormat; // "yyyy-MM-dd" or "dd-MM-yyyy"
    bool dateFirst = false; // the date begins the person's names

    // The file name (with extension) in this style: the base lower-cased when the style says
    // so and its spaces replaced by the separator; the extension kept as it is.
    QString apply(const QString &fileName) const;
    // "Uber receipt $23.40" in this style, for the settings window.
    QString example() const;

    bool operator==(const NamingStyle &) const = default;

    // Keyed form under the field names; fromJson throws DecodingError.
    QJsonObject toJson() const;
    static NamingStyle fromJson(const QJsonObject &object);
};

size_t qHash(const NamingStyle &style, size_t seed = 0) noexcept;
