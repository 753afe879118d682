#pragma once

// Image feature prints: a fixed-length float vector per picture, compared by cosine
// similarity, stored with the record and used by the look-alike vote. The print is our own
// descriptor (Platform/ImageDescriptor), named by FeaturePrintModel::identifier. Requests
// through the service are computed one at a time, in the order asked, on the queue
// "com.halvern.embeddings"; featurePrint() works on the calling thread.

#include "HalvernCore/Support/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

class EmbeddingService
{
public:
    struct EmbeddingResult
    {
        QByteArray embedding; // 32-bit floats one after another, little-endian
        qint64 dimension = 0; // embedding's byte count / 4
        QString modelVersion;

        bool operator==(const EmbeddingResult &) const = default;
    };

    class EmbeddingError : public HalvernError
    {
    public:
        enum class Case {
            modelLoadFailed,  // carries the reason
            generationFailed, // carries the reason
            invalidImage,
            serviceUnavailable,
            unsupportedModel,
        };

        explicit EmbeddingError(Case errorCase, const QString &reason = {});
        Case errorCase() const { return m_case; }

    private:
        Case m_case;
    };

    static EmbeddingService &shared();

    EmbeddingService();
    // Waits for the requests already queued.
    ~EmbeddingService();
    EmbeddingService(const EmbeddingService &) = delete;
    EmbeddingService &operator=(const EmbeddingService &) = delete;

    // The print of the picture in a file: invalidImage when the file is missing, no image, or
    // larger than ImageFile::maximumPixels; generationFailed when describing it fails.
    static EmbeddingResult featurePrint(const QString &filePath);
    // The same on the service's queue; entered and resumed on the main thread.
    QCoro::Task<EmbeddingResult> generateImageEmbedding(QString filePath);

    // Scales the values to unit length in 32-bit arithmetic; all zeros stay zeros.
    static void normalise(QList<float> &values);

private:
    QThreadPool m_queue;
};
