/*
 * Turns an image file into a unit-length float vector, packed as little-endian bytes. The picture
 * is decoded at a reduced size, described, normalised and then serialised; an unreadable picture
 * or a standard exception while describing it leaves as an EmbeddingError. The asynchronous call
 * runs the same blocking function on a pool of one thread, which the destructor waits for.
 */
#include "HalvernCore/Services/Screenshots/EmbeddingService.h"

#include "HalvernCore/Platform/ImageDescriptor.h"
#include "HalvernCore/Platform/ImageFile.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/FeaturePrintModel.h"

#include <QtEndian>

#include <array>
#include <cmath>

namespace {

// Indexed by the numeric value of EmbeddingError::Case, so the order here must follow the
// enumerators.
constexpr std::array errorDescriptions{
    "Failed to load model: ",
    "Embedding generation failed: ",
    "Invalid or unreadable image",
    "Embedding service unavailable",
    "Unsupported model configuration",
};

QByteArray littleEndianBytes(const QList<float> &values)
{
    // Left uninitialised because the conversion overwrites every byte; three floats fill twelve.
    QByteArray bytes(values.size() * qsizetype(sizeof(float)), Qt::Uninitialized);
    qToLittleEndian<float>(values.constData(), values.size(), bytes.data());
    return bytes;
}

}

EmbeddingService::EmbeddingError::EmbeddingError(Case errorCase, const QString &reason)
    : HalvernError(QString::fromLatin1(errorDescriptions[static_cast<size_t>(errorCase)])
                   + (errorCase == Case::modelLoadFailed || errorCase == Case::generationFailed ? reason : QString()))
    , m_case(errorCase)
{
}

EmbeddingService &EmbeddingService::shared()
{
    static EmbeddingService instance;
    return instance;
}

EmbeddingService::EmbeddingService()
{
    m_queue.setObjectName("com.halvern.embeddings");
    m_queue.setMaxThreadCount(1); // one at a time, in the order asked
}

EmbeddingService::~EmbeddingService()
{
    m_queue.waitForDone();
}

void EmbeddingService::normalise(QList<float> &values)
{
    float sum = 0;
    for (const float value : values)
        sum += value * value;
    // Without this return an all-zero vector would be divided by zero. Otherwise {3, 4} has sum 25
    // and length 5, and becomes {0.6, 0.8}.
    if (sum <= 0)
        return;
    const float length = std::sqrt(sum);
    for (float &value : values)
        value /= length;
}

EmbeddingService::EmbeddingResult EmbeddingService::featurePrint(const QString &filePath)
{
    const auto image = ImageFile::readScaled(filePath, ImageDescriptor::decodeSide);
    if (!image)
        throw EmbeddingError(EmbeddingError::Case::invalidImage);
    QList<float> vector;
    try {
        vector = ImageDescriptor::describe(*image);
    } catch (const std::exception &error) {
        throw EmbeddingError(EmbeddingError::Case::generationFailed, QString::fromUtf8(error.what()));
    }
    normalise(vector);
    return {littleEndianBytes(vector), vector.size(), FeaturePrintModel::identifier};
}

QCoro::Task<EmbeddingService::EmbeddingResult> EmbeddingService::generateImageEmbedding(QString filePath)
{
    // The path is captured by copy, so the worker thread reads its own string.
    auto work = [filePath] { return featurePrint(filePath); };
    auto request = runInBackground(std::move(work), &m_queue);
    co_return co_await std::move(request);
}
