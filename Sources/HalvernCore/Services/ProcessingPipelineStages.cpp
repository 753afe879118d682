// The stages one file passes, in their fixed order.

#include "Services/ProcessingPipeline.h"

#include "Database/HalvernDatabase.h"
#include "Documents/FileKind.h"
#include "Models/AppSettings.h"
#include "Services/DocumentPipeline.h"
#include "Support/Logging.h"

#include <QFileInfo>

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
    // Documents, and images finished as documents, belong to the document pipeline, which
    // is not part of this build yet: such a file is refused rather than stored half done.
    if (chosen != Road::screenshot)
        throw PipelineError(PipelineError::Case::processingFailed);

    auto hashing = computeHashes(filePath);
    const Hashes hashes = co_await std::move(hashing);
    Screenshot record = createScreenshotRecord(filePath, hashes.content, hashes.perceptual, context);

    HalvernDatabase::shared().insert(record);
    qCInfo(lcProcessingPipeline).noquote() << QStringLiteral("Completed processing: %1 [%2]")
                                                  .arg(record.fileName, toRaw(record.category));
    co_return ProcessingResult{true, record, false, std::nullopt, nullptr};
}
