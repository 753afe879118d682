#pragma once

// The reading step's model: the live first reading of the library while the core reads
// the chosen folders. It counts the files of the document folders once, then reads the
// library on a pool thread, one reading at a time, 0.7 s after each result, until the
// reading has settled or the step stops it. What is shown changes only when the number of
// documents or the listed proposals change. Main thread.

#include "HalvernApp/Welcome/ReadingState.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class ReadingModel : public QObject
{
    Q_OBJECT

public:
    struct Sources
    {
        std::function<QDateTime()> now;
        // The document folders of the settings as they are now (main thread).
        std::function<QStringList()> folders;
        // The files of those folders; runs on a pool thread.
        std::function<qint64(const QStringList &folders)> countFiles;
        // One reading of the library; runs on a pool thread and may throw.
        std::function<ReadingState()> readLibrary;
        int pauseMilliseconds = 700;

        static Sources standard();
    };

    // The most documents one reading takes.
    static constexpr qint64 readingLimit = 20000;
    // Proposals listed.
    static constexpr qsizetype latestCount = 3;

    // The quiet time starts now.
    explicit ReadingModel(Sources sources = Sources::standard(), QObject *parent = nullptr);

    // The reading of these rows (the query's order): counts, copies and the newest renaming
    // proposals with a sender or an amount.
    static ReadingState reading(const QList<FactsRow> &rows);
    // One reading of the shared library, up to the limit, reading only what it needs.
    static ReadingState readLibrary();
    // Whether the first reading is over: every file read (or nothing to read), at least
    // 90 % read and more than 2.5 s quiet, or anything read and more than 8 s quiet.
    static bool settled(const ReadingState &state, qint64 total, double quietSeconds);
    // The count shown: capped at the total once there is one.
    static qint64 shownCount(qint64 read, qint64 total);
    // 0 to 1; full until there is a total.
    static double progress(qint64 read, qint64 total);
    // " file read" for exactly one, else " files read"; the number goes before it.
    static QString counterText(qint64 count);
    static QString headline(const ReadingState &state);
    // While reading, the folders read by name: "Reading your Downloads and Desktop. Nothing
    // moves yet." Nothing is filed unasked until the welcome is done.
    static QString readingHeadline(const QStringList &folders);
    QString readingHeadline() const;

    // Starts the count, then the readings; nothing when already watching or settled.
    void watch();
    // Ends the readings; one under way finishes and is dropped.
    void stop();
    bool watching() const { return m_watching; }

    qint64 total() const { return m_total; }
    ReadingState state() const { return m_state; }
    bool done() const { return m_done; }
    QDateTime lastChange() const { return m_lastChange; }
    qint64 shownCount() const { return shownCount(m_state.read, m_total); }
    double progress() const { return progress(m_state.read, m_total); }

signals:
    void totalChanged();
    void stateChanged();
    void settledNow();
    // After each reading arrives, shown or not.
    void readingTaken();

private:
    void takeReading();
    void readingArrived(quint64 generation, const ReadingState &reading);

    Sources m_sources;
    qint64 m_total = 0;
    QStringList m_folders; // as counted by the last watch()
    ReadingState m_state;
    bool m_done = false;
    QDateTime m_lastChange;
    bool m_watching = false;
    // Each watch() gets its own number; results of an earlier one are dropped.
    quint64 m_generation = 0;
    bool m_readingUnderWay = false;
    bool m_readingWanted = false;
    QTimer m_pause;
};
