// The screenshot side of the model: the grid's screenshots for the place and search, a
// screenshot by identifier, and the person's relabel with its one-step put-back.

#include "HalvernApp/Documents/DocumentsModel.h"

#include "HalvernApp/Presentation/LabelPresentation.h"
#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Errors.h"
#include "HalvernCore/Support/SearchForm.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace {

// The query is in the search form: so is what it is looked for in.
bool holds(const std::optional<QString> &field, const QString &query)
{
    // An absent field matches nothing; the test comes first because dereferencing an empty
    // optional is undefined.
    return field && SearchForm::of(*field).contains(query);
}

// One hit in any field is enough. The recognised text goes through withJoinedWords, the same form
// searchShots gives the stored texts, so a query meets both alike.
bool matches(const ListedRecord &shot, const QString &query)
{
    return SearchForm::of(shot.fileName).contains(query) || holds(shot.sourceAppName, query)
        || holds(shot.sourceWindowTitle, query) || holds(shot.sourceURL, query)
        || (shot.ocrText && SearchForm::withJoinedWords(*shot.ocrText).contains(query));
}

}

// Without a query the list is settled here and now; with one, searchShots works in the background
// and the old list stays up until it answers. A place that is not for screenshots leaves the list
// empty.
void DocumentsModel::refreshVisibleShots()
{
    // Raised on every call, even one that needs no search, so that a search still running can't
    // put its result over a newer list. The model's own counter is checked when a search returns;
    // the shared atomic is what the worker can read meanwhile.
    const quint64 generation = ++m_shotSearchGeneration;
    m_newestShotSearch->store(generation);
    const QString query = searchTerm(m_query);
    // Clearing the query lets go of the texts. A running search holds its own shared pointer, so
    // they last until it ends. The trim is asked for only when there was something to let go.
    if (query.isEmpty() && std::exchange(m_shotTexts, {}))
        trimSoon();
    QList<ListedRecord> shots;
    if (m_place && m_place->isShots()) {
        const std::optional<Screenshot::Category> label = m_place->label();
        if (!query.isEmpty()) {
            if (!m_shotTexts)
                m_shotTexts = std::make_shared<ShotTexts>();
            searchShots(this, generation, m_shots, label, query, m_services.library, m_shotTexts, m_newestShotSearch);
            return;
        }
        // All of them: the list held, shared rather than copied (and compared in no time).
        if (!label) {
            shots = m_shots;
        } else {
            for (const ListedRecord &shot : std::as_const(m_shots)) {
                if (shot.category == *label)
                    shots.append(shot);
            }
        }
    }
    setVisibleShots(std::move(shots));
}

// Everything is taken by value since the caller has returned by the time this resumes. The worker
// gets no pointer to the model, only the lists, the shared texts and the shared counter; the
// QPointer tells afterwards whether the model is still there.
QCoro::Task<> DocumentsModel::searchShots(QPointer<DocumentsModel> model, quint64 generation, QList<ListedRecord> shots,
                                          std::optional<Screenshot::Category> label, QString query,
                                          std::shared_ptr<DocumentsLibrary> library, std::shared_ptr<ShotTexts> texts,
                                          std::shared_ptr<const std::atomic<quint64>> newest)
{
    auto work = [generation, shots = std::move(shots), label, query = std::move(query), library = std::move(library),
                 texts = std::move(texts), newest = std::move(newest)] {
        // The first search reads the texts for all that share them, and one that arrives meanwhile
        // waits here. The failure is caught inside, because an exception leaving call_once would
        // keep the flag unset and make the next search read again.
        std::call_once(texts->read, [&] {
            try {
                library->eachShotText(loadLimit, FilesSnapshot::searchTextLimit,
                                      [&](const QString &identifier, const QString &text) {
                                          texts->texts.insert(QUuid::fromString(identifier),
                                                              SearchForm::withJoinedWords(text).toUtf8());
                                      });
            } catch (const std::exception &) {
                // Search goes by what the records hold, and what was read before the failure.
            }
        });
        // The texts are kept as UTF-8, so the query must be turned into the same bytes before it
        // can be looked for in them.
        const QByteArray needle = query.toUtf8();
        QList<ListedRecord> found;
        // The counter is looked at on positions 0, 256, 512 and so on; the look at 0 also stops a
        // search that was overtaken while the texts were read. The empty list it returns is never
        // shown, as the generation check below fails too.
        for (qsizetype position = 0; position < shots.size(); ++position) {
            // Each keystroke starts a search; the ones it overtook give up rather than each
            // holding a copy of what they found.
            if (position % 256 == 0 && newest->load() != generation)
                return QList<ListedRecord>();
            const ListedRecord &shot = shots.at(position);
            if (label && shot.category != *label)
                continue;
            const auto text = texts->texts.constFind(shot.uuid);
            if (matches(shot, query) || (text != texts->texts.constEnd() && text->contains(needle)))
                found.append(shot);
        }
        return found;
    };
    QList<ListedRecord> found = co_await runInBackground(std::move(work));
    // The model is tested first, since it may have been destroyed during the wait.
    if (model && generation == model->m_shotSearchGeneration)
        model->setVisibleShots(std::move(found));
}

void DocumentsModel::setVisibleShots(QList<ListedRecord> shots)
{
    // The signal goes out only on a real change, but the selection below is cleared whenever a
    // screenshot place has nothing to show. In a document place an empty list here is normal and
    // must leave the selection alone.
    if (shots != m_visibleShots) {
        m_visibleShots = std::move(shots);
        emit visibleShotsChanged();
    }
    if (m_visibleShots.isEmpty() && m_place && m_place->isShots())
        setSelection({});
}

std::optional<ListedRecord> DocumentsModel::shot(const QString &identifier) const
{
    // The index holds positions in m_shots, so the two must change together or a lookup gives
    // another record.
    const auto found = m_shotIndex.constFind(identifier);
    if (found == m_shotIndex.constEnd())
        return std::nullopt;
    return m_shots.at(*found);
}

// Gives none only when the identifier is not in the list held; a record the library lacks or fails
// to read comes back as the lean one.
std::optional<Screenshot> DocumentsModel::wholeShot(const QString &identifier) const
{
    const std::optional<ListedRecord> held = shot(identifier);
    if (!held)
        return std::nullopt;
    try {
        if (std::optional<Screenshot> whole = m_services.library->wholeShot(held->uuid))
            return whole;
    } catch (const std::exception &) {
        // What was loaded, without its text.
    }
    return held->record();
}

void DocumentsModel::label(const QUuid &uuid, Screenshot::Category label)
{
    // Filled by the work and read by the completion, which share it by pointer. When failure is
    // set, the two records can't be relied on.
    struct Outcome
    {
        Screenshot whole;
        Screenshot stored;
        std::optional<QString> failure;
    };
    auto outcome = std::make_shared<Outcome>();
    // The engine stores the record it is given: the lean one held would clear the text,
    // entities, code and redactions the library holds.
    auto work = [library = m_services.library, labels = m_services.labels, uuid, label, outcome]() -> qint64 {
        try {
            const std::optional<Screenshot> read = library->wholeShot(uuid);
            // Thrown so that a record that is gone takes the same path to the message as any other
            // failure.
            if (!read)
                throw RecordNotFound(Screenshot::databaseTableName, StoredForms::uuidText(uuid));
            outcome->whole = *read;
            outcome->stored = labels->relabel(outcome->whole, label);
        } catch (const std::exception &) {
            outcome->failure = errorDescription(std::current_exception());
        }
        return 0;
    };
    act(this, std::move(work), [outcome, label](DocumentsModel &model) {
        if (outcome->failure) {
            model.setMessage(QStringLiteral("Could not label it: ") + *outcome->failure);
            return;
        }
        // The put-back needs the record both before and after the relabel. A later relabel
        // replaces the pair, so only the latest can be put back.
        model.m_shotChange = ShotChange{outcome->whole, outcome->stored};
        emit model.shotChangeChanged();
        model.pushUndo(UndoStep{});
        model.setMessage(QStringLiteral("Labelled ") + shortName(label) + u'.');
        model.setOfferUndo(true);
        model.startLoad();
    });
}

// True means that a put-back was started, not that it worked; the outcome arrives later as a
// message.
bool DocumentsModel::undoShotLabel()
{
    if (!m_shotChange)
        return false;
    // The change is copied and cleared before the work starts, so a second call finds nothing and
    // can't put the same label back twice.
    const ShotChange change = *m_shotChange;
    m_shotChange.reset();
    emit shotChangeChanged();
    // Steps without a batch stand for relabels; those with one belong to file moves and stay.
    m_undoSteps.removeIf([](const UndoStep &step) { return !step.batch; });
    auto failure = std::make_shared<std::optional<QString>>();
    auto work = [labels = m_services.labels, change, failure]() -> qint64 {
        try {
            labels->undoRelabel(change.before, change.after);
        } catch (const std::exception &) {
            *failure = errorDescription(std::current_exception());
        }
        return 0;
    };
    setOfferUndo(false);
    act(this, std::move(work), [failure](DocumentsModel &model) {
        model.setMessage(*failure ? QStringLiteral("Could not put the label back: ") + **failure
                                  : QStringLiteral("Label put back."));
        // Loads again after a failure too, so the list shows what the library holds.
        model.startLoad();
    });
    return true;
}
