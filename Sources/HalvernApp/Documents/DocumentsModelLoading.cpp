// Loading the library: the folded reload, the background read and the snapshot, and the
// main-thread apply of the newest result.

#include "HalvernApp/Documents/DocumentsModel.h"

#include "HalvernCore/Documents/DocumentClassification.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/HeapRelease.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <optional>

struct DocumentsModel::LoadResult
{
    FilesSnapshot snapshot;
    ShotsRead shots;
    // Worked out with the read, so that applying it only swaps them in.
    QHash<QString, qsizetype> shotIndex;
    ShotCounts shotCounts;
    // The list the load compared with, by identity: the read's head replaces the first
    // records of that list only.
    const void *shotsHeld = nullptr;
    qsizetype shotsHeldSize = 0;
    QHash<QString, QList<DocKind>> guesses; // of review rows the cache did not hold
};

namespace {

template <typename Value, typename Read> Value readOr(Value fallback, Read read)
{
    try {
        return read();
    } catch (const std::exception &) {
        return fallback;
    }
}

}

void DocumentsModel::reload(bool soon)
{
    if (!soon) {
        startLoad();
        return;
    }
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    m_timers.after(HeapRelease::duringBurst() ? burstReloadDelay : reloadDelay, this, [this] {
        m_reloadPending = false;
        startLoad();
    });
}

namespace {

// Whether the window shows a record read newest first, given the paths of those it shows.
bool keepsShot(const Screenshot &record, QSet<QString> &paths)
{
    if (!record.subcategory.value_or(QString()).isEmpty() || record.isDeleted)
        return false;
    if (!QFileInfo::exists(record.filePath) || paths.contains(record.filePath))
        return false;
    paths.insert(record.filePath);
    return true;
}

}

namespace {

// The records fill gives, in a list with room ahead of them, so that a later read's newer
// records go in front without moving the rest or allocating.
template <typename Fill> QList<ListedRecord> withRoomAhead(qsizetype count, Fill fill)
{
    constexpr qsizetype room = 256;
    QList<ListedRecord> list;
    list.reserve(room + count);
    list.resize(room);
    fill(list);
    list.remove(0, room);
    return list;
}

}

DocumentsModel::ShotsRead DocumentsModel::readShots(DocumentsLibrary &library, const QList<ListedRecord> &held,
                                                    const QHash<QString, qsizetype> &heldIndex)
{
    // While files arrive a load follows a load, and most records are those the window holds.
    // For each record read: the position of its equal among those held, else -1 with the
    // record kept aside. Nothing else is copied while reading.
    QList<qsizetype> from;
    QList<ListedRecord> fresh;
    QSet<QString> paths;
    paths.reserve(held.size());
    const auto receive = [&](Screenshot read) {
        if (!keepsShot(read, paths))
            return;
        ListedRecord record(std::move(read));
        const auto at = heldIndex.constFind(StoredForms::uuidText(record.uuid));
        if (at != heldIndex.constEnd() && *at < held.size() && held.at(*at) == record) {
            from.append(*at);
            return;
        }
        from.append(-1);
        fresh.append(std::move(record));
    };
    try {
        library.eachScreenshot(loadLimit, receive);
    } catch (const std::exception &) {
        return {};
    }

    // The longest run at the end that is a run of the list held, in its order: new and
    // changed records are the newest, at the front.
    const qsizetype count = from.size();
    qsizetype start = count;
    while (start > 0 && from[start - 1] >= 0 && (start == count || from[start - 1] + 1 == from[start]))
        --start;
    ShotsRead read;
    if (count == held.size() && (count == 0 || (start == 0 && from[0] == 0))) {
        read.change = ShotsRead::Change::none;
        return read;
    }
    qsizetype freshAt = 0;
    const auto recordAt = [&](qsizetype index) {
        return from[index] >= 0 ? held.at(from[index]) : std::move(fresh[freshAt++]);
    };
    if (start < count) {
        read.change = ShotsRead::Change::head;
        read.dropFront = from[start];
        read.keep = count - start;
        read.shots.reserve(start);
        for (qsizetype index = 0; index < start; ++index)
            read.shots.append(recordAt(index));
        return read;
    }
    read.change = ShotsRead::Change::whole;
    read.shots = withRoomAhead(count, [&](QList<ListedRecord> &list) {
        for (qsizetype index = 0; index < count; ++index)
            list.append(recordAt(index));
    });
    return read;
}

DocumentRows DocumentsModel::readRows(DocumentsLibrary &library, const QHash<QString, DocumentRow> &held)
{
    // A row equal to one the window holds is that row: a load during a burst allocates only
    // what changed.
    DocumentRows rows;
    try {
        library.eachDocumentPage(loadLimit, [&](QList<FactsRow> page) {
            for (FactsRow &read : page) {
                ListedRow row(std::move(read));
                const auto kept = held.constFind(row.id());
                if (kept != held.constEnd() && **kept == row)
                    rows.append(*kept);
                else
                    rows.append(DocumentRow(std::move(row)));
            }
        });
    } catch (const std::exception &) {
        return {};
    }
    return rows;
}

void DocumentsModel::startLoad()
{
    const quint64 generation = ++m_loadGeneration;
    // One load at a time: while files arrive the requests come faster than loads end. A
    // request meanwhile makes the running load's result stale, and a new load starts as
    // soon as it ends.
    if (m_loading)
        return;
    m_loading = true;
    const QList<QString> guessed = m_guessCache.keys();
    std::optional<FilesPlace> opening;
    if (!m_loaded)
        opening = m_place.value_or(FilesPlace::all());
    load(this, m_services.library, QSet<QString>(guessed.begin(), guessed.end()), m_snapshot, m_shots, m_shotIndex,
         m_timers.now(), generation, opening);
}

std::optional<DocumentsModel::FirstScreen> DocumentsModel::firstScreen(DocumentsLibrary &library, FilesPlace place,
                                                                       const QDateTime &now)
{
    const auto read = [&](const FilesPlace &which) {
        return readOr(std::optional<QList<FactsRow>>(),
                      [&] { return library.firstRows(which, now, loadLimit, firstScreenRows); });
    };
    std::optional<QList<FactsRow>> rows = read(place);
    if (!rows)
        return std::nullopt;
    // An empty first page is an empty list: the window opens on what came in lately instead,
    // when there is any.
    if (place == FilesPlace::ready() && rows->isEmpty()) {
        if (std::optional<QList<FactsRow>> recent = read(FilesPlace::recent()); recent && !recent->isEmpty()) {
            place = FilesPlace::recent();
            rows = std::move(recent);
        }
    }
    FirstScreen first{FilesSnapshot(), place};
    FilesSnapshot &snapshot = first.snapshot;
    for (const FilesPlace &key : FilesSnapshot::listKeys())
        snapshot.lists.insert(key, {});
    const DocumentRows handles = documentRows(std::move(*rows));
    snapshot.lists.insert(place, handles);
    for (const DocumentRow &row : handles) {
        snapshot.byID.insert(row.id(), row);
        snapshot.searchText.insert(row.id(), FilesSnapshot::searchTextOf(*row));
    }
    return first;
}

QCoro::Task<> DocumentsModel::load(QPointer<DocumentsModel> model, std::shared_ptr<DocumentsLibrary> library,
                                   QSet<QString> guessed, FilesSnapshot held, QList<ListedRecord> shotsBefore,
                                   QHash<QString, qsizetype> shotIndexBefore, QDateTime now, quint64 generation,
                                   std::optional<FilesPlace> opening)
{
    if (opening) {
        // The first rows are painted before the figures of every list are counted.
        auto first = [library, place = *opening, now] { return firstScreen(*library, place, now); };
        std::optional<FirstScreen> screen;
        try {
            screen = co_await runInBackground(std::move(first));
        } catch (...) {
            // The whole load below shows what it can.
        }
        if (model && screen && !model->m_loaded && generation == model->m_loadGeneration) {
            model->applyFirstScreen(std::move(*screen));
            auto count = [library, now] {
                return readOr(std::optional<Counts>(), [&] { return library->firstCounts(now, loadLimit); });
            };
            std::optional<Counts> counts;
            try {
                counts = co_await runInBackground(std::move(count));
            } catch (...) {
                // The whole load brings them.
            }
            if (model && counts && model->m_partial && generation == model->m_loadGeneration)
                model->applyFirstCounts(std::move(*counts));
        }
    }

    auto work = [library = std::move(library), guessed = std::move(guessed), held = std::move(held),
                 shotsBefore = std::move(shotsBefore), shotIndexBefore = std::move(shotIndexBefore), now]() mutable {
        LoadResult result;
        DocumentRows rows = readRows(*library, held.byID);
        const bool canUndo = readOr(false, [&] { return library->latestBatch().has_value(); });
        const qint64 filedEver = readOr(qint64(0), [&] { return library->standingFilingMoves(loadLimit); });
        const InstalledApps::Map apps = readOr(InstalledApps::Map(), [&] { return library->installedApps(); });
        result.snapshot = FilesSnapshot::make(rows, filedEver, canUndo, now, apps, &held, library->installedPackages());
        rows = {};
        held = {};
        result.shots = readShots(*library, shotsBefore, shotIndexBefore);
        result.shotsHeld = shotsBefore.constData();
        result.shotsHeldSize = shotsBefore.size();
        // The index and the counts of the list as it will be; unchanged shots keep the index held.
        const ShotsRead &read = result.shots;
        const auto counted = [&](const ListedRecord &shot, qsizetype position) {
            if (read.change != ShotsRead::Change::none)
                result.shotIndex.insert(StoredForms::uuidText(shot.uuid), position);
            ++result.shotCounts[shot.category];
        };
        if (read.change == ShotsRead::Change::none) {
            for (qsizetype position = 0; position < shotsBefore.size(); ++position)
                counted(shotsBefore.at(position), position);
        } else {
            const qsizetype kept = read.change == ShotsRead::Change::head ? read.keep : 0;
            result.shotIndex.reserve(read.shots.size() + kept);
            for (qsizetype position = 0; position < read.shots.size(); ++position)
                counted(read.shots.at(position), position);
            for (qsizetype index = 0; index < kept; ++index)
                counted(shotsBefore.at(read.dropFront + index), read.shots.size() + index);
        }
        // Let go of the list held before the result reaches the window, which then changes
        // that list in place instead of copying it.
        shotsBefore = {};
        shotIndexBefore = {};
        // Worked out here, so drawing a review row never runs the understanding code. List
        // rows come without their text; the text of the review rows is read for this alone.
        const DocumentRows review = result.snapshot.lists.value(FilesPlace::notSure());
        const bool anyNew = std::any_of(review.cbegin(), review.cend(),
                                        [&](const DocumentRow &row) { return !guessed.contains(row.id()); });
        // Only the texts of rows not guessed yet are kept while they are read.
        QHash<QString, QString> texts;
        if (anyNew) {
            QSet<QString> wanted;
            for (const DocumentRow &row : review) {
                if (!guessed.contains(row.id()) && !row->item.ocrText)
                    wanted.insert(row.id());
            }
            if (!wanted.isEmpty()) {
                try {
                    library->eachText(loadLimit, FileFacts::Status::review, guessTextLimit,
                                      [&](const QString &identifier, const QString &text) {
                                          if (wanted.contains(identifier))
                                              texts.insert(identifier, text);
                                      });
                } catch (const std::exception &) {
                    texts.clear();
                }
            }
        }
        for (const DocumentRow &row : review) {
            if (guessed.contains(row.id()))
                continue;
            const QString text = row->item.ocrText ? *row->item.ocrText : texts.value(row.id());
            result.guesses.insert(row.id(), DocumentUnderstanding::guesses(text, row->item.fileName, 3));
        }
        return result;
    };
    std::optional<LoadResult> result;
    try {
        result = co_await runInBackground(std::move(work));
    } catch (...) {
        if (model)
            model->m_loading = false;
        throw;
    }
    if (model) {
        model->m_loading = false;
        if (generation == model->m_loadGeneration) {
            model->apply(std::move(*result));
            co_return;
        }
        model->startLoad();
    }
    // A result a newer request overtook is as large as any other: freed on a worker, not in a frame.
    releaseInBackground(std::move(result));
}

void DocumentsModel::replaceHead(ShotsRead &read)
{
    // In place: a copy of 20,000 records beside those on screen would double them. The
    // visible list shares this one when it shows all of them; it is made again after.
    if (m_visibleShots.constData() == m_shots.constData())
        m_visibleShots = {};
    if (read.dropFront > 0)
        m_shots.remove(0, std::min(read.dropFront, m_shots.size()));
    m_shots.resize(std::min(read.keep, m_shots.size()));
    for (qsizetype index = read.shots.size() - 1; index >= 0; --index)
        m_shots.prepend(std::move(read.shots[index]));
    read.shots = {};
}

void DocumentsModel::trimSoon()
{
    // A load, and a search, read far more than they keep. Once they stop coming, what they
    // and the work around them let go of goes back to the system rather than staying
    // mapped; not while files are still arriving (the burst's own trim follows it), since
    // the trim holds the heap's lock against the UI thread while it runs.
    m_timers.cancel(m_trimTicket);
    m_trimTicket = m_timers.after(trimDelay, this, [] { HeapRelease::trimUnlessBusy(); });
}

void DocumentsModel::applyFirstScreen(FirstScreen first)
{
    m_snapshot = std::move(first.snapshot);
    m_partial = true;
    if (first.place == FilesPlace::recent() && m_place == FilesPlace::ready())
        setPlace(FilesPlace::recent());
    markLoaded();
    refreshVisible(false);
}

void DocumentsModel::applyFirstCounts(Counts counts)
{
    m_snapshot.counts = counts;
    assign(m_counts, std::move(counts), &DocumentsModel::countsChanged);
}

bool DocumentsModel::opensOnRecent(const std::optional<FilesPlace> &place, const Counts &counts)
{
    // A window that opens on an empty Ready list shows what came in lately instead.
    return place == FilesPlace::ready() && counts.value(FilesPlace::ready()) == 0 && counts.value(FilesPlace::recent()) > 0;
}

void DocumentsModel::markLoaded()
{
    if (m_loaded)
        return;
    if (opensOnRecent(m_place, m_counts))
        setPlace(FilesPlace::recent());
    m_loaded = true;
    emit loadedChanged();
}

void DocumentsModel::apply(LoadResult result)
{
    QList<ListedRecord> previousShots;
    ShotsRead &read = result.shots;
    const bool sameList = m_shots.constData() == result.shotsHeld && m_shots.size() == result.shotsHeldSize;
    bool readAgain = false;
    switch (read.change) {
    case ShotsRead::Change::none:
        // The same shots as those held stay as they are: nothing to swap, and no signal. Shots
        // changed since the load began are read again.
        readAgain = !sameList;
        break;
    case ShotsRead::Change::whole:
        previousShots = std::exchange(m_shots, std::move(read.shots));
        m_shotIndex = std::move(result.shotIndex);
        emit shotsChanged();
        break;
    case ShotsRead::Change::head:
        if (!sameList) {
            readAgain = true;
            break;
        }
        replaceHead(read);
        m_shotIndex = std::move(result.shotIndex);
        emit shotsChanged();
        break;
    }
    if (!readAgain)
        assign(m_shotCounts, result.shotCounts, &DocumentsModel::shotCountsChanged);

    for (auto guess = result.guesses.cbegin(); guess != result.guesses.cend(); ++guess)
        m_guessCache.insert(guess.key(), guess.value());

    m_searchTexts.reset();
    m_shotTexts.reset();
    // The rows let go of here are many: they are freed on a worker, not in a frame.
    releaseInBackground(std::make_tuple(std::exchange(m_snapshot, std::move(result.snapshot)), std::move(previousShots),
                                        std::exchange(result.shotIndex, {}), std::move(read.shots)));
    trimSoon();
    assign(m_counts, m_snapshot.counts, &DocumentsModel::countsChanged);
    setCanUndo(m_snapshot.canUndo);
    assign(m_filedEver, m_snapshot.filedEver, &DocumentsModel::filedEverChanged);

    QSet<QString> kept;
    for (const QString &identifier : std::as_const(m_selection)) {
        if (m_snapshot.byID.contains(identifier) || m_shotIndex.contains(identifier))
            kept.insert(identifier);
    }
    setSelection(kept);

    markLoaded();
    refreshVisible(false);
    refreshVisibleShots();
    m_partial = false;
    emit loadApplied();
    if (readAgain)
        startLoad();
    if (std::exchange(m_fileAllPending, false))
        fileAll();
}
