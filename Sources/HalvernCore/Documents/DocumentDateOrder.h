#pragma once

// The order in which one document writes its numeric dates, told by the document itself: a
// date such as 04/11/2025 is 4 November in London and 11 April in Denver, and a person's
// desktop says nothing about where the document comes from. The recogniser already follows
// a date of the document that can be read only one way (a number over 12); these are the
// weaker signs, used where no such date decides.

#include "HalvernCore/Platform/DateRecognizer.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace DocumentUnderstanding {

// Whether the ambiguous numeric dates of a text are meant month first, from the dates
// written out in words: a numeric date whose one reading only is the day of a written-out
// date of the same text ("Order 04/11/2025 ... delivered by 11 April 2025"). The two lists
// are the recogniser's matches for the same text, read month first and day first. Empty when
// the written-out dates match neither reading, or both.
std::optional<bool> monthFirstByWrittenDates(const QString &text, const QList<DateRecognizer::Match> &monthFirst,
                                             const QList<DateRecognizer::Match> &dayFirst);

// Whether the country the lines show writes its dates month first: its currency marks (A$,
// NZ$, S$, £, €, ₹, rand amounts), its tax and company numbers (ABN, UEN, CIN, GSTIN, VAT,
// EIN), its postcodes and telephone codes, or a US state with its ZIP code. Empty when they
// show no country, a country with no settled order (Canada), or countries of both orders.
std::optional<bool> monthFirstByCountry(const QStringList &lines);

}
