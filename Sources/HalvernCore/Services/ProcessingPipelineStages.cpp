// The stages one file passes, in their fixed order. Each stage guarded by a setting reads
// it when the stage is reached, so a change made while a file is in the pipeline reaches
// the stages still ahead of it.

#include "Services/ProcessingPipeline.h"

#include "Database/HalvernDatabase.h"
#include "Documents/FileKind.h"
#include "Models/AppSettings.h"
#include "Services/ClassificationService.h"
#include "Services/CorrectionStore.h"
#include "Services/DocumentPipeline.h"
#include "Services/EmbeddingService.h"
#include "Services/LabelSuggester.h"
#include "Services/LookalikeVote.h"
#include "Services/OCRService.h"
#include "Support/FeaturePrintModel.h"
#include "Support/Logging.h"

#include <QFileInfo>

namespace {

QString describe(const std::exception &error)
{
    if (const auto *ours = dynamic_cast<const HalvernError *>(&error))
        return ours->description();
    return QString::fromUtf8(error.what());
}

// The vote over the person's hand-labelled screenshots, for a print of the current model
// whose bytes decode; none otherwise. Examples that cannot be read count as none.
LookalikeVote::Outcome lookalikeVote(const std::optional<EmbeddingService::EmbeddingResult> &print)
{
    if (!print || print->modelVersion != FeaturePrintModel::identifier)
        return LookalikeVote::Outcome::none();
    const auto vector = toFloatArray(print->embedding);
    if (!vector)
        return LookalikeVote::Outcome::none();
    QList<ConfirmedExample> examples;
    try {
        examples = HalvernDatabase::shared().confirmedExamples();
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

QCoro::Task<ProcessingPipeline::ProcessingResult> ProcessingPipeline::executePipeline(QString filePath,
                                                                                      std::optional<SourceContext> context)
{
    const QString fileName = QFileInfo(filePath).fileName();
    qCInfo(lcProcessingPipeline).noquote() << QStringLiteral("Processing: %1").arg(fileName);
    if (!QFileInfo::exists(filePath))
        throw PipelineError(PipelineError::Case::fileNotFound);

    const Road chosen = road(filePath, context, AppSettings::shared());
    // Documents, and images finished as documents, belong to the document pipeline, whose
    // arrival road is not part of this build yet: such a file is refused rather than
    // stored half done.
    if (chosen != Road::screenshot)
        throw PipelineError(PipelineError::Case::processingFailed);

    auto hashing = computeHashes(filePath);
    const Hashes hashes = co_await std::move(hashing);
    Screenshot record = createScreenshotRecord(filePath, hashes.content, hashes.perceptual, context);

    std::optional<OCRService::OCRResult> recognised;
    if (AppSettings::shared().enableOCR) {
        try {
            auto reading = OCRService::shared().extractText(filePath, {QStringLiteral("en")});
            recognised = co_await std::move(reading);
            record.ocrText = recognised->fullText;
            record.ocrLanguage = recognised->detectedLanguage;
        } catch (const std::exception &error) {
            qCCritical(lcProcessingPipeline).noquote() << QStringLiteral("OCR failed: %1").arg(describe(error));
        }
    }

    std::optional<EmbeddingService::EmbeddingResult> print;
    if (AppSettings::shared().enableEmbeddings) {
        try {
            auto printing = EmbeddingService::shared().generateImageEmbedding(filePath);
            print = co_await std::move(printing);
            record.embedding = print->embedding;
            record.embeddingModel = print->modelVersion;
        } catch (const std::exception &error) {
            qCCritical(lcProcessingPipeline).noquote()
                << QStringLiteral("Embedding generation failed: %1").arg(describe(error));
        }
    }

    std::optional<ClassificationService::ClassificationResult> classification;
    if (AppSettings::shared().enableClassification) {
        const LookalikeVote::Outcome vote = lookalikeVote(print);
        classification = ClassificationService::shared().ruleBasedClassification(record, recognised,
                                                                                 CorrectionStore::shared(), vote);
        record.category = classification->category;
        record.confidence = classification->confidence;
        record.intent = classification->intent;
        record.project = classification->project;
        record.tags = classification->suggestedTags;
        record.collections = classification->suggestedCollections;
    }

    if (record.category == Screenshot::Category::unknown) {
        auto suggesting = LabelSuggester::suggest(record);
        record.suggestedCategory = co_await std::move(suggesting);
    }

    if (AppSettings::shared().enablePIIRedaction && record.ocrText) {
        const auto found = ClassificationService::detectPII(*record.ocrText);
        if (!found.isEmpty())
            recordPrivateText(record, found);
    }

    if (recognised)
        recordEntities(record, ClassificationService::extractEntities(recognised->fullText));

    // Filing into the organised folders belongs to the organiser, which is not part of
    // this build yet: the record is stored where the file was found.

    HalvernDatabase::shared().insert(record);
    if (classification) {
        for (const QString &collection : classification->suggestedCollections)
            if (!record.collections.contains(collection))
                record.collections.append(collection);
        HalvernDatabase::shared().update(record);
    }

    qCInfo(lcProcessingPipeline).noquote() << QStringLiteral("Completed processing: %1 [%2]")
                                                  .arg(record.fileName, toRaw(record.category));
    co_return ProcessingResult{true, record, false, std::nullopt, nullptr};
}
