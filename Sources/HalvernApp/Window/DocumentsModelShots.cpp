// The screenshot side of the model: the grid's screenshots for the place and search, a
// screenshot by identifier, and the person's relabel with its one-step put-back.

#include "DocumentsModel.h"

#include "Presentation/LabelPresentation.h"
#include "Support/Errors.h"

namespace {

// Only the field is lowered, so the query must already be in lower case. A missing field never
// matches.
bool holds(const std::optional<QString> &field, const QString &query)
{
    return field && field->toLower().contains(query);
}

// One field holding the query is enough.
bool matches(const Screenshot &shot, const QString &query)
{
    return shot.fileName.toLower().contains(query) || holds(shot.sourceAppName, query)
        || holds(shot.sourceWindowTitle, query) || holds(shot.sourceURL, query) || holds(shot.ocrText, query);
}

}

// Works out the grid's list anew from the place, its label and the search; a shot must pass both
// label and search. Away from the screenshot places the list becomes empty.
void DocumentsModel::refreshVisibleShots()
{
    QList<Screenshot> shots;
    if (m_place && m_place->isShots()) {
        const std::optional<Screenshot::Category> label = m_place->label();
        const QString query = searchTerm(m_query);
        // All of them: the list held, shared rather than copied (and compared in no time).
        if (!label && query.isEmpty()) {
            shots = m_shots;
        } else {
            for (const Screenshot &shot : std::as_const(m_shots)) {
                if (label && shot.category != *label)
                    continue;
                if (query.isEmpty() || matches(shot, query))
                    shots.append(shot);
            }
        }
    }
    // The signal goes out only on a real change, so a reload with the same shots leaves the grid
    // alone.
    if (shots != m_visibleShots) {
        m_visibleShots = std::move(shots);
        emit visibleShotsChanged();
    }
}

// The index gives a position in m_shots, so the two must change together.
std::optional<Screenshot> DocumentsModel::shot(const QString &identifier) const
{
    const auto found = m_shotIndex.constFind(identifier);
    if (found == m_shotIndex.constEnd())
        return std::nullopt;
    return m_shots.at(*found);
}

// Keeps the record before and after the change for undoShotLabel(). A failure returns early,
// leaving the previous change and its undo step as they were.
void DocumentsModel::label(const Screenshot &record, Screenshot::Category label)
{
    Screenshot stored;
    try {
        stored = m_services.labels->relabel(record, label);
    } catch (const std::exception &) {
        setMessage(QStringLiteral("Could not label it: ") + errorDescription(std::current_exception()));
        return;
    }
    // The step pushed below carries no batch; this pair is what undo() finds for it.
    m_shotChange = ShotChange{record, stored};
    emit shotChangeChanged();
    pushUndo(UndoStep{});
    setMessage(QStringLiteral("Labelled ") + shortName(label) + u'.');
    setOfferUndo(true);
    startLoad();
}

// Returns false only when no change is held, which sends undo() on to an older step. A failed
// put-back still returns true: the change is used up and, unlike a failed batch, is not kept for
// another try.
bool DocumentsModel::undoShotLabel()
{
    if (!m_shotChange)
        return false;
    // Copied out first, as the reset destroys the held pair.
    const ShotChange change = *m_shotChange;
    m_shotChange.reset();
    emit shotChangeChanged();
    // Called other than through undo(), this would otherwise leave a step with no change behind
    // it.
    m_undoSteps.removeIf([](const UndoStep &step) { return !step.batch; });
    try {
        m_services.labels->undoRelabel(change.before, change.after);
        setMessage(QStringLiteral("Label put back."));
    } catch (const std::exception &) {
        setMessage(QStringLiteral("Could not put the label back: ") + errorDescription(std::current_exception()));
    }
    setOfferUndo(false);
    startLoad();
    return true;
}
