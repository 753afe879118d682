#pragma once

// English words near a given word in meaning: the app's stand-in for the platform's English
// word embedding, read from WordNet (Debian's wordnet-base). The index files are read once,
// on first use; the lines of the data files are read by their byte offsets when a lookup
// needs them. The load and every lookup run under one lock, so one instance serves any
// number of threads. Without the data no neighbours are ever found and nothing is retried.

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

class WordNeighbours
{
public:
    struct Neighbour
    {
        QString word; // lower case; a lemma of several words has spaces between them
        double distance = 0;

        bool operator==(const Neighbour &) const = default;
    };

    // How near each kind of neighbour counts. The closer ones always come first.
    static constexpr double baseFormDistance = 0.1; // "invoice" for "invoices"
    static constexpr double synonymDistance = 0.3;  // another word of one of its senses
    static constexpr double relatedDistance = 0.6;  // a word of a broader or narrower sense

    static constexpr auto systemFolder = "/usr/share/wordnet";

    // The neighbours of the system's WordNet, created on first use.
    static WordNeighbours &english();

    // Reads the WordNet files "index.noun", "data.noun", "noun.exc" and so on in folder.
    explicit WordNeighbours(QString folder = QString::fromLatin1(systemFolder));
    ~WordNeighbours();

    WordNeighbours(const WordNeighbours &) = delete;
    WordNeighbours &operator=(const WordNeighbours &) = delete;

    // At most maxCount neighbours of the word, nearest first: its base forms, then the other
    // words of its senses, then the words of the senses just above and below them, each
    // group in WordNet's order of senses (nouns, verbs, adjectives, adverbs). The word itself
    // is never among them. Empty for a word WordNet lacks or cannot read.
    QList<Neighbour> neighbours(const QString &word, int maxCount);

    // Whether any part of WordNet could be read (loads it on first use).
    bool isAvailable();

private:
    struct Data;

    void loadIfNeeded();

    QString m_folder;
    std::mutex m_lock;
    bool m_loaded = false;
    std::unique_ptr<Data> m_data; // none when nothing could be read
};
