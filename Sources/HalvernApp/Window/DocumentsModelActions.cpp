// The person's actions on documents: trash, file, File All, leave, change the kind,
// rename, undo and the spending export. Each calls the pipeline on the main thread and
// says in one sentence what happened. The window keeps its own undo list, so Undo takes
// back what this window did last, in time order.

#include "DocumentsModel.h"

#include "Documents/DocumentClassification.h"
#include "Platform/NotificationCenter.h"
#include "Services/LifeAdmin.h"
#include "Support/Errors.h"
#include "Support/StoredForms.h"

#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>


namespace {

// Digits are grouped as the default locale does, so 12500 reads "12,500" in an English one. The
// totals of File All and of undo, which can run to thousands, go through here.
QString grouped(qint64 number)
{
    return QLocale().toString(number);
}

}

// An empty offerUndo sets the sentence alone and makes no call about the offer; a value sets or
// withdraws it along with the sentence.
void DocumentsModel::report(const QString &message, std::optional<bool> offerUndo)
{
    setMessage(message);
    if (offerUndo)
        setOfferUndo(*offerUndo);
}

// A step without a batch stands for a screenshot label change. Only one such change is held, in
// m_shotChange, so a second step of that sort would have nothing of its own to put back.
void DocumentsModel::pushUndo(UndoStep step)
{
    // Relabels stay one step: a newer one replaces the older.
    if (!step.batch)
        m_undoSteps.removeIf([](const UndoStep &held) { return !held.batch; });
    m_undoSteps.append(std::move(step));
}

// The identifiers leave the selection whatever the count. With a count of 0 no step is pushed and
// the offer to undo is withdrawn.
void DocumentsModel::trash(const QSet<QString> &identifiers)
{
    if (identifiers.isEmpty())
        return;
    const DocumentActions::Moved moved = m_services.actions->trash(identifiers);
    setSelection(m_selection - identifiers);
    if (moved.count > 0) {
        pushUndo(UndoStep{moved.batch});
        setCanUndo(true);
    }
    report(moved.count == 1 ? QStringLiteral("Moved to the Trash.")
                            : QStringLiteral("Moved %1 files to the Trash.").arg(moved.count),
           moved.count > 0);
}

// On an exception only the message changes: no step is pushed and an earlier offer to undo is left
// alone.
void DocumentsModel::file(const QSet<QString> &identifiers)
{
    DocumentActions::Moved moved;
    try {
        moved = m_services.actions->fileProposed(identifiers, std::nullopt, true);
    } catch (const std::exception &) {
        setMessage(QStringLiteral("Could not file: ") + errorDescription(std::current_exception()));
        return;
    }
    if (moved.count > 0) {
        pushUndo(UndoStep{moved.batch});
        setCanUndo(true);
    }
    report(moved.count == 1 ? QStringLiteral("Filed.") : QStringLiteral("Filed %1 files.").arg(moved.count),
           moved.count > 0);
}

// Never 0 for any total, so the loop that advances by it always ends. 199 rows go 5 at a time in
// 40 chunks; 1000 rows go 25 at a time, also in 40. From 200 rows up there are 40 to 48 chunks,
// however long the list.
qsizetype DocumentsModel::fileAllChunkSize(qsizetype total)
{
    return total < 200 ? 5 : total / 40;
}

void DocumentsModel::fileAll()
{
    // The list is not whole yet, so filing it now would miss documents; the wish is only noted.
    if (m_partial) {
        m_fileAllPending = true;
        return;
    }
    const DocumentRows ready = list(FilesPlace::ready());
    // Filing and undoing shut each other out; undo() makes the same test.
    if (ready.isEmpty() || m_filing || m_undoing)
        return;
    // One batch name for all the chunks, so that a single undo takes back the whole run.
    const QString batch = QStringLiteral("batch-") + StoredForms::uuidText(QUuid::createUuid());
    setFiling(true, 0, ready.size());
    fileInChunks(this, ready, batch);
}

// The coroutine outlives the call that started it, so it owns its rows and batch name and holds
// the model weakly. After every co_await the model may be gone and must be tested before it is
// touched.
QCoro::Task<> DocumentsModel::fileInChunks(QPointer<DocumentsModel> model, DocumentRows rows, QString batch)
{
    const qsizetype size = fileAllChunkSize(rows.size());
    // A share of its own keeps the actions alive while a worker uses them, even if the model goes
    // meanwhile.
    const std::shared_ptr<DocumentActions> actions = model->m_services.actions;
    qint64 done = 0;
    for (qsizetype start = 0; start < rows.size(); start += size) {
        if (!model)
            co_return;
        QSet<QString> chunk;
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
        model->setFiling(true, done, rows.size());
        // A turn of the event loop between chunks, so the progress is drawn.
        co_await model->m_timers.pause(0, model);
    }
    // The last pause also gave the model time to go.
    if (!model)
        co_return;
    // The total counts what was filed, not what was tried: of 1000 rows with one failed chunk of
    // 25, at most 975 are reported.
    model->assign(model->m_lastFiled, done, &DocumentsModel::lastFiledChanged);
    model->setFiling(false, done, rows.size());
    // Nothing filed leaves nothing new to undo.
    if (done > 0) {
        model->pushUndo(UndoStep{batch});
        model->setCanUndo(true);
    }
    model->report(done == 1 ? QStringLiteral("Filed 1 file.") : QStringLiteral("Filed %1 files.").arg(grouped(done)),
                  done > 0);
    // Posted once for the whole run, even when nothing was filed.
    NotificationCenter::shared().post(Notifications::documentsChanged);
}

// An identifier without a row is skipped. Neither a message nor an undo step follows.
void DocumentsModel::leave(const QSet<QString> &identifiers)
{
    for (const QString &identifier : identifiers) {
        const std::optional<DocumentRow> found = row(identifier);
        if (!found)
            continue;
        try {
            m_services.actions->leave((*found)->facts.uuid);
        } catch (const std::exception &) {
            // The next one is still left.
        }
    }
}

// Changes a document's kind, which leaves no step in the window's undo list, unlike label() for
// screenshots.
void DocumentsModel::relabel(const DocumentRow &row, DocKind kind)
{
    try {
        m_services.actions->relabel(row->facts.uuid, kind);
    } catch (const std::exception &) {
        setMessage(QStringLiteral("Could not change it: ") + errorDescription(std::current_exception()));
        return;
    }
    setMessage(QStringLiteral("Marked as ") + nameWord(kind) + QStringLiteral(". It is ready to file."));
}

// Only a failure is put in words here; a rename that succeeds sets no message.
void DocumentsModel::rename(const DocumentRow &row, const QString &name)
{
    try {
        m_services.actions->rename(row->facts.uuid, name);
    } catch (const std::exception &) {
        setMessage(QStringLiteral("Could not rename: ") + errorDescription(std::current_exception()));
    }
}

// Takes the newest step first. With batch A, a label change and batch B held in that order, three
// calls take back B, the label, then A; a fourth finds the list empty and passes no batch name on.
void DocumentsModel::undo()
{
    if (m_undoing || m_filing)
        return;
    while (!m_undoSteps.isEmpty()) {
        const UndoStep step = m_undoSteps.takeLast();
        if (!step.batch) {
            if (undoShotLabel())
                return;
            // The label change this step stood for is no longer held, so the step counts for
            // nothing and the next older one is tried.
            continue;
        }
        undoBatch(this, step);
        return;
    }
    undoBatch(this, std::nullopt);
}

// Runs up to its first co_await within the caller's call, so m_undoing is already set when undo()
// returns and a second press is turned away.
QCoro::Task<> DocumentsModel::undoBatch(QPointer<DocumentsModel> model, std::optional<UndoStep> step)
{
    model->m_undoing = true;
    // A batch of thousands takes seconds of moves and library writes: never on the UI thread.
    auto putBack = [actions = model->m_services.actions, batch = step ? step->batch : std::nullopt]() -> qint64 {
        try {
            return actions->undo(batch);
        } catch (const std::exception &) {
            // Sets a failure apart from 0, which means there was nothing left to put back.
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

// Writes the spending of every listed document to a CSV file. Without a chooser, or when the
// person cancels, nothing is written or said.
void DocumentsModel::exportSpending()
{
    if (!m_services.chooseSaveLocation)
        return;
    std::optional<QString> location
        = m_services.chooseSaveLocation(QStringLiteral("Spending.csv"), QStringLiteral("CSV (*.csv)"));
    if (!location || location->isEmpty())
        return;
    // "Spending" becomes "Spending.csv"; a name with any suffix, such as "Spending.txt", is kept
    // as typed.
    if (QFileInfo(*location).suffix().isEmpty())
        *location += QStringLiteral(".csv");

    QList<FactsRow> rows;
    for (const DocumentRow &row : list(FilesPlace::all()))
        rows.append(*row);
    const QByteArray text = LifeAdmin::spendingCSV(rows, std::nullopt, std::nullopt).toUtf8();

    QSaveFile file(*location);
    // The order matters: commit() puts the new file in place only after every byte was taken. If
    // an earlier part fails, the save file is dropped uncommitted and a file already at that path
    // keeps its contents. The size compared is that of the UTF-8 bytes, not of the characters.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        setMessage(QStringLiteral("Could not save: ") + file.errorString());
        return;
    }
    setMessage(QStringLiteral("Saved ") + QFileInfo(*location).fileName() + u'.');
}

// Works the guesses out once per identifier and keeps them, an empty list too. The identifier
// alone is the key, so while an entry is held, a row with a new name or text still gets the
// earlier answer.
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

// Looks without working anything out. No value means not guessed yet, which differs from a held
// list that is empty.
std::optional<QList<DocKind>> DocumentsModel::cachedGuesses(const QString &identifier) const
{
    const auto found = m_guessCache.constFind(identifier);
    if (found == m_guessCache.constEnd())
        return std::nullopt;
    return *found;
}
