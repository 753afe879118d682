#pragma once

// The documents window's model: the place shown, the search text, the selection, the rows
// on screen cut into sections, the counts per place, the screenshots, the banner's message
// and the progress of File All, over a snapshot of the library it reads in the background.
// One model per window, made by the shell with the window. Every property belongs to the
// main thread; loads and rankings run on the thread pool and publish only while they are
// still the newest request.

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernApp/Documents/DocumentRow.h"
#include "HalvernApp/Documents/DocumentsServices.h"
#include "HalvernApp/Documents/FilesPlace.h"
#include "HalvernApp/Documents/FilesSnapshot.h"
#include "HalvernApp/Documents/WindowTimers.h"
#include "HalvernCore/Models/Screenshot.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class DocumentsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<FilesPlace> place READ place WRITE setPlace NOTIFY placeChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QSet<QString> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(std::optional<QString> message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool offerUndo READ offerUndo WRITE setOfferUndo NOTIFY offerUndoChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(DocumentRows visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(QList<Section> sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(Counts counts READ counts NOTIFY countsChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(qint64 filedEver READ filedEver NOTIFY filedEverChanged)
    Q_PROPERTY(QList<ListedRecord> shots READ shots NOTIFY shotsChanged)
    Q_PROPERTY(ShotCounts shotCounts READ shotCounts NOTIFY shotCountsChanged)
    Q_PROPERTY(std::optional<ShotChange> shotChange READ shotChange NOTIFY shotChangeChanged)
    Q_PROPERTY(bool filing READ filing NOTIFY filingChanged)
    Q_PROPERTY(qint64 filingDone READ filingDone NOTIFY filingDoneChanged)
    Q_PROPERTY(qint64 filingTotal READ filingTotal NOTIFY filingTotalChanged)
    Q_PROPERTY(qint64 lastFiled READ lastFiled NOTIFY lastFiledChanged)

public:
    // A run of rows under one heading; the title is empty for the one untitled section.
    struct Section
    {
        QString title;
        DocumentRows rows;

        bool operator==(const Section &) const = default;
    };

    // The last screenshot relabel, for its put-back.
    struct ShotChange
    {
        Screenshot before; // as stored before it
        Screenshot after; // as the engine stored it

        bool operator==(const ShotChange &) const = default;
    };

    using Counts = QHash<FilesPlace, qint64>;
    using ShotCounts = QHash<Screenshot::Category, qint64>;

    // How many documents, moves and screenshots one load reads at most.
    static constexpr qint64 loadLimit = 20000;
    // A burst of library changes folds into one load this long after its first.
    static constexpr int reloadDelay = 400;
    // The same while files arrive: each load then reads the whole window again beside the one
    // on screen, and fewer of them leave the burst its memory and its library.
    static constexpr int burstReloadDelay = 2000;
    // The pause after a keystroke before the search ranks.
    static constexpr int searchDelay = 120;
    // The heap is trimmed once no load was applied, nor search let go of, for this long.
    static constexpr int trimDelay = 5000;
    // How many rows of its list an opening window shows before the whole load.
    static constexpr qint64 firstScreenRows = 80;
    // How much of a review document's text its kind guesses read.
    static constexpr qsizetype guessTextLimit = 100'000;

    // Cuts rows, in display order, into sections by age: "Today", "Yesterday", "Previous 7
    // Days", "Previous 30 Days", then one per month in the locale's month and year. A
    // search and the places not ordered by age (Not Sure, Coming Up, Clean Up) give one
    // untitled section, even without rows. Recently Filed goes by when the facts were
    // written, every other place by when the file came in. Nothing is reordered.
    static QList<Section> group(const DocumentRows &rows, const FilesPlace &place, bool searching,
                                const QDateTime &now);

    // The search text as compared: in the search form (SearchForm), spaces and tabs trimmed
    // at both ends (line breaks stay).
    static QString searchTerm(const QString &query);


    // The app's services and clock.
    explicit DocumentsModel(QObject *parent = nullptr);
    DocumentsModel(DocumentsServices services, WindowTimers &timers, QObject *parent = nullptr);
    ~DocumentsModel() override;

    // Observed state

    // No place reads as All Files wherever lists are taken; the title is then "Files".
    std::optional<FilesPlace> place() const { return m_place; }
    void setPlace(const std::optional<FilesPlace> &place);
    // The search field's text as typed.
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    // Identifiers (upper-case uuid texts) of the selected documents and screenshots.
    QSet<QString> selection() const { return m_selection; }
    void setSelection(const QSet<QString> &selection);
    // The banner's text; the banner clears it.
    std::optional<QString> message() const { return m_message; }
    void setMessage(const std::optional<QString> &message);
    bool offerUndo() const { return m_offerUndo; }
    void setOfferUndo(bool offer);

    bool loaded() const { return m_loaded; }
    const DocumentRows &visible() const { return m_visible; }
    const QList<Section> &sections() const { return m_sections; }
    const Counts &counts() const { return m_counts; }
    bool canUndo() const { return m_canUndo; }
    qint64 filedEver() const { return m_filedEver; }
    const QList<ListedRecord> &shots() const { return m_shots; }
    const ShotCounts &shotCounts() const { return m_shotCounts; }
    const std::optional<ShotChange> &shotChange() const { return m_shotChange; }
    bool filing() const { return m_filing; }
    qint64 filingDone() const { return m_filingDone; }
    qint64 filingTotal() const { return m_filingTotal; }
    qint64 lastFiled() const { return m_lastFiled; }

    // From the snapshot

    std::optional<DocumentRow> row(const QString &identifier) const;
    DocumentRows list(const FilesPlace &place) const;
    // Bytes of every document in Clean Up.
    qint64 cleanUpBytes() const;
    // The snapshot's reason a Clean Up document may go; empty for none.
    QString cleanReason(const QString &identifier) const;

    // Loading

    // Loads the library now, or with soon 0.4 s from now, folding the requests made
    // while one waits into it.
    void reload(bool soon);

    // Screenshots

    // Those of the screenshot place shown that hold the search text; none elsewhere. A
    // search looks through the recognised text on a worker, and the shots follow when it ends.
    const QList<ListedRecord> &visibleShots() const { return m_visibleShots; }
    // As loaded: lean, without the recognised text.
    std::optional<ListedRecord> shot(const QString &identifier) const;
    // As stored, read from the library now (for the inspector and the menu, which show its
    // text); what was loaded when the library cannot give it.
    std::optional<Screenshot> wholeShot(const QString &identifier) const;
    // Gives the screenshot the label through the engine, offers Undo and loads again.
    void label(const QUuid &uuid, Screenshot::Category label);
    // Puts the last relabel back; false when there is none.
    bool undoShotLabel();

    // Document actions. Each calls the pipeline and says what happened in message; none
    // loads again: the pipeline's post of a change does.

    void trash(const QSet<QString> &identifiers);
    void file(const QSet<QString> &identifiers);
    // Files the whole of Ready to File in chunks, on a worker. Asked for while the window
    // shows its first screen only, it starts once the whole list is read.
    void fileAll();
    void leave(const QSet<QString> &identifiers);
    void relabel(const DocumentRow &row, DocKind kind);
    // The name goes to the pipeline as typed; the pipeline makes it safe.
    void rename(const DocumentRow &row, const QString &name);
    // Undoes the window's newest action that moved something or relabelled a screenshot,
    // else the library's newest batch. The moves back run on a worker; another Undo or a
    // File All meanwhile is refused.
    void undo();
    bool undoing() const { return m_undoing; }
    // Asks where to save the spending of All Files and writes it there.
    void exportSpending();
    // Up to three likely kinds, best first; worked out once per document.
    QList<DocKind> guesses(const DocumentRow &row);
    // The cached guesses only, for drawing; none when they were never worked out.
    std::optional<QList<DocKind>> cachedGuesses(const QString &identifier) const;

    // The chunk size File All files with for a number of documents.
    static qsizetype fileAllChunkSize(qsizetype total);

    WindowTimers &timers() const { return m_timers; }

signals:
    void placeChanged();
    void queryChanged();
    void selectionChanged();
    void messageChanged();
    void offerUndoChanged();
    void loadedChanged();
    void visibleChanged();
    void sectionsChanged(); // on every assignment of visible
    void countsChanged();
    void canUndoChanged();
    void filedEverChanged();
    void shotsChanged();
    void shotCountsChanged();
    void shotChangeChanged(); // on every assignment
    void filingChanged();
    void filingDoneChanged();
    void filingTotalChanged();
    void lastFiledChanged();
    void visibleShotsChanged();
    // A load's result was applied (after loaded, counts and the rows it changed).
    void loadApplied();

private:
    struct LoadResult;
    // An entry of the window's undo list: a batch of moves, or the screenshot relabel.
    struct UndoStep
    {
        std::optional<QString> batch;
    };

    // Stores the value and signals, unless it equals what is there.
    template <typename Value> bool assign(Value &field, const Value &value, void (DocumentsModel::*changed)())
    {
        if (field == value)
            return false;
        field = value;
        emit(this->*changed)();
        return true;
    }

    void startLoad();
    // The tasks hold the model weakly: a model gone by the time they finish gets nothing.
    static QCoro::Task<> load(QPointer<DocumentsModel> model, std::shared_ptr<DocumentsLibrary> library,
                              QSet<QString> guessed, FilesSnapshot held, QList<ListedRecord> shotsBefore,
                              QHash<QString, qsizetype> shotIndexBefore, QDateTime now, quint64 generation,
                              std::optional<FilesPlace> opening);
    // The documents a load reads, as the handles held where a row is unchanged; none when
    // the library cannot be read. Any thread.
    static DocumentRows readRows(DocumentsLibrary &library, const QHash<QString, DocumentRow> &held);
    // The screenshots a load reads (keepShots's), as the records held where unchanged: no
    // change, a new list, or the records that replace the first ones held; an empty list when
    // the library cannot be read. Any thread.
    struct ShotsRead
    {
        enum class Change {
            none, // the list held, as it is
            whole, // shots is the new list
            head, // shots replace the first dropFront records held; the next keep held follow
        };
        Change change = Change::whole;
        QList<ListedRecord> shots;
        qsizetype dropFront = 0;
        qsizetype keep = 0;
    };
    static ShotsRead readShots(DocumentsLibrary &library, const QList<ListedRecord> &held,
                               const QHash<QString, qsizetype> &heldIndex);
    // The first rows of the place the window opens at (Recently Filed for an empty Ready
    // list, as the first load would), as a snapshot that holds that one list; none when the
    // library cannot give them. The counts come after, read on their own. Any thread.
    struct FirstScreen
    {
        FilesSnapshot snapshot;
        FilesPlace place;
    };
    static std::optional<FirstScreen> firstScreen(DocumentsLibrary &library, FilesPlace place, const QDateTime &now);
    void applyFirstScreen(FirstScreen first);
    void applyFirstCounts(Counts counts);
    // The first load's rows are in: once only.
    void markLoaded();
    // Gives the heap's free pages back once no load or search has let go of memory for trimDelay.
    void trimSoon();
    static bool opensOnRecent(const std::optional<FilesPlace> &place, const Counts &counts);
    void apply(LoadResult result);
    void replaceHead(ShotsRead &read);
    void refreshVisible(bool debounce);
    void rank(quint64 generation, DocumentRows list, QString query);
    // The search text of every listed document with the start of its recognised text, in
    // the search form, as UTF-8; read from the library when a search first needs it, kept while
    // the search lasts.
    using SearchTexts = std::shared_ptr<const QHash<QString, QByteArray>>;
    static SearchTexts readSearchTexts(DocumentsLibrary &library, const QHash<QString, QString> &searchText);
    static QCoro::Task<> rankInBackground(QPointer<DocumentsModel> model, quint64 generation, quint64 loadGeneration,
                                          DocumentRows list, QString query, QHash<QString, QString> searchText,
                                          std::shared_ptr<DocumentsLibrary> library, SearchTexts texts);
    static QCoro::Task<> fileInChunks(QPointer<DocumentsModel> model, DocumentRows rows, QString batch);
    // A small action's library work on the window's action thread, then what follows it here,
    // unless the model is gone by then.
    static QCoro::Task<> act(QPointer<DocumentsModel> model, std::function<qint64()> work,
                             std::function<void(DocumentsModel &model)> done);
    // Puts a batch back (the library's newest when none is given) off the main thread.
    static QCoro::Task<> undoBatch(QPointer<DocumentsModel> model, std::optional<UndoStep> step);
    // The lower-cased start of the screenshots' recognised text as UTF-8, by uuid; read once
    // per load by the first search that needs it, however many run at once.
    struct ShotTexts
    {
        std::once_flag read;
        QHash<QUuid, QByteArray> texts;
    };
    static QCoro::Task<> searchShots(QPointer<DocumentsModel> model, quint64 generation, QList<ListedRecord> shots,
                                     std::optional<Screenshot::Category> label, QString query,
                                     std::shared_ptr<DocumentsLibrary> library, std::shared_ptr<ShotTexts> texts,
                                     std::shared_ptr<const std::atomic<quint64>> newest);
    void setVisibleShots(QList<ListedRecord> shots);
    void setVisible(const DocumentRows &rows);
    void refreshVisibleShots();
    void setCanUndo(bool canUndo);
    void setFiling(bool filing, qint64 done, qint64 total);
    void pushUndo(UndoStep step);
    void report(const QString &message, std::optional<bool> offerUndo);

    DocumentsServices m_services;
    WindowTimers &m_timers;

    std::optional<FilesPlace> m_place = FilesPlace::ready();
    QString m_query;
    QSet<QString> m_selection;
    std::optional<QString> m_message;
    bool m_offerUndo = false;
    bool m_loaded = false;
    DocumentRows m_visible;
    QList<Section> m_sections;
    Counts m_counts;
    bool m_canUndo = false;
    qint64 m_filedEver = 0;
    int m_acting = 0; // small actions under way
    bool m_undoAfterActions = false;
    QList<ListedRecord> m_shots;
    ShotCounts m_shotCounts;
    std::optional<ShotChange> m_shotChange;
    bool m_filing = false;
    bool m_undoing = false;
    qint64 m_filingDone = 0;
    qint64 m_filingTotal = 0;
    qint64 m_lastFiled = 0;

    FilesSnapshot m_snapshot;
    SearchTexts m_searchTexts; // none until a search needs them, and again after each load
    bool m_partial = false; // the snapshot holds the first screen only
    WindowTimers::Ticket m_trimTicket = 0; // the heap's trim after the last load
    bool m_fileAllPending = false; // File All asked for while it did
    QHash<QString, QList<DocKind>> m_guessCache;
    quint64 m_loadGeneration = 0;
    bool m_loading = false; // a load runs in the background
    quint64 m_searchGeneration = 0;
    bool m_reloadPending = false;
    QList<ListedRecord> m_visibleShots;
    quint64 m_shotSearchGeneration = 0;
    // The same, for the searches under way: one a newer search overtook stops early.
    std::shared_ptr<std::atomic<quint64>> m_newestShotSearch = std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<ShotTexts> m_shotTexts; // none until a search needs them, and again after each load
    QHash<QString, qsizetype> m_shotIndex; // position in shots by identifier
    QList<UndoStep> m_undoSteps; // newest last
};
