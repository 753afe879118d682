#pragma once

// How the issuer's ranking reads the names of organisations in a cell of text: its tokens,
// the legal forms that end a name ("Ltd", "GmbH", "Pty Ltd"), the runs of capitalised words
// and the words that join them, and the one key two spellings of a name are compared by.
// Pure; any thread.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace DocumentUnderstanding::SenderReading {

inline constexpr qsizetype longestNameWords = 6;

// Words that make a run of capitalised words an organisation's name.
const QSet<QString> &organisationWords();

// The run of words is the name of a form's field, not an organisation: "National Insurance
// number", "Health Insurance no.".
bool namesAField(const QString &cell, const QStringList &run);
// A token without the punctuation around it, for comparisons.
QString bare(QStringView token);
// The letters and digits of a name in lower case, "&" read as "and", a leading "the" dropped:
// the form in which two spellings of one name, and a web address, are compared.
QString key(const QString &name);
bool isCapitalised(QStringView token);
bool isJoiner(QStringView token);
// Whether the token carries punctuation that ends a name before it ("Road," "No." "office:").
bool endsPhrase(QStringView token);

// The legal form that starts at token index, and how many tokens it takes.
qsizetype legalFormAt(const QStringList &tokens, qsizetype index);
// The name words that stand right before token index: capitalised words and the words
// that join them, no more than a name holds, not across punctuation.
QStringList nameBefore(const QStringList &tokens, qsizetype index);
// Runs of name words in a cell: the stretches of capitalised words and their joiners.
QList<QStringList> nameRuns(const QStringList &tokens);

}
