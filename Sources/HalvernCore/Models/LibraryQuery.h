#pragma once

// A search line typed into the library, parsed: filters (labels, flags under "is", the
// application, the site, dates) and the free words left for a full-text search. A plain
// value; parsing and matching have no state and run on any thread.

#include "HalvernCore/Models/Screenshot.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct LibraryQuery
{
    QString text;                                // the free words, joined by single spaces
    QList<Screenshot::Category> labels;          // the record carries one of these
    QList<Screenshot::Category> excludedLabels;  // the record carries none of these
    bool needsReview = false;                    // only records labelled unknown
    bool labelledByYou = false;                  // only records tagged "user-corrected"
    bool favorites = false;                      // only favourite records
    QStringList apps;                            // lower case; the app's name contains one
    QStringList sites;                           // lower case; the web address contains one
    std::optional<QDateTime> after;              // the record is not older
    std::optional<QDateTime> before;             // the record is older

    bool operator==(const LibraryQuery &) const = default;

    // Reading a line. Dates are read in the system's time zone against `now`.
    static LibraryQuery parse(const QString &line, const QDateTime &now = QDateTime::currentDateTime());
    // The words of the line, split at whitespace outside double quotes; quotes stay.
    static QStringList tokenize(const QString &line);
    // "today", "yesterday", "Nd" (N days before today), "yyyy-MM-dd" or "yyyy-MM": the
    // start of that day (or month) in the system's time zone; none for any other text.
    static std::optional<QDateTime> date(const QString &text, const QDateTime &now = QDateTime::currentDateTime());
    // A label by its name or one of its aliases, in any letter case.
    static std::optional<Screenshot::Category> category(const QString &name);

    // Any filter set; the free text does not count.
    bool hasFilters() const;
    // Whether the record passes every filter; the free text plays no part.
    bool matches(const Screenshot &record) const;
};
