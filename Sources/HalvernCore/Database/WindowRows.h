#pragma once

// What the documents window reads of the library, as small and as few reads as it can: the
// documents it lists (live records of a kind, with facts) are the newest by when they came
// in, up to a limit; their counts come
// from one aggregate over those; the first screen of one list comes from an indexed query
// that stops after it; the whole set is read in pages, each its own short read, so a write
// never waits long behind the window. List rows are compact: the recognised text and the
// large fields (feature print, entities, code, redactions, terminal output) read as empty;
// texts() and whole() read them where they are needed. Any thread; every call may throw
// what the library throws.
//
// A record's large columns sit in the middle of its row, and reading any column after them
// walks the row's overflow pages: the set, its cut and its counts are read from an index of
// their own so that they never touch the records themselves.

#include "HalvernCore/Database/FactsRow.h"
#include "HalvernCore/Database/FileFacts.h"
#include "HalvernCore/Models/Screenshot.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class HalvernDatabase;

class WindowRows
{
public:
    // Reads through the library's covering index of the window's set (when each came in, whether
    // deleted, its label, its kind and uuid), which its migrations add.
    explicit WindowRows(HalvernDatabase &library);

    // The last document of the newest `limit` (by came-in date, then id, newest first);
    // none when the library holds no more than that. Every read below takes it, so all of
    // them see the same set.
    struct Cutoff
    {
        QString createdAt; // as stored
        qint64 id = 0;
    };

    // The figures of the lists, from one aggregate over the set.
    struct Counts
    {
        qint64 all = 0;
        QHash<FileFacts::Status, qint64> byStatus;
        QHash<Screenshot::Category, qint64> byCategory;
        qint64 comingUp = 0; // due date, else expiry date, at or after the day's start given
    };

    // Which list a first page is of, and in which order.
    struct Page
    {
        enum class Order {
            newest, // by came-in date, newest first
            filedLately, // by when the facts were written, newest first
            comingSoonest, // by due date, else expiry date, soonest first; only those at or after from
        };
        std::optional<FileFacts::Status> status;
        std::optional<Screenshot::Category> category;
        Order order = Order::newest;
        QDateTime from; // for comingSoonest: the start of today
        qint64 rows = 0;
    };

    std::optional<Cutoff> cutoff(qint64 limit) const;
    Counts counts(const std::optional<Cutoff> &cutoff, const QDateTime &todaysStart) const;
    // Both in one walk of the index, for a window that opens.
    std::pair<std::optional<Cutoff>, Counts> cutoffAndCounts(qint64 limit, const QDateTime &todaysStart) const;
    // The first rows of one list of the newest `limit` documents, compact, in its order; ties
    // in the order of documents(). Needs no cut: a list newest first stops at its page.
    QList<FactsRow> firstRows(const Page &page, qint64 limit) const;
    // Every document of the set, compact, newest first by came-in date (ties: newest id
    // first), read in pages of pageRows; each page is handed to the callback as it is read.
    void documents(const std::optional<Cutoff> &cutoff, qsizetype pageRows,
                   const std::function<void(QList<FactsRow> page)> &received) const;
    QList<FactsRow> documents(const std::optional<Cutoff> &cutoff) const;
    // The first characters of the recognised text of the set's documents (of one status
    // when given), by document identifier; documents without text are absent.
    QHash<QString, QString> texts(const std::optional<Cutoff> &cutoff, std::optional<FileFacts::Status> status,
                                  qsizetype characters) const;
    // The same, handed over one at a time as read (identifier, text), for a caller that keeps
    // a form of its own and would not hold both.
    using TextReceiver = std::function<void(const QString &identifier, const QString &text)>;
    void eachText(const std::optional<Cutoff> &cutoff, std::optional<FileFacts::Status> status, qsizetype characters,
                  const TextReceiver &received) const;
    // The newest live records that are not documents, without their text, feature print,
    // entities, code and redactions; newest first (ties: newest id first).
    QList<Screenshot> screenshots(qint64 limit) const;
    // The same, handed over one at a time as read.
    void eachScreenshot(qint64 limit, const std::function<void(Screenshot record)> &received) const;
    // The first characters of the recognised text of the records screenshots() gives, by
    // identifier; records without text are absent.
    QHash<QString, QString> screenshotTexts(qint64 limit, qsizetype characters) const;
    void eachScreenshotText(qint64 limit, qsizetype characters, const TextReceiver &received) const;
    // The identifiers of the newest live documents of a status, by document date, else
    // came-in date (as HalvernDatabase::documents orders them).
    // None when no more than limit facts of that status exist: then every one is among them.
    std::optional<QSet<QString>> newestIdentifiers(FileFacts::Status status, qint64 limit) const;
    // Live documents, whole, for the identifiers given (upper-case uuid texts); unknown
    // ones are left out. Newest first by came-in date.
    QList<FactsRow> whole(const QSet<QString> &identifiers, std::optional<FileFacts::Status> status) const;

    // The SQL of the compact columns of a library record, each named as its field.
    static QString compactRecordColumns(const QString &table);

private:
    HalvernDatabase &m_library;
};
