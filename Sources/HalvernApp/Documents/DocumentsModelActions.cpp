// The person's actions on documents: trash, file, File All, leave, change the kind,
// rename, undo and the spending export. Each calls the pipeline on a worker (the small
// ones one after another, in the order asked) and says in one sentence what happened. The window keeps its own undo list, so Undo takes
// back what this window did last, in time order.

#include "HalvernApp/Documents/DocumentsModel.h"

#include "HalvernCore/Documents/DocumentClassification.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Services/Documents/LifeAdmin.h"
#include "HalvernCore/Support/Errors.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>


namespace {

// Writes the number the way the system locale does, so 12345 becomes "12,345" in an English one.
// File All and Undo use it because their counts can run to thousands.
QString grouped(qint64 number)
{
    return QLocale().toString(number);
}

}

// With no value for offerUndo the offer on screen stays as it was; true or false replaces it.
void DocumentsModel::report(const QString &message, std::optional<bool> offerUndo)
{
    setMessage(message);
    if (offerUndo)
        setOfferUndo(*offerUndo);
}

// A step without a batch is a relabel. Pushing one onto batch A, relabel, batch B leaves A, B and
// the new relabel, so the newest action is still the last entry.
void DocumentsModel::pushUndo(UndoStep step)
{
    // Relabels stay one step: a newer one replaces the older.
    if (!step.batch)
        m_undoSteps.removeIf([](const UndoStep &held) { return !held.batch; });
    m_undoSteps.append(std::move(step));
}

// The parameters are taken by value because the coroutine outlives the call that started it.
// QPointer turns null if the window's model is destroyed while the work runs. The number that work
// returns is not used here; callers pass results to done through a shared object.
QCoro::Task<> DocumentsModel::act(QPointer<DocumentsModel> model, std::function<qint64()> work,
                                  std::function<void(DocumentsModel &model)> done)
{
    // Counts actions asked for and not yet reported. While it is above zero, undo() waits, since
    // their steps are not on the list yet.
    ++model->m_acting;
    auto acting = model->m_timers.inOrder(std::move(work));
    co_await std::move(acting);
    // The work on disk and in the library has been done by now; with the model gone there is just
    // nobody to tell.
    if (!model)
        co_return;
    --model->m_acting;
    // Runs back on the model's side and may push an undo step, so it comes before the waiting Undo
    // is looked at. Its signals can reach other code, hence the second check of model.
    done(*model);
    // An Undo asked for meanwhile takes back what these did.
    if (model && model->m_acting == 0 && std::exchange(model->m_undoAfterActions, false))
        model->undo();
}

void DocumentsModel::trash(const QSet<QString> &identifiers)
{
    if (identifiers.isEmpty())
        return;
    // The selection lets go of these rows at once, before the worker has moved anything.
    setSelection(m_selection - identifiers);
    // Held by both lambdas: the worker fills it, and done reads it after the await, so the two do
    // not touch it at the same time and no lock is needed.
    auto moved = std::make_shared<DocumentActions::Moved>();
    auto work = [actions = m_services.actions, identifiers, moved]() -> qint64 {
        *moved = actions->trash(identifiers);
        return moved->count;
    };
    act(this, std::move(work), [moved](DocumentsModel &model) {
        if (moved->count > 0) {
            model.pushUndo(UndoStep{moved->batch});
            model.setCanUndo(true);
        }
        model.report(moved->count == 1 ? QStringLiteral("Moved to the Trash.")
                                       : QStringLiteral("Moved %1 files to the Trash.").arg(moved->count),
                     moved->count > 0);
    });
}

void DocumentsModel::file(const QSet<QString> &identifiers)
{
    struct Outcome
    {
        DocumentActions::Moved moved;
        std::optional<QString> failure;
    };
    auto outcome = std::make_shared<Outcome>();
    // No batch name is given here, unlike in File All; the one to undo comes back in the result.
    auto work = [actions = m_services.actions, identifiers, outcome]() -> qint64 {
        try {
            outcome->moved = actions->fileProposed(identifiers, std::nullopt, true);
        } catch (const std::exception &) {
            // Turned into text on the worker, so that done can show it as a message instead of the
            // exception leaving the work.
            outcome->failure = errorDescription(std::current_exception());
        }
        return outcome->moved.count;
    };
    act(this, std::move(work), [outcome](DocumentsModel &model) {
        if (outcome->failure) {
            model.setMessage(QStringLiteral("Could not file: ") + *outcome->failure);
            return;
        }
        const DocumentActions::Moved &moved = outcome->moved;
        if (moved.count > 0) {
            model.pushUndo(UndoStep{moved.batch});
            model.setCanUndo(true);
        }
        model.report(moved.count == 1 ? QStringLiteral("Filed.") : QStringLiteral("Filed %1 files.").arg(moved.count),
                     moved.count > 0);
    });
}

// Aims at about 40 progress steps: 1000 files go in chunks of 25. The fixed 5 below 200 also keeps
// the size above zero, as 39 / 40 would give 0 and the loop over the chunks would not advance.
qsizetype DocumentsModel::fileAllChunkSize(qsizetype total)
{
    return total < 200 ? 5 : total / 40;
}

void DocumentsModel::fileAll()
{
    if (m_partial) {
        // Only the first rows are loaded so far, and filing now would miss the rest. apply() calls
        // fileAll() again once the whole library is in.
        m_fileAllPending = true;
        return;
    }
    const DocumentRows ready = list(FilesPlace::ready());
    if (ready.isEmpty() || m_filing || m_undoing)
        return;
    // One name shared by the whole run, so a single Undo takes back every chunk.
    const QString batch = QStringLiteral("batch-") + StoredForms::uuidText(QUuid::createUuid());
    // Set before the first chunk starts, which shuts out a second File All and an Undo until the
    // run ends.
    setFiling(true, 0, ready.size());
    fileInChunks(this, ready, batch);
}

QCoro::Task<> DocumentsModel::fileInChunks(QPointer<DocumentsModel> model, DocumentRows rows, QString batch)
{
    const qsizetype size = fileAllChunkSize(rows.size());
    // This copy keeps the actions alive for a running chunk even if the window closes.
    const std::shared_ptr<DocumentActions> actions = model->m_services.actions;
    qint64 done = 0;
    for (qsizetype start = 0; start < rows.size(); start += size) {
        if (!model)
            co_return;
        QSet<QString> chunk;
        // mid() stops at the end of the list: 203 rows in chunks of 5 end with a chunk of 3.
        for (const DocumentRow &row : rows.mid(start, size))
            chunk.insert(row.id());
        // The moves and the library writes run on a worker; the UI thread only draws the progress.
        auto fileChunk = [actions, chunk = std::move(chunk), batch]() -> qint64 {
            try {
                return actions->fileProposed(chunk, batch, false).count;
            } catch (const std::exception &) {
                // A chunk that fails files nothing; the rest go on.
                return 0;
            }
        };
        auto filing = model->m_timers.offMainThread(std::move(fileChunk));
        done += co_await std::move(filing);
        if (!model)
            co_return;
        // done counts files really filed, not files tried, so it can end below the total.
        model->setFiling(true, done, rows.size());
        // A turn of the event loop between chunks, so the progress is drawn.
        co_await model->m_timers.pause(0, model);
    }
    if (!model)
        co_return;
    model->assign(model->m_lastFiled, done, &DocumentsModel::lastFiledChanged);
    // Filing ends before the result is reported, so the Undo offered with it is accepted.
    model->setFiling(false, done, rows.size());
    // Nothing filed leaves nothing new to undo.
    if (done > 0) {
        model->pushUndo(UndoStep{batch});
        model->setCanUndo(true);
    }
    model->report(done == 1 ? QStringLiteral("Filed 1 file.") : QStringLiteral("Filed %1 files.").arg(grouped(done)),
                  done > 0);
    // Posted once for the run, after the last chunk.
    NotificationCenter::shared().post(Notifications::documentsChanged);
}

void DocumentsModel::leave(const QSet<QString> &identifiers)
{
    QList<QUuid> documents;
    for (const QString &identifier : identifiers) {
        // Rows are looked up here on the UI thread, and the worker gets plain identifiers. Those
        // no longer in the list are skipped.
        if (const std::optional<DocumentRow> found = row(identifier))
            documents.append((*found)->facts.uuid);
    }
    if (documents.isEmpty())
        return;
    auto work = [actions = m_services.actions, documents]() -> qint64 {
        for (const QUuid &uuid : documents) {
            try {
                actions->leave(uuid);
            } catch (const std::exception &) {
                // The next one is still left.
            }
        }
        return 0;
    };
    // Nothing to say afterwards, but going through act keeps the order with the other actions and
    // makes an Undo wait.
    act(this, std::move(work), [](DocumentsModel &) {});
}

namespace {

// A correction's library work, with what failed, if anything.
std::function<qint64()> correcting(std::function<void()> correction, std::shared_ptr<std::optional<QString>> failure)
{
    return [correction = std::move(correction), failure = std::move(failure)]() -> qint64 {
        try {
            correction();
        } catch (const std::exception &) {
            *failure = errorDescription(std::current_exception());
        }
        return 0;
    };
}

}

void DocumentsModel::relabel(const DocumentRow &row, DocKind kind)
{
    auto failure = std::make_shared<std::optional<QString>>();
    // The uuid is copied out because row is a reference that may not last until the worker runs.
    auto work = correcting([actions = m_services.actions, uuid = row->facts.uuid, kind] { actions->relabel(uuid, kind); },
                           failure);
    act(this, std::move(work), [failure, kind](DocumentsModel &model) {
        model.setMessage(*failure ? QStringLiteral("Could not change it: ") + **failure
                                  : QStringLiteral("Marked as ") + nameWord(kind) + QStringLiteral(". It is ready to file."));
    });
}

void DocumentsModel::rename(const DocumentRow &row, const QString &name)
{
    auto failure = std::make_shared<std::optional<QString>>();
    auto work = correcting([actions = m_services.actions, uuid = row->facts.uuid, name] { actions->rename(uuid, name); },
                           failure);
    // Success is silent; a failure alone gets a message.
    act(this, std::move(work), [failure](DocumentsModel &model) {
        if (*failure)
            model.setMessage(QStringLiteral("Could not rename: ") + **failure);
    });
}

void DocumentsModel::undo()
{
    if (m_undoing || m_filing)
        return;
    // An Undo pressed right after Trash must not take back the step before it. It is remembered as
    // a flag, so several presses while waiting become one undo.
    if (m_acting > 0) {
        m_undoAfterActions = true;
        return;
    }
    while (!m_undoSteps.isEmpty()) {
        const UndoStep step = m_undoSteps.takeLast();
        if (!step.batch) {
            // A relabel that has nothing left to take back gives false, and the loop goes on to
            // the next older step.
            if (undoShotLabel())
                return;
            continue;
        }
        undoBatch(this, step);
        return;
    }
    // With no step of this window's left, undo is called without a batch name.
    undoBatch(this, std::nullopt);
}

QCoro::Task<> DocumentsModel::undoBatch(QPointer<DocumentsModel> model, std::optional<UndoStep> step)
{
    // Blocks File All and another Undo until the worker is back.
    model->m_undoing = true;
    // A batch of thousands takes seconds of moves and library writes: never on the UI thread.
    auto putBack = [actions = model->m_services.actions, batch = step ? step->batch : std::nullopt]() -> qint64 {
        try {
            return actions->undo(batch);
        } catch (const std::exception &) {
            // Minus one marks a failure, apart from zero, which means nothing was put back.
            return -1;
        }
    };
    auto undoing = model->m_timers.offMainThread(std::move(putBack));
    const qint64 count = co_await std::move(undoing);
    if (!model)
        co_return;
    model->m_undoing = false;
    if (count < 0) {
        // Shown nowhere; the step stays for another try.
        if (step)
            model->m_undoSteps.append(*step);
        co_return;
    }
    // Zero: undone elsewhere already (the tray panel); the step is dropped quietly.
    if (count > 0)
        model->report(count == 1 ? QStringLiteral("Put 1 file back.")
                                 : QStringLiteral("Put %1 files back.").arg(grouped(count)),
                      false);
}

void DocumentsModel::exportSpending()
{
    if (!m_services.chooseSaveLocation)
        return;
    std::optional<QString> location
        = m_services.chooseSaveLocation(QStringLiteral("Spending.csv"), QStringLiteral("CSV (*.csv)"));
    // No location, or an empty one, means the person cancelled.
    if (!location || location->isEmpty())
        return;
    // "Costs" becomes "Costs.csv", while "Costs.txt" keeps the ending the person chose.
    if (QFileInfo(*location).suffix().isEmpty())
        *location += QStringLiteral(".csv");

    QList<FactsRow> rows;
    for (const DocumentRow &row : list(FilesPlace::all()))
        rows.append(row->row());
    const QByteArray text = LifeAdmin::spendingCSV(rows, std::nullopt, std::nullopt).toUtf8();

    QSaveFile file(*location);
    // QSaveFile writes to a temporary file and replaces the target at commit(). A failed open or a
    // short write stops before that, so an existing file keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        setMessage(QStringLiteral("Could not save: ") + file.errorString());
        return;
    }
    setMessage(QStringLiteral("Saved ") + QFileInfo(*location).fileName() + u'.');
}

// Works out at most three kinds and remembers them under the row's id, in the cache that loading
// also fills for review rows. A row without text is judged with an empty one and its file name.
QList<DocKind> DocumentsModel::guesses(const DocumentRow &row)
{
    const QString key = row.id();
    const auto found = m_guessCache.constFind(key);
    if (found != m_guessCache.constEnd())
        return *found;
    const QList<DocKind> kinds
        = DocumentUnderstanding::guesses(row->item.ocrText.value_or(QString()), row->item.fileName, 3);
    m_guessCache.insert(key, kinds);
    return kinds;
}

// Looks in the cache without working anything out. No value means not guessed yet, which differs
// from an empty list of guesses.
std::optional<QList<DocKind>> DocumentsModel::cachedGuesses(const QString &identifier) const
{
    const auto found = m_guessCache.constFind(identifier);
    if (found == m_guessCache.constEnd())
        return std::nullopt;
    return *found;
}
