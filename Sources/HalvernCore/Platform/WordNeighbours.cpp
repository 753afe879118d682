#include "HalvernCore/Platform/WordNeighbours.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

// WordNet's four parts of speech, in the order their senses are offered.
enum class PartOfSpeech { noun, verb, adjective, adverb };
constexpr std::array partsOfSpeech{PartOfSpeech::noun, PartOfSpeech::verb, PartOfSpeech::adjective,
                                   PartOfSpeech::adverb};
constexpr std::array<const char *, 4> fileNames{"noun", "verb", "adj", "adv"};

// WordNet's rules for taking an ending off an inflected form (ending, replacement).
struct Detachment
{
    const char *ending;
    const char *replacement;
};
constexpr std::array nounDetachments{Detachment{"s", ""},      Detachment{"ses", "s"}, Detachment{"xes", "x"},
                                     Detachment{"zes", "z"},   Detachment{"ches", "ch"},
                                     Detachment{"shes", "sh"}, Detachment{"men", "man"},
                                     Detachment{"ies", "y"}};
constexpr std::array verbDetachments{Detachment{"s", ""},   Detachment{"ies", "y"}, Detachment{"es", "e"},
                                     Detachment{"es", ""},  Detachment{"ed", "e"},  Detachment{"ed", ""},
                                     Detachment{"ing", "e"}, Detachment{"ing", ""}};
constexpr std::array adjectiveDetachments{Detachment{"er", ""}, Detachment{"est", ""}, Detachment{"er", "e"},
                                          Detachment{"est", "e"}};

// Pointers to the senses just above (hypernyms) and below (hyponyms) a sense.
bool isRelation(const QByteArray &symbol)
{
    return symbol == "@" || symbol == "@i" || symbol == "~" || symbol == "~i";
}

std::optional<PartOfSpeech> partOfSpeechOf(const QByteArray &letter)
{
    if (letter == "n")
        return PartOfSpeech::noun;
    if (letter == "v")
        return PartOfSpeech::verb;
    if (letter == "a" || letter == "s")
        return PartOfSpeech::adjective;
    if (letter == "r")
        return PartOfSpeech::adverb;
    return std::nullopt;
}

std::optional<qint64> offsetOf(const QByteArray &text)
{
    if (text.size() != 8)
        return std::nullopt;
    bool ok = false;
    const qint64 offset = text.toLongLong(&ok, 10);
    return ok ? std::optional(offset) : std::nullopt;
}

std::optional<int> numberOf(const QByteArray &text, int base)
{
    bool ok = false;
    const int number = text.toInt(&ok, base);
    return ok && number >= 0 ? std::optional(number) : std::nullopt;
}

// A lemma as the files write it ("credit_card", "galore(ip)") as a neighbour: lower case,
// spaces between its words, without the adjective's position mark.
QString wordOfLemma(QByteArray lemma)
{
    if (lemma.endsWith(')')) {
        const qsizetype open = lemma.lastIndexOf('(');
        if (open > 0)
            lemma.truncate(open);
    }
    lemma.replace('_', ' ');
    return QString::fromUtf8(lemma).toLower();
}

struct Pointer
{
    PartOfSpeech partOfSpeech;
    qint64 offset;
};

struct Synset
{
    QList<QString> words;
    QList<Pointer> relations; // hypernyms and hyponyms, in file order
};

// One sorted index file, searched by halves like a dictionary.
class Index
{
public:
    bool load(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_bytes = file.readAll();
        qsizetype start = 0;
        while (start < m_bytes.size()) {
            qsizetype end = m_bytes.indexOf('\n', start);
            if (end < 0)
                end = m_bytes.size();
            // The licence at the top is indented by two spaces; every entry starts with its lemma.
            if (end > start && m_bytes[start] != ' ')
                m_lineStarts.push_back(start);
            start = end + 1;
        }
        return !m_lineStarts.empty();
    }

    // The offsets of the lemma's senses, most frequent first; empty when it is not there or
    // its line cannot be read.
    QList<qint64> senses(const QByteArray &lemma) const
    {
        const auto found = std::lower_bound(m_lineStarts.begin(), m_lineStarts.end(), lemma,
                                            [this](qsizetype start, const QByteArray &key) {
                                                return lemmaAt(start) < QByteArrayView(key);
                                            });
        if (found == m_lineStarts.end() || lemmaAt(*found) != QByteArrayView(lemma))
            return {};
        return sensesOfLine(lineAt(*found));
    }

    bool contains(const QByteArray &lemma) const { return !senses(lemma).isEmpty(); }

private:
    QByteArrayView lineAt(qsizetype start) const
    {
        qsizetype end = m_bytes.indexOf('\n', start);
        if (end < 0)
            end = m_bytes.size();
        return QByteArrayView(m_bytes).sliced(start, end - start);
    }

    QByteArrayView lemmaAt(qsizetype start) const
    {
        const QByteArrayView line = lineAt(start);
        const qsizetype space = line.indexOf(' ');
        return space < 0 ? line : line.first(space);
    }

    // "lemma pos synset_cnt p_cnt [ptr_symbol...] sense_cnt tagsense_cnt synset_offset..."
    static QList<qint64> sensesOfLine(QByteArrayView line)
    {
        const QByteArrayList fields = line.toByteArray().split(' ');
        if (fields.size() < 4)
            return {};
        const auto senseCount = numberOf(fields[2], 10);
        const auto pointerCount = numberOf(fields[3], 10);
        if (!senseCount || !pointerCount)
            return {};
        const qsizetype firstOffset = 4 + *pointerCount + 2;
        if (fields.size() < firstOffset + *senseCount)
            return {};
        QList<qint64> offsets;
        for (qsizetype field = firstOffset; field < firstOffset + *senseCount; ++field) {
            const auto offset = offsetOf(fields[field]);
            if (!offset)
                return {};
            offsets.append(*offset);
        }
        return offsets;
    }

    QByteArray m_bytes;
    std::vector<qsizetype> m_lineStarts;
};

// One data file, whose lines are read at the byte offsets the index names.
class DataFile
{
public:
    bool open(const QString &path)
    {
        m_file.setFileName(path);
        return m_file.open(QIODevice::ReadOnly);
    }

    bool isOpen() const { return m_file.isOpen(); }

    // "offset lex_filenum ss_type w_cnt [word lex_id]... p_cnt [symbol offset pos source/target]..."
    std::optional<Synset> synsetAt(qint64 offset)
    {
        if (!m_file.isOpen() || offset >= m_file.size() || !m_file.seek(offset))
            return std::nullopt;
        QByteArray line = m_file.readLine(1 << 16);
        if (line.endsWith('\n'))
            line.chop(1);
        const qsizetype gloss = line.indexOf(" | ");
        if (gloss >= 0)
            line.truncate(gloss);
        const QByteArrayList fields = line.split(' ');
        // A truncated or shifted file does not start the line with the offset asked for.
        if (fields.size() < 4 || offsetOf(fields[0]) != offset)
            return std::nullopt;
        const auto wordCount = numberOf(fields[3], 16);
        if (!wordCount || fields.size() < 4 + 2 * *wordCount + 1)
            return std::nullopt;
        Synset synset;
        for (int word = 0; word < *wordCount; ++word)
            synset.words.append(wordOfLemma(fields[4 + 2 * word]));
        const qsizetype pointersAt = 4 + 2 * *wordCount;
        const auto pointerCount = numberOf(fields[pointersAt], 10);
        if (!pointerCount || fields.size() < pointersAt + 1 + 4 * *pointerCount)
            return std::nullopt;
        for (int pointer = 0; pointer < *pointerCount; ++pointer) {
            const qsizetype at = pointersAt + 1 + 4 * pointer;
            if (!isRelation(fields[at]))
                continue;
            const auto target = offsetOf(fields[at + 1]);
            const auto partOfSpeech = partOfSpeechOf(fields[at + 2]);
            if (target && partOfSpeech)
                synset.relations.append({*partOfSpeech, *target});
        }
        return synset;
    }

private:
    QFile m_file;
};

}

struct WordNeighbours::Data
{
    std::array<Index, 4> indexes;
    std::array<bool, 4> hasIndex{};
    std::array<DataFile, 4> dataFiles;
    std::array<QHash<QByteArray, QByteArrayList>, 4> exceptions; // inflected form -> base forms

    const Index *indexOf(PartOfSpeech partOfSpeech) const
    {
        const auto at = std::size_t(partOfSpeech);
        return hasIndex[at] ? &indexes[at] : nullptr;
    }

    // The forms of the word WordNet lists for one part of speech: the word itself, the base
    // forms of its exception list, then what taking off a regular ending leaves.
    QByteArrayList baseForms(PartOfSpeech partOfSpeech, const QByteArray &word) const
    {
        const Index *index = indexOf(partOfSpeech);
        if (!index)
            return {};
        QByteArrayList forms;
        const auto add = [&](const QByteArray &form) {
            if (!form.isEmpty() && !forms.contains(form) && index->contains(form))
                forms.append(form);
        };
        add(word);
        for (const QByteArray &base : exceptions[std::size_t(partOfSpeech)].value(word))
            add(base);
        const auto detach = [&](const auto &rules) {
            for (const Detachment &rule : rules) {
                if (word.endsWith(rule.ending) && word.size() > qsizetype(qstrlen(rule.ending)))
                    add(word.chopped(qstrlen(rule.ending)) + rule.replacement);
            }
        };
        switch (partOfSpeech) {
        case PartOfSpeech::noun:
            // "glass" is no plural of "glas".
            if (!word.endsWith("ss"))
                detach(nounDetachments);
            break;
        case PartOfSpeech::verb:
            detach(verbDetachments);
            break;
        case PartOfSpeech::adjective:
            detach(adjectiveDetachments);
            break;
        case PartOfSpeech::adverb:
            break;
        }
        return forms;
    }
};

WordNeighbours &WordNeighbours::english()
{
    static WordNeighbours neighbours;
    return neighbours;
}

WordNeighbours::WordNeighbours(QString folder)
    : m_folder(std::move(folder))
{
}

WordNeighbours::~WordNeighbours() = default;

bool WordNeighbours::isAvailable()
{
    const std::lock_guard guard(m_lock);
    loadIfNeeded();
    return m_data != nullptr;
}

void WordNeighbours::loadIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    auto data = std::make_unique<Data>();
    bool any = false;
    for (PartOfSpeech partOfSpeech : partsOfSpeech) {
        const auto at = std::size_t(partOfSpeech);
        const QString name = QString::fromLatin1(fileNames[at]);
        data->hasIndex[at] = data->indexes[at].load(m_folder + "/index." + name)
                             && data->dataFiles[at].open(m_folder + "/data." + name);
        any |= data->hasIndex[at];
        QFile exceptionList(m_folder + "/" + name + ".exc");
        if (!exceptionList.open(QIODevice::ReadOnly))
            continue;
        while (!exceptionList.atEnd()) {
            QByteArrayList fields = exceptionList.readLine().trimmed().split(' ');
            if (fields.size() < 2)
                continue;
            const QByteArray inflected = fields.takeFirst();
            data->exceptions[at].insert(inflected, fields);
        }
    }
    if (any)
        m_data = std::move(data);
}

QList<WordNeighbours::Neighbour> WordNeighbours::neighbours(const QString &word, int maxCount)
{
    const std::lock_guard guard(m_lock);
    loadIfNeeded();
    if (!m_data || maxCount <= 0)
        return {};

    const QString own = word.toLower();
    const QByteArray lemma = own.toUtf8().replace(' ', '_');
    QList<Neighbour> found;
    const auto add = [&](const QString &neighbour, double distance) {
        if (neighbour == own || found.size() >= maxCount)
            return;
        const bool known = std::any_of(found.begin(), found.end(),
                                       [&](const Neighbour &earlier) { return earlier.word == neighbour; });
        if (!known)
            found.append({neighbour, distance});
    };

    struct Sense
    {
        PartOfSpeech partOfSpeech;
        qint64 offset;
    };
    QList<Sense> senses;
    for (PartOfSpeech partOfSpeech : partsOfSpeech) {
        for (const QByteArray &base : m_data->baseForms(partOfSpeech, lemma)) {
            add(wordOfLemma(base), baseFormDistance);
            for (qint64 offset : m_data->indexOf(partOfSpeech)->senses(base))
                senses.append({partOfSpeech, offset});
        }
    }

    QList<Synset> synsets;
    for (const Sense &sense : senses) {
        if (found.size() >= maxCount)
            break;
        const auto synset = m_data->dataFiles[std::size_t(sense.partOfSpeech)].synsetAt(sense.offset);
        if (!synset)
            continue;
        for (const QString &synonym : synset->words)
            add(synonym, synonymDistance);
        synsets.append(*synset);
    }

    for (const Synset &synset : synsets) {
        for (const Pointer &relation : synset.relations) {
            if (found.size() >= maxCount)
                return found;
            const auto related = m_data->dataFiles[std::size_t(relation.partOfSpeech)].synsetAt(relation.offset);
            if (!related)
                continue;
            for (const QString &relatedWord : related->words)
                add(relatedWord, relatedDistance);
        }
    }
    return found;
}
