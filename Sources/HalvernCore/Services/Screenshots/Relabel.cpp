// A person's label for a screenshot, its undo, and the re-check of the unsure ones; and the
// engine's operations over them.

#include "HalvernCore/Services/Screenshots/Relabel.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/CollectionType.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Services/Screenshots/ClassificationService.h"
#include "HalvernCore/Services/Documents/CorrectionStore.h"
#include "HalvernCore/Services/Screenshots/EmbeddingService.h"
#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"
#include "HalvernCore/Services/Screenshots/LabelSuggester.h"
#include "HalvernCore/Services/Screenshots/LookalikeVote.h"
#include "HalvernCore/Services/Screenshots/OrganizationService.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/FeaturePrintModel.h"
#include "HalvernCore/Support/Logging.h"

#include <QFileInfo>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <filesystem>
#include <system_error>

using Category = Screenshot::Category;
using Organized = OrganizationService::OrganizationResult;

namespace {

// Follows a link to its target and is false for a folder. The empty path is turned away first, so
// a record without a file counts as one whose file is gone.
bool fileIsThere(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Does not follow a link, so a dangling link still counts as something in the way. Only a definite
// "not found" means the place is free: when the status cannot be read for another reason, the
// place counts as taken.
bool somethingAt(const QString &path)
{
    std::error_code error;
    return std::filesystem::symlink_status(QFile::encodeName(path).toStdString(), error).type()
        != std::filesystem::file_type::not_found;
}

// A print of the current model, computed when the record has none and its file is there.
// A failure leaves the record as it was.
void refreshFeaturePrint(Screenshot &record)
{
    // A print made by another model is replaced as well, since prints are only compared within one
    // model.
    if (record.embeddingModel == FeaturePrintModel::identifier || !fileIsThere(record.filePath))
        return;
    try {
        const EmbeddingService::EmbeddingResult print = EmbeddingService::featurePrint(record.filePath);
        // Print and model name change together, after the call that may throw, so the name does
        // not end up beside a print of another model.
        record.embedding = print.embedding;
        record.embeddingModel = print.modelVersion;
    } catch (const std::exception &) {
    }
}

// The object is the changed record, or an empty variant when a whole batch has changed.
void postOrganized(const QVariant &object)
{
    NotificationCenter::shared().post(Notifications::screenshotOrganized, object);
}

void refuseDocuments(const Screenshot &record)
{
    // A subcategory is what marks a record as a document here.
    if (record.subcategory)
        throw RelabelError(RelabelError::Case::document);
}

// The file back where it lay, with its earlier tag, after the library refused the record.
void putBack(OrganizationService &organizer, const Organized &moved, Category label)
{
    try {
        // The order matters: the tag is written at the original path, which holds the file again
        // only after the move back.
        organizer.putBack(moved);
        OrganizationService::applyFinderTag(moved.originalPath, label);
    } catch (const std::exception &error) {
        // The note of the move stays, so the next start can settle it.
        qCCritical(lcRelabel, "Could not put %s back to %s: %s", qUtf8Printable(moved.organizedPath),
            qUtf8Printable(moved.originalPath), qUtf8Printable(errorDescription(std::current_exception())));
    }
}

// Stores the record; when that fails, the file of the move goes back and the error goes on.
void store(HalvernDatabase &library, OrganizationService &organizer, const Screenshot &record,
    const std::optional<Organized> &moved, Category earlierLabel)
{
    // Callers move the file first and then come here with the record that names its new place. The
    // move is committed only once the library has accepted that record, because until then it may
    // have to be reversed.
    try {
        library.update(record);
    } catch (...) {
        if (moved)
            putBack(organizer, *moved, earlierLabel);
        // The library's error is the one passed on: putBack logs its own failures and does not let
        // them replace it.
        throw;
    }
    if (moved)
        organizer.commit(*moved);
}

} // namespace

RelabelError::RelabelError(Case errorCase)
    : HalvernError(QStringLiteral("A document's label is changed through its kind"))
    , m_case(errorCase)
{
}

Relabel::Relabel(HalvernDatabase &library, OrganizationService &organizer, CorrectionStore &corrections)
    : m_library(library)
    , m_organizer(organizer)
    , m_corrections(corrections)
{
}

// These names are compared with the strings in a record's collections. A label collection left out
// of the list would survive a relabel and sit beside those of the new label.
const QStringList &Relabel::labelCollections()
{
    static const QStringList names = [] {
        QStringList raw;
        for (const CollectionType type : { CollectionType::bugs, CollectionType::designInspiration,
                 CollectionType::documentation, CollectionType::codeSnippets, CollectionType::dataViz,
                 CollectionType::meetings, CollectionType::references })
            raw << toRaw(type);
        return raw;
    }();
    return names;
}

// Works on a copy: the label and all that follows from it are set first, then the file is refiled,
// the correction remembered and the record stored. The given record stays untouched and supplies
// the earlier label in case the file has to go back.
Screenshot Relabel::relabel(const Screenshot &given, Category label)
{
    // Tested before the document check, so a document given with unknown comes back unchanged
    // instead of throwing.
    if (label == Category::unknown)
        return given;
    refuseDocuments(given);

    Screenshot record = given;
    record.category = label;
    record.confidence = 1.0;
    record.suggestedCategory.reset();
    // A second relabel finds the tag already there, so it is added only once.
    if (!record.tags.contains(Screenshot::userCorrectedTag))
        record.tags.append(Screenshot::userCorrectedTag);
    // Done while filePath still names the place where the file lies, and before the record is
    // handed to the corrections, which then see the current print.
    refreshFeaturePrint(record);

    const ClassificationService::ClassificationEntities entities
        = ClassificationService::extractEntities(record.ocrText.value_or(QString()));
    // Only collections that stem from a label go; others the record is in stay.
    record.collections.removeIf([](const QString &name) { return labelCollections().contains(name); });
    for (const QString &name : ClassificationService::suggestCollections(label, entities))
        if (!record.collections.contains(name))
            record.collections.append(name);

    std::optional<Organized> moved;
    // With organising switched off or the file gone, only the record changes and there is no move
    // to commit or reverse.
    if (AppSettings::shared().organizeEnabled && fileIsThere(record.filePath)) {
        // Stands in for a classifier's answer, so that refile can be used as it is for an
        // automatic label. The person's word counts as full confidence and always asks for filing.
        ClassificationService::ClassificationResult classification;
        classification.category = label;
        classification.confidence = 1.0;
        classification.intent = record.intent;
        classification.project = record.project;
        classification.entities = entities;
        classification.suggestedTags = record.tags;
        classification.suggestedCollections = record.collections;
        classification.shouldOrganize = true;
        classification.reason = { ClassificationService::LabelReason::Case::personLabelled };
        try {
            Organized refiled = m_organizer.refile(record, classification);
            // A result without a change is dropped, so store neither commits nor reverses anything
            // for it.
            if (refiled.change)
                moved = std::move(refiled);
        } catch (const std::exception &) {
            qCCritical(lcRelabel, "Label saved but the file was not moved: %s",
                qUtf8Printable(errorDescription(std::current_exception())));
        }
    }

    m_corrections.remember(record, label);
    // The earlier label comes from the given record, as the copy already carries the new one;
    // putBack needs it to restore the tag.
    store(m_library, m_organizer, record, moved, given.category);
    postOrganized(QVariant::fromValue(record));
    return record;
}

// Rebuilds the earlier state in memory, moves the file, then sets the tag, the correction and the
// stored record. A move that fails throws before any of these three is touched.
Screenshot Relabel::undoRelabel(const Screenshot &before, const Screenshot &current)
{
    refuseDocuments(before);
    refuseDocuments(current);

    // What a relabel changes, put back onto the record as stored now, so that what happened
    // to it since (trashed, favourited, exported) stays.
    Screenshot result = m_library.screenshot(current.uuid).value_or(current);
    result.category = before.category;
    result.confidence = before.confidence;
    result.suggestedCategory = before.suggestedCategory;
    result.tags = before.tags;
    result.collections = before.collections;
    // Assumes that the file can go back; corrected below when its old place is taken.
    result.filePath = before.filePath;
    result.fileName = before.fileName;
    result.suggestedName = before.suggestedName;
    result.organizedPath = before.organizedPath;
    result.isOrganized = before.isOrganized;
    result.organizedAt = before.organizedAt;
    // The print describes the picture and not the label, so one computed during the relabel is
    // kept rather than undone.
    result.embedding = current.embedding ? current.embedding : before.embedding;
    result.embeddingModel = current.embeddingModel ? current.embeddingModel : before.embeddingModel;

    std::optional<Organized> moved;
    if (current.filePath != before.filePath && fileIsThere(current.filePath)) {
        // Something else has taken the old place. The file then stays where it is, and the record
        // keeps the current path and name so that it still finds it; the label is undone all the
        // same.
        if (somethingAt(before.filePath)) {
            result.filePath = current.filePath;
            result.fileName = current.fileName;
        } else {
            Organized back = m_organizer.moveTo(current, before.filePath);
            moved = std::move(back);
        }
    }

    // Comes after the move, so the tag lands on the file wherever it ended up.
    OrganizationService::applyFinderTag(result.filePath, result.category);
    // If the earlier label was itself a person's, its correction is put back: after labelling A
    // and then B by hand, undoing B remembers A again. Otherwise no correction is left for this
    // screenshot.
    if (before.isUserCorrected())
        m_corrections.remember(before, before.category);
    else
        m_corrections.forget(current);
    // Here the state to fall back to is the current one: if storing fails, the file returns to its
    // place from before the undo, with the current label's tag.
    store(m_library, m_organizer, result, moved, current.category);
    postOrganized(QVariant::fromValue(result));
    return result;
}

// Reads the lists in the background, then takes the records one at a time: print, vote of the
// lookalikes, rules, filing or suggestion, store. Errors are swallowed step by step, so one bad
// record does not end the run.
QCoro::Task<Relabel::RecheckResult> Relabel::recheckNeedsReview()
{
    // Up to twenty thousand whole records, and the examples found by reading every row: both
    // read off the main thread, which the windows need meanwhile.
    auto read = [&library = m_library] {
        std::pair<QList<Screenshot>, QList<ConfirmedExample>> lists;
        // The two reads fail separately. Without records the loop has nothing to do; without
        // examples the records are still classified.
        try {
            HalvernDatabase::ListingQuery query;
            query.collection = Screenshot::needsReviewCollection;
            query.limit = 20000;
            // Newest first decides which record stands for a path: of two with the same path, the
            // loop examines the newer one.
            query.sortBy = SortField::createdAt;
            query.sortOrder = SortOrder::descending;
            lists.first = library.allScreenshots(query);
        } catch (const std::exception &) {
        }
        try {
            lists.second = library.confirmedExamples();
        } catch (const std::exception &) {
        }
        return lists;
    };
    auto [unsure, examples] = co_await runInBackground(std::move(read));

    RecheckResult counts;
    QSet<QString> paths;
    for (Screenshot &record : unsure) {
        // Skipped records are not counted as checked. A path is noted only once a record passes,
        // so a document does not block a screenshot of the same path.
        if (record.subcategory || paths.contains(record.filePath) || !fileIsThere(record.filePath))
            continue;
        paths.insert(record.filePath);
        ++counts.checked;

        refreshFeaturePrint(record);
        LookalikeVote::Outcome vote = LookalikeVote::Outcome::none();
        // Without a print of the current model, or when its bytes do not convert, the vote stays
        // at none.
        if (record.embedding && record.embeddingModel == FeaturePrintModel::identifier)
            if (const auto vector = toFloatArray(*record.embedding))
                vote = LookalikeVote::decide(*vector, examples);
        // The stored text is used again; the picture is not read anew.
        OCRService::OCRResult text;
        text.fullText = record.ocrText.value_or(QString());
        text.detectedLanguage = record.ocrLanguage.value_or(QStringLiteral("en"));
        const ClassificationService::ClassificationResult classification
            = ClassificationService::shared().ruleBasedClassification(record, text, m_corrections, vote);
        // Taken before copyLabel overwrites it, for the tag if the file has to go back.
        const Category earlierLabel = record.category;
        ClassificationService::copyLabel(classification, record);

        std::optional<Organized> moved;
        if (classification.shouldOrganize && classification.category != Category::unknown) {
            if (AppSettings::shared().organizeEnabled) {
                try {
                    Organized refiled = m_organizer.refile(record, classification);
                    if (refiled.change)
                        moved = std::move(refiled);
                } catch (const std::exception &) {
                    // The record keeps its place.
                }
            }
            record.suggestedCategory.reset();
            // Counts labels, not moves: a record is counted also when organising is off or its
            // file could not be moved.
            ++counts.filed;
        } else if (!record.suggestedCategory) {
            // An earlier suggestion is kept, so the suggester runs only for records that have
            // none.
            auto suggesting = LabelSuggester::suggest(record);
            record.suggestedCategory = co_await std::move(suggesting);
        }

        // Stored also when the label is still unsure, which keeps a new print or suggestion for
        // the next time.
        try {
            store(m_library, m_organizer, record, moved, earlierLabel);
        } catch (const std::exception &) {
        }
        // Let the interface and the pipelines run between records.
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(0);
        co_await pause;
    }
    // Freeing that many records would hold up the main thread as long as a few frames.
    releaseInBackground(std::move(unsure));
    // One notification covers the whole batch, and none is sent when nothing was filed.
    if (counts.filed > 0)
        postOrganized(QVariant());
    co_return counts;
}

Screenshot HalvernCoreEngine::relabel(const Screenshot &record, Screenshot::Category label)
{
    return Relabel(HalvernDatabase::shared(), OrganizationService::shared(), CorrectionStore::shared())
        .relabel(record, label);
}

Screenshot HalvernCoreEngine::undoRelabel(const Screenshot &before, const Screenshot &current)
{
    return Relabel(HalvernDatabase::shared(), OrganizationService::shared(), CorrectionStore::shared())
        .undoRelabel(before, current);
}

QCoro::Task<Relabel::RecheckResult> HalvernCoreEngine::recheckNeedsReview()
{
    // A named local, since the check goes on using its members after each suspension; it lives in
    // this coroutine until the awaited task is done.
    Relabel relabelling(HalvernDatabase::shared(), OrganizationService::shared(), CorrectionStore::shared());
    auto checking = relabelling.recheckNeedsReview();
    co_return co_await std::move(checking);
}
