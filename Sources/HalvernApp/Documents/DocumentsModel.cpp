// The model's state, place, query and selection, and the rows on screen: the place's list
// as it is, or ranked by a search off the main thread.

#include "HalvernApp/Documents/DocumentsModel.h"

#include "HalvernCore/Services/Search/MeaningSearch.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/SearchForm.h"
#include "HalvernCore/Support/StoredEnum.h"

#include <QCoro/QCoroTask>
#include <QPointer>

DocumentsModel::DocumentsModel(QObject *parent)
    : DocumentsModel(DocumentsServices::defaults(), WindowTimers::system(), parent)
{
}

DocumentsModel::DocumentsModel(DocumentsServices services, WindowTimers &timers, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_timers(timers)
{
}

DocumentsModel::~DocumentsModel() = default;

void DocumentsModel::setPlace(const std::optional<FilesPlace> &place)
{
    if (!assign(m_place, place, &DocumentsModel::placeChanged))
        return;
    refreshVisible(false);
    refreshVisibleShots();
    // After the change that set the place has finished, not within it.
    QMetaObject::invokeMethod(this, [this] { setSelection({}); }, Qt::QueuedConnection);
}

void DocumentsModel::setQuery(const QString &query)
{
    if (!assign(m_query, query, &DocumentsModel::queryChanged))
        return;
    refreshVisible(true);
    refreshVisibleShots();
}

void DocumentsModel::setSelection(const QSet<QString> &selection)
{
    assign(m_selection, selection, &DocumentsModel::selectionChanged);
}

void DocumentsModel::setMessage(const std::optional<QString> &message)
{
    assign(m_message, message, &DocumentsModel::messageChanged);
}

void DocumentsModel::setOfferUndo(bool offer)
{
    assign(m_offerUndo, offer, &DocumentsModel::offerUndoChanged);
}

void DocumentsModel::setCanUndo(bool canUndo)
{
    assign(m_canUndo, canUndo, &DocumentsModel::canUndoChanged);
}

void DocumentsModel::setFiling(bool filing, qint64 done, qint64 total)
{
    assign(m_filingTotal, total, &DocumentsModel::filingTotalChanged);
    assign(m_filingDone, done, &DocumentsModel::filingDoneChanged);
    assign(m_filing, filing, &DocumentsModel::filingChanged);
}

std::optional<DocumentRow> DocumentsModel::row(const QString &identifier) const
{
    const auto found = m_snapshot.byID.constFind(identifier);
    if (found == m_snapshot.byID.constEnd())
        return std::nullopt;
    return *found;
}

DocumentRows DocumentsModel::list(const FilesPlace &place) const
{
    return m_snapshot.lists.value(place);
}

qint64 DocumentsModel::cleanUpBytes() const
{
    qint64 bytes = 0;
    for (const DocumentRow &row : m_snapshot.lists.value(FilesPlace::cleanUp()))
        bytes += row->item.fileSize;
    return bytes;
}

QString DocumentsModel::cleanReason(const QString &identifier) const
{
    return m_snapshot.cleanReason.value(identifier);
}

QString DocumentsModel::searchTerm(const QString &typed)
{
    // Compared in the search form the texts are kept in for it: "Oﬃce" is office, "Café" cafe.
    const QString query = SearchForm::of(typed);
    qsizetype start = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar character) { return character == u' ' || character == u'\t'; };
    while (start < end && blank(query.at(start)))
        ++start;
    while (end > start && blank(query.at(end - 1)))
        --end;
    return query.mid(start, end - start);
}

void DocumentsModel::refreshVisible(bool debounce)
{
    DocumentRows list = m_snapshot.lists.value(m_place.value_or(FilesPlace::all()));
    const QString query = searchTerm(m_query);
    const quint64 generation = ++m_searchGeneration;
    if (query.isEmpty()) {
        // The texts search read go once it is done, and the heap they took with them.
        if (std::exchange(m_searchTexts, {}))
            trimSoon();
        setVisible(list);
        return;
    }
    if (!debounce) {
        rank(generation, std::move(list), query);
        return;
    }
    m_timers.after(searchDelay, this, [this, generation, list = std::move(list), query]() mutable {
        rank(generation, std::move(list), query);
    });
}

DocumentsModel::SearchTexts DocumentsModel::readSearchTexts(DocumentsLibrary &library,
                                                           const QHash<QString, QString> &searchText)
{
    auto complete = std::make_shared<QHash<QString, QByteArray>>();
    complete->reserve(searchText.size());
    try {
        // Each text goes into its kept form as it is read: the texts as read are never all
        // held at once beside it.
        library.eachText(loadLimit, std::nullopt, FilesSnapshot::searchTextLimit,
                         [&](const QString &identifier, const QString &text) {
                             const auto lines = searchText.constFind(identifier);
                             if (lines == searchText.constEnd())
                                 return;
                             // The rows' own lines end where their text would begin.
                             complete->insert(identifier, (*lines + SearchForm::withJoinedWords(text)).toUtf8());
                         });
    } catch (const std::exception &) {
        // Search goes by what the rows hold, and what was read before the failure.
    }
    return complete;
}

QCoro::Task<> DocumentsModel::rankInBackground(QPointer<DocumentsModel> model, quint64 generation,
                                               quint64 loadGeneration, DocumentRows list, QString query,
                                               QHash<QString, QString> searchText,
                                               std::shared_ptr<DocumentsLibrary> library, SearchTexts texts)
{
    auto work = [list = std::move(list), query = std::move(query), searchText = std::move(searchText),
                 library = std::move(library), texts = std::move(texts)]() mutable {
        // A place without documents (the screenshots') ranks nothing: no texts to read for it.
        if (!texts && !list.isEmpty())
            texts = readSearchTexts(*library, searchText);
        DocumentRows ranked = MeaningSearch::rank(
            list, query, [](const DocumentRow &row) { return SearchForm::of(row->item.fileName); },
            [&searchText, &texts](const DocumentRow &row) {
                const auto full = texts->constFind(row.id());
                return full != texts->constEnd() ? QString::fromUtf8(*full) : searchText.value(row.id());
            },
            [](const DocumentRow &row) { return fromRaw<DocKind>(row->facts.docKind).value_or(DocKind::other); },
            [](const DocumentRow &row) { return row->facts.sender; },
            [](const DocumentRow &row) { return row->facts.docDate.value_or(row->item.createdAt); });
        return std::pair{std::move(ranked), std::move(texts)};
    };
    auto [ranked, read] = co_await runInBackground(std::move(work));
    if (!model)
        co_return;
    // Texts read for an older load would miss the documents that came since.
    if (loadGeneration == model->m_loadGeneration && !model->searchTerm(model->m_query).isEmpty())
        model->m_searchTexts = std::move(read);
    if (generation == model->m_searchGeneration)
        model->setVisible(ranked);
}

void DocumentsModel::rank(quint64 generation, DocumentRows list, QString query)
{
    if (generation != m_searchGeneration)
        return;
    rankInBackground(this, generation, m_loadGeneration, std::move(list), std::move(query), m_snapshot.searchText,
                     m_services.library, m_searchTexts);
}

void DocumentsModel::setVisible(const DocumentRows &rows)
{
    assign(m_visible, rows, &DocumentsModel::visibleChanged);
    m_sections = group(m_visible, m_place.value_or(FilesPlace::all()), !m_query.isEmpty(), m_timers.now());
    emit sectionsChanged();
    // Beside an empty list ("No Results", an emptied place) nothing shown is selected, and
    // an inspector of a document out of sight would only look stale.
    if (m_visible.isEmpty() && !(m_place && m_place->isShots()))
        setSelection({});
}
