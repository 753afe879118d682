#pragma once

// The filing rules for documents: where a document goes (the filing root, the built-in
// folders or a learned one) and the name it is proposed under, with the text rules that
// names share (letter case, brackets, safe characters, company names, money and dates).
// Everything here is a pure function of its arguments, safe on any thread, except
// freePath and move, which look at and change the file system; dates are written in the
// local time zone with English month and day names.

#include "HalvernCore/Documents/DocumentFacts.h"
#include "HalvernCore/Documents/FilingProfile.h"
#include "HalvernCore/Documents/LearnedRule.h"
#include "HalvernCore/Platform/FileMover.h"
#include "HalvernCore/Support/Decimal.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

struct AppSettings;

namespace DocumentFiling {

// Destinations

// The filing root for a file at this path: the "Filed" folder of the synced folder it
// lies below, else the documents root ("~" expanded). A root that would not be an absolute
// folder below "/" gives the default "~/Documents/Filed".
QString root(const QString &path, const AppSettings &settings);
// The documents root alone ("~" expanded), with the same fallback.
QString documentsRoot(const AppSettings &settings);

// The built-in folder below the root for the document's kind ("Finance/Bills/2024"), the
// year from the document date or else fallbackDate; none for kinds without one.
std::optional<QString> folder(const DocumentFacts &facts, const QString &root, const QDateTime &fallbackDate);

// A document's full destination, and the learned rule that chose its folder (none when
// the built-in folders did).
struct Target
{
    QString path;
    std::optional<LearnedRule> rule;

    bool operator==(const Target &) const = default;
};

// Where the document goes: a learned folder when the settings allow learning and there is
// a profile, else the built-in one; named by proposedName (in the learned style when the
// settings ask for it) or else by its current name. None when no folder fits. date is the
// document date or, failing that, the date the library recorded the file.
std::optional<Target> target(const DocumentFacts &facts, const QString &originalName, const QDateTime &date,
                             const QString &root, const AppSettings &settings,
                             const std::optional<FilingProfile> &profile);

// The path when nothing is there (not even a dangling link), else the first free numbered
// name: "Acme bill 2.pdf", "Acme bill 3.pdf", "Notes 2"; the stem of a long name is cut at a
// character boundary so that the numbered name fits nameByteLimit.
QString freePath(const QString &path);

// Moves the file at `from` to the free form of `to` (freePath), making the folder and its
// parents first, and returns the path it now has. Never replaces anything: a name taken in
// the meantime makes the move fail. Throws FileOperationError with the file system's
// reason; the file then stays where it was. The observer hears of a temporary copy made
// for a move across devices.
QString move(const QString &from, const QString &to, const FileMover::TemporaryCopyObserver &observer = {});

// Names

// The name the document should have, with the extension of originalName; none when the
// system knows no better name than the current one. fallbackDate stands in for a missing
// document date; includeDate adds the date to a built name; pattern is the person's
// naming pattern ("{sender} {kind} {amount}"), blank for the built-in naming.
std::optional<QString> proposedName(const DocumentFacts &facts, const QString &originalName,
                                    const QDateTime &fallbackDate, bool includeDate, const QString &pattern);

// The naming pattern with its tokens filled in and the joins tidied; may be empty. Tokens:
// {sender} {kind} {amount} {date} {date:<Unicode date pattern>} {year} {month} {subject}
// {original}; any other token stays as written.
QString render(const QString &pattern, const DocumentFacts &facts, const QString &originalName,
               const QDateTime &date);

// Text rules

// A shouted name in ordinary letter case ("GLOBAL TELECOM" gives "Global Telecom");
// text with fewer than 5 letters or under 80 % capitals stays as it is.
QString tidyCase(const QString &text);

// The text with every bracket pair balanced: a closing bracket without its opening one is
// dropped, an opening one left open is closed when little follows it and cut off with
// what follows otherwise, empty pairs go, and runs of white space become one space. Round
// brackets are treated first, then square ones. Never fails.
QString balanceBrackets(const QString &text);

// A name that is safe as a file name (the caller adds the extension): brackets balanced,
// path separators and the characters other systems forbid replaced, control characters
// and runs of white space made one space, white space and dots trimmed, at most 150
// characters.
QString sanitize(const QString &text);

// The company name without its legal ending ("Bright Ideas Pvt. Ltd." gives "Bright
// Ideas"); the text unchanged when fewer than 2 characters would be left.
QString plainCompany(const QString &text);

// The title is only a generic identity-card wording ("Government of India card").
bool weakIDName(const QString &title);

// The currency symbols written before an amount, by upper-case ISO code.
const QHash<QString, QString> &symbols();

// An amount as people read it: "$1,234.50", "¥1,200", "KRW 12,000", "9.99" without a
// currency. Two decimals, none for JPY and KRW, halves rounded to the even digit.
QString moneyString(const Decimal &amount, const std::optional<QString> &currency);

// "yyyy-MM-dd" in the local time zone; the year folders take its first four characters.
QString dateString(const QDateTime &date);

// File names

// Longest name, in UTF-8 bytes, that Linux file systems take.
constexpr qsizetype nameByteLimit = 255;

// The text after the last "." of a file name; empty when there is none or the name starts
// with its only dot (".profile").
QString pathExtension(const QString &fileName);
// The file name without the "." and extension pathExtension finds.
QString deletingPathExtension(const QString &fileName);

// The stem, cut at a character boundary where needed, so that it, a copy number (" 99")
// and the extension fit nameByteLimit; the name without extension.
QString fittingStem(const QString &stem, const QString &extension);
// The stem cut to whole user-perceived characters so that it takes at most budget UTF-8 bytes.
QString stemWithin(const QString &stem, qsizetype budget);

}
