#pragma once

// The terms of one query, prepared once, so that each document's text is read once for all
// of them instead of once per term. The answers equal DocumentUnderstanding::containsWord.
// Built once per search and then only read, so one scanner serves any number of threads.

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <vector>

namespace MeaningSearch {

class TermScanner
{
public:
    explicit TermScanner(const QStringList &words);

    // found[i] tells whether words[i] occurs in the text as a whole word (case-sensitive).
    std::vector<bool> find(const QString &text) const;

private:
    enum class Shape {
        word,      // ASCII letters and digits only: found where a run of them equals it
        headed,    // starts with such a run: searched when that run occurs
        unfiltered // searched in every text
    };
    struct Entry
    {
        QString composed;
        Shape shape;
        qsizetype headLength; // units of the leading ASCII letters and digits
    };

    // Marks the words the runs decide as found, and those they cannot decide as doubtful.
    void scan(const QString &text, std::vector<bool> &found, std::vector<bool> &doubtful) const;
    static quint32 keyOf(const QChar *run, qsizetype length);

    QList<Entry> m_entries;
    QHash<quint32, QList<int>> m_byKey;  // key of a head -> entries with that head
    std::array<quint64, 64> m_keyBits{}; // the same keys as a quick filter
    QList<int> m_unfiltered;
    bool m_hasCapitalK = false;
};

}
