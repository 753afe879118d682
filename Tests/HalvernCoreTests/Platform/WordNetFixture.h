#pragma once

// A small WordNet written into a test folder: index and data files in WordNet's own format,
// each data line at the byte offset its index entry names.

#include "TestEnvironment.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class WordNetFixture
{
public:
    struct Synset
    {
        QString key;                // how pointers and index entries name it in the fixture
        QStringList words;          // lemmas as WordNet writes them ("credit_card")
        QStringList hypernyms;      // keys
        QStringList hyponyms;       // keys
    };

    // Index entry: lemma -> keys of its senses, most frequent first.
    void addNouns(const QList<Synset> &synsets, const QMap<QString, QStringList> &index)
    {
        m_synsets = synsets;
        m_index = index;
    }
    void addNounExceptions(const QString &lines) { m_exceptions = lines; }

    // Writes "index.noun", "data.noun" and "noun.exc" into the folder.
    void write(const TestFolder &folder) const
    {
        const QByteArray licence = "  1 This is a test database.  \n  2 Not the real one.  \n";
        // Every line's length is known before the offsets are, since offsets are 8 digits wide.
        QMap<QString, qint64> offsets;
        qint64 position = licence.size();
        for (const Synset &synset : m_synsets) {
            offsets[synset.key] = position;
            position += dataLine(synset, {}).size();
        }
        QByteArray data = licence;
        for (const Synset &synset : m_synsets)
            data += dataLine(synset, offsets);
        folder.write("data.noun", data);

        QByteArray index = licence;
        for (auto entry = m_index.begin(); entry != m_index.end(); ++entry) {
            index += entry.key().toUtf8() + " n " + QByteArray::number(entry.value().size()) + " 1 @ "
                     + QByteArray::number(entry.value().size()) + " 0";
            for (const QString &key : entry.value())
                index += " " + eightDigits(offsets.value(key));
            index += "  \n";
        }
        folder.write("index.noun", index);
        folder.write("noun.exc", m_exceptions.toUtf8());
    }

private:
    static QByteArray eightDigits(qint64 number) { return QByteArray::number(number).rightJustified(8, '0'); }

    static QByteArray dataLine(const Synset &synset, const QMap<QString, qint64> &offsets)
    {
        QByteArray line = eightDigits(offsets.value(synset.key)) + " 05 n "
                          + QByteArray::number(synset.words.size(), 16).rightJustified(2, '0');
        for (const QString &word : synset.words)
            line += " " + word.toUtf8() + " 0";
        line += " " + QByteArray::number(synset.hypernyms.size() + synset.hyponyms.size()).rightJustified(3, '0');
        for (const QString &key : synset.hypernyms)
            line += " @ " + eightDigits(offsets.value(key)) + " n 0000";
        for (const QString &key : synset.hyponyms)
            line += " ~ " + eightDigits(offsets.value(key)) + " n 0000";
        return line + " | a gloss  \n";
    }

    QList<Synset> m_synsets;
    QMap<QString, QStringList> m_index;
    QString m_exceptions;
};
