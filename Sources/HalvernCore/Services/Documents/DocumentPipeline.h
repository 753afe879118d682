#pragma once

// The document pipeline: carries a document from the moment a watched file reaches it to
// its stored, proposed, filed, left or reviewed state, and holds every later action on
// documents. One instance serves the app; its members belong to the main thread. The
// static helpers at the top touch no shared state and may run on any thread. After every
// change to documents it posts Notifications::documentsChanged with no object.

#include "HalvernCore/Database/FactsRow.h"
#include "HalvernCore/Database/FileMove.h"
#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Services/Intake/DiskRetry.h"
#include "HalvernCore/Services/Intake/ProcessingPipeline.h"
#include "HalvernCore/Platform/FileMover.h"
#include "HalvernCore/Platform/MovesInFlight.h"
#include "HalvernCore/Support/Errors.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QSet>
#include <QString>

#include <atomic>
#include <coroutine>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class HalvernDatabase;
class LifeAdmin;

// A file whose bytes could not be read for hashing: it could not be opened, or a read
// failed part-way. The description names the file and the system's reason.
class FileHashError : public HalvernError
{
public:
    FileHashError(const QString &path, const QString &reason);

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

class DocumentPipeline
{
public:
    // What one run of filing (or of trashing) did.
    struct FilingResult
    {
        QString batch; // the journal's batch of the run's moves
        qint64 count = 0; // documents filed

        bool operator==(const FilingResult &) const = default;
    };

    // The app's pipeline over the app's library, reminders and notes of moves in flight,
    // created on first use. Throws what opening the library throws.
    static DocumentPipeline &shared();

    // A pipeline over services of the caller's (tests give each their own).
    DocumentPipeline(HalvernDatabase &library, LifeAdmin &lifeAdmin, MovesInFlight &notes);
    ~DocumentPipeline();
    DocumentPipeline(const DocumentPipeline &) = delete;
    DocumentPipeline &operator=(const DocumentPipeline &) = delete;

    // Helpers without state, callable on any thread
    // The content hash of a file: SHA-256 of its bytes as 64 lower-case hex digits. The
    // file is streamed in 1 MiB pieces, so memory stays small whatever its size; only a
    // regular file is read, never a link, pipe or device. Throws FileHashError when the file
    // cannot be opened or read, or when hashing was stopped.
    static QString sha256(const QString &path);
    // Every hash under way gives up at its next piece (the app shuts down), so no pool
    // thread holds the process; hashes begun afterwards run as ever.
    static void stopHashesUnderWay();
    // The file lies directly in one of the settings' document folders (none when documents
    // are off). Both sides are compared as clean absolute paths ("." and ".." resolved, a
    // trailing "/" ignored), character for character; a subfolder is not in its parent.
    static bool isInDocumentFolder(const QString &path, const AppSettings &settings);
    // The file reached its folder less than 180 s before now (a time after now counts as
    // fresh). Without a date the file is never fresh.
    static bool isFresh(const QString &path, const QDateTime &now);

    // State, main thread only
    bool modelRunning() const { return m_modelRunning; } // a model pass is under way
    bool rereading() const { return m_rereading; } // a re-read of the library is under way

    // Arrival, main thread only

    // The whole road of a new document file (any kind but image): hashed and read off the
    // main thread, understood, compared with the library's copies, then finished: named,
    // given a status, filed at once where automatic filing allows, stored, reminded, posted.
    // Throws FileHashError when the file cannot be read, and the library's store errors.
    QCoro::Task<ProcessingPipeline::ProcessingResult> process(QString path, FileKind kind);
    // Finishes an image the screenshot pipeline has read as a document; one the rules cannot
    // place confidently is a photo.
    QCoro::Task<ProcessingPipeline::ProcessingResult> processImage(Screenshot record, QString text);
    // The end of both roads, for a record not stored yet with its text and facts; public so
    // tests can finish documents of exactly known facts.
    QCoro::Task<ProcessingPipeline::ProcessingResult> finish(
        Screenshot record, QString text, DocumentFacts facts, FileKind kind, std::optional<Screenshot> duplicateOf);

    // The pipeline's clock: the moment a reading's dates are judged from, whether a document
    // is fresh enough to be filed at once, what is due for a reminder, and the time moves and
    // changes are stored with. Tests set their own.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Whether a document may be filed on its own as it arrives (or once the model places
    // it). The app holds its arrivals while its welcome still says nothing moves; with no
    // gate set every arrival may be filed. Process-wide, set and read on the main thread.
    using FilingGate = std::function<bool()>;
    static void setFilingOnArrivalGate(FilingGate mayFile);
    static bool mayFileOnArrival();

    // The person's actions, main thread only. Each moves files with a note in flight and
    // then stores the record, the journal entry and the facts of each document in one
    // write; when that write fails the file goes back where it was, so no file leaves its
    // folder without the library knowing.

    // Files the proposed documents among the 2,000 newest (only those named, as upper-case
    // uuid texts, when uuids is given) to their proposed paths, under batch or a new
    // "batch-" one, and asks for their reminders afterwards. A document that fails is logged
    // and passed over. Throws only when the proposed documents cannot be read.
    FilingResult fileProposed(const std::optional<QSet<QString>> &uuids, const std::optional<QString> &batch, bool notify);
    // Filing again after a disk failure, main thread only
    // The error is one a disk that fills up, runs over its quota or is made read-only gives
    // (from a move or from the library): it goes away without the person doing anything here.
    static bool isDiskFailure(std::exception_ptr error);
    // Documents whose filing at arrival failed on such an error stay proposed and are filed
    // again at the next arrival, on a steady timer and as soon as the disk they go to is
    // seen to have room; each stays waiting until it is filed or no longer waits to be.
    void setDiskRetryTiming(DiskRetry::Timing timing, DiskRetry::FreeSpace freeSpace = &DiskRetry::systemFreeSpace);
    // A try files only while the settings say to file at once and no welcome holds arrivals;
    // otherwise they wait on.
    qsizetype waitingForDisk() const { return m_waitingForDisk.size(); }
    QCoro::Task<> fileWhatWaitsForDisk();
    // At start: the documents an earlier run left waiting for the disk wait again, and are
    // tried at once.
    QCoro::Task<> takeUpWhatWaitedForDisk();

    // Sends the named records (uuid texts in either letter case) to the desktop's Trash
    // under one "trash-" batch; their facts are kept for an undo. Gives the number trashed;
    // never throws, and always posts.
    qint64 trash(const QSet<QString> &uuids);
    // The same, giving the batch with the number, so a caller can undo just this trashing.
    FilingResult trashBatch(const QSet<QString> &uuids);
    // Takes back the moves of the batch, or of the latest one, newest first; gives the
    // number undone. An entry whose file is gone is marked undone with a log line, so it
    // never blocks the batches before it. Throws the first failure.
    qint64 undo(const std::optional<QString> &batch);

    // Crash safety, main thread, at start before anything moves files

    // Settles the moves a kill interrupted, from the notes left in flight, newest first. A
    // move whose library write committed keeps its file and its note goes. Any other is
    // undone: the file goes back where it was with the no-overwrite mover (out of the Trash
    // with its ".trashinfo"; back into it, with one, when it was being taken out), and what
    // the move left behind (a temporary copy, a second name, a copy across devices whose
    // bytes equal the source) goes. A note whose file cannot be put back (another file
    // holds each place) stays, with one warning; nothing is deleted on a guess.
    void settleMovesInFlight();

    // Renaming filed documents to the current rules, synchronous, any thread (the full
    // re-read runs them in the background)

    // The version of the naming and filing rules; renames are journalled under
    // "rename-v<version>-" batches.
    static constexpr qint64 rulesVersion = 10;
    // Puts back, newest first, the standing renames of batches beginning with the prefix and
    // marks them undone; a rename whose file is gone stays standing. Gives the number put back.
    qint64 revertRenames(const QString &prefix);
    // Renames, in place, the filed documents below the documents root whose names the
    // current rules would make otherwise, under one "rename-v10-" batch; never one the
    // person corrected, moved or gave a meaningful name. Gives the number renamed.
    qint64 renameFiledNow(const AppSettings &settings);
    // Renames a file to a name that differs in letter case alone, and gives the new path:
    // one no-replace rename where the file system keeps case, two through "<path>.renaming"
    // where it ignores case (the file put back should the second fail). Throws
    // FileOperationError, replacing nothing, when another file holds the new name.
    // The observer hears of the temporary copies of a file system that cannot rename.
    static QString renameCaseOnly(
        const QString &from, const QString &to, const FileMover::TemporaryCopyObserver &observer = {});

    // Re-reading when the rules change

    // The user default holding the rules stamp the library was last re-read with.
    static inline const QString rulesVersionKey = QStringLiteral("documents.rulesVersion");
    // The rules version and the learned profile's time in one number: 10,000,000,000,000
    // plus the whole seconds of the profile's learnedAt since 1970 (0 without a profile).
    static qint64 rulesStamp();
    // Main thread. When the rules changed since the last full re-read (or force), re-reads
    // the library in the background: the documents not filed or corrected, the renames of
    // the earlier rules put back, filed documents renamed, garbled proposals withdrawn; then
    // stores the stamp. Otherwise withdraws garbled proposals only, in the background too (no
    // re-read starts; rereading() stays false). Either way the model pass follows. Does
    // nothing while a re-read runs.
    void rereadIfRulesChanged(bool force);
    // Reads every live document again that is neither filed nor corrected by the person and
    // stores its new facts, destination and label; gives the number stored. Any thread.
    qint64 rereadNow(const AppSettings &settings);
    // Sends proposals whose names read as garbage back to review; gives the number. Any thread.
    qint64 unproposeGarbledNames();
    // Every re-read, name check and model pass under way stops at its next record (the app
    // quits): what it stored stays, each record whole, and the rules stamp is stored only by
    // a re-read that ran to its end. Passes begun afterwards run as ever. Any thread.
    static void stopPassesUnderWay();

    // The model pass

    // Starts a pass of the on-device model over the unsure documents, unless one runs or
    // there is no model; returns at once. The pass's library work runs off the main thread;
    // a post follows when it placed anything.
    void askModelAboutUnsure();
    // The pass itself, with the starter's settings: asks the model about each review
    // document not tried before and not corrected by the person, newest first, and gives
    // the number it found a destination for. Never throws.
    QCoro::Task<qint64> modelPass(AppSettings settings);

    // The person's corrections. None moves a file: each changes the record (marking it
    // "user-corrected") and the facts, stores the record and then the facts, and posts; a
    // document without a record or facts is left alone. The library's errors reach the caller.

    // Gives the document the kind and works out its facts, destination and name again; a
    // filed document becomes proposed (or left, with nowhere to go) while its file stays.
    void relabel(const QUuid &uuid, DocKind kind);
    // Keeps the document where it is; a filed one is left as it is.
    void leave(const QUuid &uuid);
    // Sets the name the document will be filed under, made safe and with the file's own
    // extension; a filed one, or a name with nothing left once made safe, changes nothing.
    void rename(const QUuid &uuid, const QString &name);

private:
    // How a document's file moves and, should the library write fail, how it goes back.
    struct FileStep
    {
        MovesInFlight::Action action = MovesInFlight::Action::move;
        QString from;
        QString to; // where the move is meant to land
        // Gives the path reached; tells the observer of a temporary copy it makes.
        std::function<QString(const FileMover::TemporaryCopyObserver &)> move;
        // Takes the file from where it was reached back to `from`, telling the observer too.
        std::function<void(const QString &reached, const FileMover::TemporaryCopyObserver &)> moveBack;
    };
    // The name a letter-case-only rename goes round through on a file system that ignores case.
    static inline const QString renamingSuffix = QStringLiteral(".renaming");
    // Moves the file to exactly `to`, making its folders first. The destination is chosen
    // before the note is written, so the note names the one place the file can land.
    static QString moveTo(const QString &from, const QString &to, const FileMover::TemporaryCopyObserver &observer);
    // Moves with a note in flight, runs store with the path reached, then clears the note.
    // When store throws, the file is moved back first. Gives the path reached.
    QString moveAndStore(const QUuid &uuid, const FileStep &step, const std::function<void(const QString &reached)> &store);
    // Keeps a reminder's identifier in the document's facts as they are by now.
    void keepReminder(const QUuid &uuid, const QString &reminderID);
    void fileOne(const FactsRow &row, const QString &batch);
    void trashOne(Screenshot record, const QString &batch);
    // Gives whether the entry counts as undone.
    bool undoOne(const FileMove &entry);
    // Settles one note; false when it has to stay. Throws what the library and the file
    // operations throw; the note then stays.
    bool settle(const MovesInFlight::Note &note);
    // Puts the file of a note whose write never committed back where it was.
    bool putBack(const MovesInFlight::Note &note, const QList<FileMove> &journal);
    // The pass begun at this generation is to stop: the app quits or the pipeline goes.
    bool passStopped(quint64 generation) const;
    qint64 rereadNow(const AppSettings &settings, quint64 generation);
    qint64 unproposeGarbledNames(quint64 generation);
    qint64 revertRenames(const QString &prefix, quint64 generation);
    qint64 renameFiledNow(const AppSettings &settings, quint64 generation);
    // Where the document's latest move that was not undone took it; none without one.
    std::optional<QString> latestStandingMoveTarget(const QUuid &uuid) const;
    // The quick path of rereadIfRulesChanged: garbled proposals withdrawn on a pass thread,
    // then the post and the model pass on the main thread.
    void checkNamesQuickly();
    // The desktop tag of the document's label, where the settings ask for tags.
    void tagFile(const QString &path, Screenshot::Category label) const;
    // Asks for the filed document's reminder once the current call is over, and keeps its
    // identifier in the document's facts as they are by then.
    void remindLater(const FileFacts &facts, const QString &filePath);
    void postDocumentsChanged() const;
    // Names: the text after a name's last dot, none for a name whose only dot starts or ends
    // it (".bashrc"); the name without it; the name lower-cased with only its letters (and
    // digits, when asked) kept.
    static QString extensionOf(const QString &name);
    static QString withoutExtension(const QString &name);
    static QString lowerCaseLetters(const QString &text, bool keepDigits);
    // The reading of an image that is no document the rules can place.
    static DocumentFacts photoReading(const QString &fileName);
    // The document's record and facts; none when either is missing.
    std::optional<FactsRow> storedDocument(const QUuid &uuid) const;
    // Where a document with these facts goes, as filing a new one works it out.
    static std::optional<DocumentFiling::Target> targetFor(
        const DocumentFacts &facts, const Screenshot &record, const AppSettings &settings);

    HalvernDatabase &m_library;
    LifeAdmin &m_lifeAdmin;
    MovesInFlight &m_notes;
    // Receives the work queued for later; it goes with the pipeline, and so does that work.
    std::unique_ptr<QObject> m_context;
    Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    // Arrivals of one content go one at a time from the same-content check to the store, so
    // copies dropped together are one document and its duplicates. The first holds the turn
    // (ContentTurn, DocumentPipelineArrival.cpp); the others wait in order, by hash.
    class ContentTurn;
    QHash<QString, QList<std::coroutine_handle<>>> m_contentsUnderWay;
    // Arrivals left proposed by a disk failure, and the next wait before they are tried again.
    // Moving a file takes no reading again: the steady try comes often.
    static constexpr DiskRetry::Timing filingRetry{ std::chrono::seconds(10), std::chrono::seconds(1) };
    void waitForDisk(const QUuid &uuid, const QString &destination);
    QSet<QUuid> m_waitingForDisk;
    bool m_retryingForDisk = false;
    DiskRetry::Timing m_diskRetryTiming = filingRetry;
    DiskRetry::FreeSpace m_freeSpace = &DiskRetry::systemFreeSpace;
    std::unique_ptr<DiskRetry> m_diskRetry;
    bool m_modelRunning = false;
    bool m_rereading = false;
    bool m_checkingNames = false; // the quick path's check of proposed names is under way
    // Set as the pipeline goes, so its passes end at their next record.
    std::atomic<bool> m_stopping = false;
    // Moves on at each stopPassesUnderWay().
    static inline std::atomic<quint64> passesGeneration = 0;
    // The detached passes (re-reading, the model's) run their library work here; the pipeline
    // waits for it as it goes, so none of it outlives the library it was given.
    std::unique_ptr<QThreadPool> m_passes;
};
