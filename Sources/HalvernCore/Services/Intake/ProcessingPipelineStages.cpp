// The stages one file passes, in their fixed order. Each stage guarded by a setting reads
// it when the stage is reached, so a change made while a file is in the pipeline reaches
// the stages still ahead of it.

#include "HalvernCore/Services/Intake/ProcessingPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/DocumentRecognition.h"
#include "HalvernCore/Documents/FileKind.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/RegularFile.h"
#include "HalvernCore/Services/Screenshots/ClassificationService.h"
#include "HalvernCore/Services/Documents/CorrectionStore.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Screenshots/EmbeddingService.h"
#include "HalvernCore/Services/Screenshots/LabelSuggester.h"
#include "HalvernCore/Services/Screenshots/LookalikeVote.h"
#include "HalvernCore/Services/Screenshots/OCRService.h"
#include "HalvernCore/Services/Screenshots/OrganizationService.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Errors.h"
#include "HalvernCore/Support/FeaturePrintModel.h"
#include "HalvernCore/Support/FoldedText.h"
#include "HalvernCore/Support/Logging.h"

#include <QFileInfo>

namespace {

// The vote over the person's hand-labelled screenshots, for a print of the current model
// whose bytes decode; none otherwise. Examples that cannot be read count as none.
LookalikeVote::Outcome lookalikeVote(const HalvernDatabase &library,
                                     const std::optional<EmbeddingService::EmbeddingResult> &print)
{
    if (!print || print->modelVersion != FeaturePrintModel::identifier)
        return LookalikeVote::Outcome::none();
    const auto vector = toFloatArray(print->embedding);
    if (!vector)
        return LookalikeVote::Outcome::none();
    QList<ConfirmedExample> examples;
    try {
        examples = library.confirmedExamples();
    } catch (const std::exception &) {
    }
    return LookalikeVote::decide(*vector, examples);
}

// Private text as the library keeps it: secrets masked, one zero-sized region per finding.
void recordPrivateText(Screenshot &record, const QList<Screenshot::PIIEntity> &found)
{
    record.detectedPII.clear();
    record.redactionRegions.clear();
    for (const auto &entity : found) {
        record.detectedPII.append(ClassificationService::maskedForStorage(entity));
        Screenshot::RedactionRegion region;
        region.reason = QStringLiteral("PII: ") + toRaw(entity.type);
        region.piiType = entity.type;
        record.redactionRegions.append(region);
    }
    record.hasRedactions = true;
}

void recordEntities(Screenshot &record, const ClassificationService::ClassificationEntities &entities)
{
    record.detectedURLs = entities.urls;
    record.detectedErrors = entities.errors;
    record.detectedTickets = entities.tickets;
    record.detectedCodeBlocks.clear();
    for (const QString &code : entities.codeBlocks) {
        Screenshot::CodeBlock block;
        block.language = ProcessingPipeline::detectLanguage(code);
        block.code = code;
        block.confidence = 0.8;
        record.detectedCodeBlocks.append(block);
    }
}

using StageServices = ProcessingPipeline::StageServices;

HalvernDatabase &libraryOf(const StageServices &services)
{
    return services.library ? *services.library : HalvernDatabase::shared();
}

OCRService &ocrOf(const StageServices &services)
{
    return services.ocr ? *services.ocr : OCRService::shared();
}

DocumentPipeline &documentsOf(const StageServices &services)
{
    return services.documents ? *services.documents : DocumentPipeline::shared();
}

OrganizationService &organizerOf(const StageServices &services)
{
    return services.organizer ? *services.organizer : OrganizationService::shared();
}

CorrectionStore &correctionsOf(const StageServices &services)
{
    return services.corrections ? *services.corrections : CorrectionStore::shared();
}

ClassificationService &classifierOf(const StageServices &services)
{
    return services.classifier ? *services.classifier : ClassificationService::shared();
}

QCoro::Task<EmbeddingService::EmbeddingResult> featurePrintOf(const StageServices &services, const QString &filePath)
{
    return services.featurePrint ? services.featurePrint(filePath) : EmbeddingService::shared().generateImageEmbedding(filePath);
}

AppSettings settingsOf(const StageServices &services)
{
    return services.settings ? services.settings() : AppSettings::shared();
}

void putBack(OrganizationService &organizer, const OrganizationService::OrganizationResult &filed)
{
    try {
        organizer.putBack(filed);
    } catch (const std::exception &error) {
        // The note of the move stays, so the next start can settle it.
        qCCritical(lcProcessingPipeline).noquote() << QStringLiteral("Could not put %1 back to %2: %3")
                                                          .arg(filed.organizedPath, filed.originalPath, errorDescription(error));
    }
}

}

ProcessingPipeline::Road ProcessingPipeline::road(const QString &filePath, const std::optional<SourceContext> &context,
                                                  const AppSettings &settings)
{
    if (FileKinds::of(filePath) != FileKind::image)
        return Road::document;
    if (!context && !FileKinds::looksLikeScreenshot(filePath) && DocumentPipeline::isInDocumentFolder(filePath, settings))
        return Road::imageAsDocument;
    return Road::screenshot;
}

ProcessingPipeline::StageSequence ProcessingPipeline::stages(StageServices services)
{
    return [services](QString filePath, std::optional<SourceContext> context) {
        return executePipeline(services, std::move(filePath), std::move(context));
    };
}

QCoro::Task<ProcessingPipeline::ProcessingResult> ProcessingPipeline::executePipeline(StageServices services,
                                                                                      QString filePath,
                                                                                      std::optional<SourceContext> context)
{
    const QString fileName = QFileInfo(filePath).fileName();
    qCInfo(lcProcessingPipeline).noquote() << QStringLiteral("Processing: %1").arg(fileName);
    if (!QFileInfo::exists(filePath))
        throw PipelineError(PipelineError::Case::fileNotFound);

    const FileKind kind = FileKinds::of(filePath);
    if (kind != FileKind::image) {
        auto reading = documentsOf(services).process(filePath, kind);
        co_return co_await std::move(reading);
    }
    const bool documentRoad = road(filePath, context, settingsOf(services)) == Road::imageAsDocument;

    auto hashing = computeHashes(filePath);
    const Hashes hashes = co_await std::move(hashing);

    // Content the library already holds at another path (a kept original, seen again at each
    // start) ends here, before recognition: nothing is stored, moved or tagged.
    if (!documentRoad) {
        auto lookingUp = [library = &libraryOf(services), hash = hashes.content, filePath]() -> std::optional<Screenshot> {
            try {
                return library->item(hash, filePath);
            } catch (const std::exception &) {
                return std::nullopt;
            }
        };
        const std::optional<Screenshot> holder = co_await runInBackground(std::move(lookingUp));
        if (holder) {
            qCDebug(lcProcessingPipeline).noquote() << QStringLiteral("Exact duplicate found: %1").arg(holder->fileName);
            co_return ProcessingResult{true, std::nullopt, true, DuplicateType::exact, nullptr};
        }
    }

    Screenshot record = createScreenshotRecord(filePath, hashes.content, hashes.perceptual, context);

    std::optional<OCRService::OCRResult> recognised;
    if (settingsOf(services).enableOCR) {
        try {
            // A photo or scan of paper is read as a document: each row one line, small print
            // enlarged, the letterhead read again, the name's misread letters mended.
            auto reading = ocrOf(services).extractText(filePath, {QStringLiteral("en")},
                documentRoad ? OCRService::Content::document : OCRService::Content::screen);
            recognised = co_await std::move(reading);
            // Recognition too may give a ligature as one character.
            const QString text = FoldedText::folded(recognised->fullText);
            record.ocrText = documentRoad ? DocumentRecognition::mendedText(text) : text;
            record.ocrLanguage = recognised->detectedLanguage;
        } catch (const std::exception &error) {
            qCCritical(lcProcessingPipeline).noquote() << QStringLiteral("OCR failed: %1").arg(errorDescription(error));
        }
    }

    if (documentRoad) {
        auto finishing = documentsOf(services).processImage(record, record.ocrText.value_or(QString()));
        co_return co_await std::move(finishing);
    }

    std::optional<EmbeddingService::EmbeddingResult> print;
    if (settingsOf(services).enableEmbeddings) {
        try {
            auto printing = featurePrintOf(services, filePath);
            print = co_await std::move(printing);
            record.embedding = print->embedding;
            record.embeddingModel = print->modelVersion;
        } catch (const std::exception &error) {
            qCCritical(lcProcessingPipeline).noquote()
                << QStringLiteral("Embedding generation failed: %1").arg(errorDescription(error));
        }
    }

    // The label and what the text holds read every hand-labelled example and run the text
    // rules over the whole recognised text: off the main thread, where they would hold up
    // the windows. The suggestion, which may ask a model, follows on the main thread.
    struct Labelled
    {
        Screenshot record;
        std::optional<ClassificationService::ClassificationResult> classification;
    };
    // The recognised text and the print go with the work and are freed there: the main
    // thread would wait on the heap's lock to free them while the workers allocate.
    auto labelling = [library = &libraryOf(services), corrections = &correctionsOf(services),
                      classifier = &classifierOf(services), services, print = std::move(print),
                      recognised = std::move(recognised), record = std::move(record)]() mutable {
        Labelled labelled{std::move(record), std::nullopt};
        if (settingsOf(services).enableClassification) {
            const LookalikeVote::Outcome vote = lookalikeVote(*library, print);
            labelled.classification = classifier->ruleBasedClassification(
                labelled.record, recognised, *corrections, vote);
            ClassificationService::copyLabel(*labelled.classification, labelled.record);
        }
        if (settingsOf(services).enablePIIRedaction && labelled.record.ocrText) {
            const auto found = ClassificationService::detectPII(*labelled.record.ocrText);
            if (!found.isEmpty())
                recordPrivateText(labelled.record, found);
        }
        if (recognised)
            recordEntities(labelled.record, ClassificationService::extractEntities(recognised->fullText));
        recognised.reset();
        print.reset();
        return labelled;
    };
    Labelled labelled = co_await runInBackground(std::move(labelling));
    record = std::move(labelled.record);
    const std::optional<ClassificationService::ClassificationResult> classification
        = std::move(labelled.classification);

    if (record.category == Screenshot::Category::unknown) {
        auto suggesting = LabelSuggester::suggest(record);
        record.suggestedCategory = co_await std::move(suggesting);
    }

    // The organiser works on a copy: a failure leaves the record as the file was found.
    std::optional<OrganizationService::OrganizationResult> filed;
    if (settingsOf(services).organizeEnabled && classification) {
        try {
            Screenshot organised = record;
            auto organising = organizerOf(services).performOrganization(organised, *classification);
            filed = co_await std::move(organising);
            record = std::move(organised);
        } catch (const std::exception &error) {
            qCCritical(lcProcessingPipeline).noquote() << QStringLiteral("Organization failed: %1").arg(errorDescription(error));
        }
    }

    // The library's reads and writes of the end wait for the disk: off the main thread.
    enum class Stored { stored, alreadyHeld, dropped };
    auto storing = [library = &libraryOf(services), organizer = &organizerOf(services), filed, &record,
                    &classification, &fileName]() -> Stored {
        // What was read may have been swapped for a link or a pipe since: a record must never
        // point at one.
        if (!RegularFile::isRegular(record.filePath)) {
            if (filed)
                putBack(*organizer, *filed);
            return Stored::dropped;
        }
        // A kept original seen again (at each start, say) is organised onto the copy a live
        // record already holds: that record stands, and no second one is stored for the same file.
        if (filed && filed->organizedPath != filed->originalPath
            && (!filed->change || filed->change->action == MovesInFlight::Action::trash)) {
            const std::optional<Screenshot> holder = library->item(record.cryptographicHash, filed->originalPath);
            if (holder && holder->filePath == filed->organizedPath) {
                organizer->commit(*filed);
                qCInfo(lcProcessingPipeline).noquote()
                    << QStringLiteral("Already in the library: %1 as %2").arg(fileName, holder->fileName);
                return Stored::alreadyHeld;
            }
        }

        // A screenshot never leaves the watched folder without a record: a failed insert puts
        // the file back before the error goes on.
        try {
            library->insert(record);
        } catch (...) {
            if (filed)
                putBack(*organizer, *filed);
            throw;
        }
        if (filed)
            organizer->commit(*filed);

        if (classification) {
            for (const QString &collection : classification->suggestedCollections)
                if (!record.collections.contains(collection))
                    record.collections.append(collection);
            library->update(record);
        }
        return Stored::stored;
    };
    const Stored stored = co_await runInBackground(std::move(storing));
    if (stored == Stored::alreadyHeld)
        co_return ProcessingResult{true, std::nullopt, true, DuplicateType::exact, nullptr};
    if (stored == Stored::dropped) {
        qCWarning(lcProcessingPipeline).noquote()
            << QStringLiteral("Dropped %1: it was replaced by a link or another file that is not a regular file while it was read")
                   .arg(fileName);
        co_return ProcessingResult{false, std::nullopt, false, std::nullopt, nullptr};
    }

    qCInfo(lcProcessingPipeline).noquote() << QStringLiteral("Completed processing: %1 [%2]")
                                                  .arg(record.fileName, toRaw(record.category));
    co_return ProcessingResult{true, record, false, std::nullopt, nullptr};
}
