// Bringing the library up to date when the rules that read, name and file documents have
// changed (a new rules version or a newly learned filing profile).

#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/DocumentTitles.h"
#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "HalvernCore/Documents/FilingProfile.h"
#include "HalvernCore/Documents/Words.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Logging.h"
#include "HalvernCore/Support/Errors.h"

#include <QFileInfo>
#include <QPointer>

namespace {

constexpr qint64 stampBase = 10'000'000'000'000;
constexpr qint64 rereadLimit = 2000;
constexpr qint64 proposedLimit = 20'000;
constexpr double confidentEnough = 0.7;

// An empty sequence of letters is part of no other: a name without letters ("0042") never
// vouches for a proposal.
bool oneHoldsTheOther(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && (a.contains(b) || b.contains(a));
}

} // namespace

qint64 DocumentPipeline::rulesStamp()
{
    const std::optional<FilingProfile> profile = FilingProfile::current();
    // Whole seconds toward zero, so a time before 1970 loses its fraction the same way.
    return stampBase + (profile ? profile->learnedAt.toMSecsSinceEpoch() / 1000 : 0);
}

void DocumentPipeline::rereadIfRulesChanged(bool force)
{
    const qint64 stamp = rulesStamp();
    if (m_rereading)
        return;
    const qint64 stored = UserDefaults::standard().integer(rulesVersionKey).value_or(0);
    if (stored == stamp && !force) {
        checkNamesQuickly();
        return;
    }
    m_rereading = true;
    // Taken here, not on the pass thread: a quit between now and the pass's start stops it too.
    const quint64 generation = passesGeneration.load();
    auto run = [](DocumentPipeline *pipeline, QPointer<QObject> alive, AppSettings settings, qint64 stamp,
                   quint64 generation) -> QCoro::Task<> {
        QThreadPool *passes = pipeline->m_passes.get();
        auto work = [pipeline, settings, stamp, generation] {
            // Each step ends at its next record once stopped; the steps after it do not start,
            // and without the stamp the next start re-reads again.
            qint64 changed = pipeline->rereadNow(settings, generation);
            if (pipeline->passStopped(generation))
                return changed;
            changed += pipeline->revertRenames(QStringLiteral("rename-v9-"), generation);
            if (pipeline->passStopped(generation))
                return changed;
            changed += pipeline->renameFiledNow(settings, generation);
            if (pipeline->passStopped(generation))
                return changed;
            changed += pipeline->unproposeGarbledNames(generation);
            if (pipeline->passStopped(generation))
                return changed;
            UserDefaults::standard().setValue(rulesVersionKey, stamp);
            return changed;
        };
        qint64 changed = 0;
        try {
            QCoro::Task<qint64> rereading = runInBackground(std::move(work), passes);
            changed = co_await std::move(rereading);
        } catch (const std::exception &error) {
            qCCritical(lcDocuments, "Re-reading the library failed: %s", qUtf8Printable(errorDescription(error)));
        }
        if (!alive)
            co_return;
        pipeline->m_rereading = false;
        if (changed > 0)
            pipeline->postDocumentsChanged();
        pipeline->askModelAboutUnsure();
    };
    run(this, m_context.get(), AppSettings::shared(), stamp, generation);
}

void DocumentPipeline::checkNamesQuickly()
{
    // The check reads up to the proposal limit of whole documents: never on the main thread.
    // One runs at a time; a call meanwhile finds it under way.
    if (m_checkingNames)
        return;
    m_checkingNames = true;
    auto run = [](DocumentPipeline *pipeline, QPointer<QObject> alive, quint64 generation) -> QCoro::Task<> {
        auto work = [pipeline, generation] { return pipeline->unproposeGarbledNames(generation); };
        qint64 withdrawn = 0;
        try {
            QCoro::Task<qint64> checking = runInBackground(std::move(work), pipeline->m_passes.get());
            withdrawn = co_await std::move(checking);
        } catch (const std::exception &error) {
            qCCritical(lcDocuments, "Checking the proposed names failed: %s", qUtf8Printable(errorDescription(error)));
        }
        if (!alive)
            co_return;
        pipeline->m_checkingNames = false;
        if (withdrawn > 0)
            pipeline->postDocumentsChanged();
        pipeline->askModelAboutUnsure();
    };
    run(this, m_context.get(), passesGeneration.load());
}

void DocumentPipeline::stopPassesUnderWay()
{
    ++passesGeneration;
}

bool DocumentPipeline::passStopped(quint64 generation) const
{
    return m_stopping.load(std::memory_order_relaxed) || passesGeneration.load(std::memory_order_relaxed) != generation;
}

qint64 DocumentPipeline::rereadNow(const AppSettings &settings)
{
    return rereadNow(settings, passesGeneration.load());
}

qint64 DocumentPipeline::rereadNow(const AppSettings &settings, quint64 generation)
{
    // Listed by place and read whole one at a time: the pass runs beside the window's loads
    // and a burst of new files, and thousands of whole records held at once would add to both.
    QList<HalvernDatabase::DocumentPath> places;
    try {
        places = m_library.documentPaths(std::nullopt, rereadLimit);
    } catch (const std::exception &) {
        places.clear();
    }
    qint64 count = 0;
    for (const HalvernDatabase::DocumentPath &place : std::as_const(places)) {
        if (passStopped(generation))
            break;
        std::optional<FactsRow> whole;
        try {
            whole = storedDocument(place.uuid);
        } catch (const std::exception &) {
            continue;
        }
        if (!whole || whole->item.isDeleted)
            continue;
        const FactsRow &row = *whole;
        if (row.facts.status == FileFacts::Status::filed || row.item.tags.contains(Screenshot::userCorrectedTag))
            continue;
        Screenshot record = row.item;
        const FileKind fileKind = fromRaw<FileKind>(row.facts.fileKind).value_or(FileKinds::of(record.filePath));
        const QString text = record.ocrText.value_or(QString());
        // Read as it was read on arrival: a scanned PDF's recognised text keeps its doubts.
        DocumentFacts facts = DocumentUnderstanding::understand(text, record.fileName, fileKind, row.facts.textSource,
                                                                m_clock());
        if (fileKind == FileKind::image && (facts.kind == DocKind::other || !(facts.confidence >= confidentEnough)))
            facts = photoReading(record.fileName);
        std::optional<QString> proposedPath;
        if (record.tags.contains(QStringLiteral("duplicate"))) {
            proposedPath = row.facts.proposedPath;
        } else if (const auto target = targetFor(facts, record, settings)) {
            proposedPath = target->path;
        }
        FileFacts::Status status = FileFacts::Status::left;
        if (proposedPath)
            status = FileFacts::Status::proposed;
        else if (facts.kind == DocKind::other && !text.isEmpty())
            status = FileFacts::Status::review;
        FileFacts stored(record.uuid, fileKind, facts, proposedPath, row.facts.originalPath, status);
        stored.reminderID = row.facts.reminderID;
        record.category = facts.shouldFile() ? category(facts.kind) : Screenshot::Category::unknown;
        record.subcategory = toRaw(facts.kind);
        record.confidence = facts.confidence;
        record.suggestedName = proposedPath ? std::optional(QFileInfo(*proposedPath).fileName()) : std::nullopt;
        try {
            if (m_library.writeDocumentIfUnchanged(row, { .record = &record, .facts = &stored }))
                ++count;
        } catch (const std::exception &error) {
            qCCritical(lcDocuments, "Re-read failed for %s: %s", qUtf8Printable(record.fileName), qUtf8Printable(errorDescription(error)));
        }
    }
    return count;
}

qint64 DocumentPipeline::unproposeGarbledNames()
{
    return unproposeGarbledNames(passesGeneration.load());
}

qint64 DocumentPipeline::unproposeGarbledNames(quint64 generation)
{
    // The paths alone are listed, and a proposal's facts read one by one: the whole records
    // of tens of thousands of proposals, text and all, would take hundreds of megabytes at
    // every start. Only a proposal to withdraw is read whole.
    QList<HalvernDatabase::DocumentPath> places;
    try {
        places = m_library.documentPaths(FileFacts::Status::proposed, proposedLimit);
    } catch (const std::exception &) {
        places.clear();
    }
    const auto garbled = [](const QString &fileName, const FileFacts &facts) {
        if (facts.status != FileFacts::Status::proposed || !facts.proposedPath)
            return false;
        const QString proposal = withoutExtension(QFileInfo(*facts.proposedPath).fileName());
        const QString current = withoutExtension(fileName);
        return !Words::lookReal(proposal)
            && !oneHoldsTheOther(lowerCaseLetters(current, false), lowerCaseLetters(proposal, false));
    };
    qint64 count = 0;
    for (const HalvernDatabase::DocumentPath &place : std::as_const(places)) {
        if (passStopped(generation))
            break;
        try {
            const std::optional<FileFacts> facts = m_library.facts(place.uuid);
            if (!facts || !garbled(QFileInfo(place.filePath).fileName(), *facts))
                continue;
            // As it stands now: a document changed since it was listed is judged again.
            const std::optional<FactsRow> row = storedDocument(place.uuid);
            if (!row || row->item.isDeleted || row->item.tags.contains(Screenshot::userCorrectedTag)
                || !garbled(row->item.fileName, row->facts))
                continue;
            FileFacts withdrawn = row->facts;
            withdrawn.proposedPath.reset();
            withdrawn.status = FileFacts::Status::review;
            withdrawn.updatedAt = m_clock();
            Screenshot record = row->item;
            record.suggestedName.reset();
            if (m_library.writeDocumentIfUnchanged(*row, { .record = &record, .facts = &withdrawn }))
                ++count;
        } catch (const std::exception &) {
            // Left for the next check.
        }
    }
    return count;
}
