// Meaning-aware ranking of 10,000 generated documents (names, senders, kinds, dates and 2 to
// 20 KB of lower-case text) for one-, two- and three-word queries. Prints, per query, the
// median milliseconds of one ranking with its terms already known beside the bare baseline
// of the same run (each query word searched over each name and text with containsWord: no
// neighbours, no concepts), with their ratio; then the first-use cost of loading WordNet and
// the neighbour lookups of each query. Targets: within 1.5x of the baseline; the lookups of a
// three-word query under 5 ms.

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/WholeWords.h"
#include "HalvernCore/Platform/WordNeighbours.h"
#include "HalvernCore/Services/Search/MeaningSearch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace {

constexpr int documentCount = 10'000;
constexpr int rounds = 7;

struct Document
{
    QString name;
    QString text;
    DocKind kind;
    std::optional<QString> sender;
    QDateTime date;
};

QStringList vocabulary()
{
    QStringList words;
    QFile list("/usr/share/dict/words");
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : list.readAll().split('\n')) {
            if (line.size() >= 3 && line.size() <= 10 && !line.contains('\''))
                words.append(QString::fromUtf8(line).toLower());
        }
    }
    // Words the queries look for, so that some documents match.
    for (const char *word : {"invoice", "bill", "rides", "uber", "hotel", "booking", "march", "receipt", "taxi",
                             "account", "stay", "statement", "payment"})
        words.append(QString::fromLatin1(word));
    return words;
}

QList<Document> makeDocuments()
{
    std::mt19937 random(40);
    const QStringList words = vocabulary();
    const QStringList senders{"Uber", "Amazon", "Hilton", "HDFC Bank", "Comcast", "Acme Ltd", "City Council"};
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto kinds = allCases<DocKind>();

    QList<Document> documents;
    documents.reserve(documentCount);
    for (int index = 0; index < documentCount; ++index) {
        const int size = pick(2 * 1024, 20 * 1024);
        QString text;
        text.reserve(size + 16);
        while (text.size() < size) {
            text += words[pick(0, int(words.size()) - 1)];
            text += pick(0, 12) == 0 ? u'\n' : u' ';
        }
        const std::optional<QString> sender =
            pick(0, 3) == 0 ? std::nullopt : std::optional(senders[pick(0, int(senders.size()) - 1)]);
        documents.append({QStringLiteral("%1 %2 %3.pdf").arg(sender.value_or("Scan"), words[pick(0, 5000)]).arg(index),
                          text, kinds[std::size_t(pick(0, int(kinds.size()) - 1))], sender,
                          QDateTime(QDate(pick(2019, 2025), pick(1, 12), pick(1, 28)), QTime(12, 0))});
    }
    return documents;
}

double medianMilliseconds(const std::function<void()> &work)
{
    QList<double> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[rounds / 2];
}

// The bare whole-word search of the query's own words over every name and text.
int bareSearch(const QList<Document> &documents, const QStringList &words)
{
    int found = 0;
    for (const Document &document : documents) {
        const QString name = DocumentText::lowerCase(document.name);
        for (const QString &word : words) {
            if (DocumentUnderstanding::containsWord(name, word)
                || DocumentUnderstanding::containsWord(document.text, word))
                ++found;
        }
    }
    return found;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QList<Document> documents = makeDocuments();

    QElapsedTimer loading;
    loading.start();
    const bool available = WordNeighbours::english().isAvailable();
    const double loadMilliseconds = double(loading.nsecsElapsed()) / 1e6;

    std::printf("documents: %d\n", documentCount);
    std::printf("wordnet first load: %.2f ms%s\n", loadMilliseconds, available ? "" : " (not installed)");

    const QStringList queries{"invoice", "uber rides", "hotel booking march"};
    for (const QString &query : queries) {
        QElapsedTimer lookup;
        lookup.start();
        const MeaningSearch::QueryTerms terms = MeaningSearch::terms(query);
        const double lookupMilliseconds = double(lookup.nsecsElapsed()) / 1e6;
        QStringList words;
        for (const MeaningSearch::Term &term : terms.terms) {
            if (term.weight == MeaningSearch::queryWordWeight)
                words.append(term.word);
        }

        qsizetype kept = 0;
        const double ranking = medianMilliseconds([&] {
            kept = MeaningSearch::rank(
                       documents, terms, [](const Document &document) { return document.name; },
                       [](const Document &document) { return document.text; },
                       [](const Document &document) { return document.kind; },
                       [](const Document &document) { return document.sender; },
                       [](const Document &document) { return document.date; })
                       .size();
        });
        int hits = 0;
        const double baseline = medianMilliseconds([&] { hits = bareSearch(documents, words); });

        std::printf("query \"%s\" (%lld terms, %lld kept, %d bare hits): rank %.1f ms, baseline %.1f ms, ratio %.2f\n",
                    qPrintable(query), qlonglong(terms.terms.size()), qlonglong(kept), hits, ranking, baseline,
                    ranking / baseline);
        std::printf("query \"%s\" neighbour lookups: %.3f ms\n", qPrintable(query), lookupMilliseconds);
    }
    return 0;
}
