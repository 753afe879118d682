#pragma once

// How the sender's steps read a name they found: trimmed and without its company ending
// (cleanName, in DocumentSender.h), told from a heading, a department or the noise a scan reads,
// and the letters a scan misread put right. Shared by the sources of candidates only; pure.

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

namespace DocumentUnderstanding::SenderReading {

// A table of words as texts, made once.
template <std::size_t count>
QStringList textsOf(const std::array<const char *, count> &words)
{
    QStringList texts;
    for (const char *word : words)
        texts.append(QString::fromUtf8(word));
    return texts;
}

bool holdsAny(const QString &lowerLine, const QStringList &words);

// The text without white space and punctuation at either end, judged per code point; a
// closing parenthesis that closes one inside stays.
QString trimSpacesAndPunctuation(const QString &text);
bool containsLetter(QStringView text);
bool containsDigit(QStringView text);

// Nothing a name could be read from: no run of three letters, as in the marks a scan reads
// from a logo or a fold ("oF", "| ae", "3180303").
bool isNoise(QStringView line);
// The line without its bracketed parts, such as a registration number "(482915-K)".
QString withoutBrackets(QStringView line);
// A name recognition made of noise: most of its words one or two letters ("TR QX MWOLe"),
// or letters mixed with signs no name holds.
bool isNoiseName(const QString &name);
// Letters a scan reads as currency signs inside a word of capitals ("K.T.¥. MART", "FLORI$T").
QString readScannedName(QString name);
// A heading a document opens with ("Invoice", "FACTURE"), which names no sender.
bool isHeading(const QString &line);
// A department or a desk, not the organisation: "Customer Services", "Billing Team".
bool namesADepartment(const QString &name);
// A part of the organisation: a branch, a unit, a section.
bool namesAPartOfIt(const QString &name);
// A line of a postal address, which names a place and nobody: a street with its number
// ("Level 2, 14 Quay Street"), a post box, a town with its postcode ("Hamilton 3204",
// "Leeds LS1 4AP", "Austin, TX 78701"), or a region alone ("WESTERN CAPE").
bool isPlaceLine(const QString &line);
// The name ends with a street's word ("Karve Road", "Quay St"): a street's name, not a firm's.
bool namesAStreet(const QString &name);
// The line gives a way to reach or identify a firm: a telephone number, a mail or web
// address, a tax or company number.
bool holdsContactDetails(const QString &line);
// A label's line that holds its party's whole block ("Ship to: Ana Cruz, 4 Elm St, Moncton",
// "Billed to: Visa •••• 7712"): the rows below it are none of that party's.
bool holdsWholeBlock(const QString &line);
// A form's label in a cell of its own ("APPLE ID", "Customer No."), whose value stands beside it.
bool isFieldLabel(const QString &cell);

}
