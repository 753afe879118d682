// Filing again the arrivals a full or read-only disk left proposed: at the next arrival and
// on a timer whose wait doubles, so freeing space is enough, without a restart.

#include "HalvernCore/Services/DocumentPipeline.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Database/DatabaseQueue.h"
#include "HalvernCore/Database/WindowRows.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Logging.h"
#include "HalvernCore/Support/StoredForms.h"
#include "HalvernCore/Support/Errors.h"

#include <QFileInfo>
#include <QPointer>

#include <cerrno>

bool DocumentPipeline::isDiskFailure(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const FileOperationError &failure) {
        const int number = failure.errorNumber();
        return number == ENOSPC || number == EDQUOT || number == EROFS;
    } catch (const DatabaseError &failure) {
        // A damaged library is told to the person once; what could not be recorded meanwhile
        // waits where it is, like what a full disk holds up, and is tried again.
        return failure.isDiskFailure() || DatabaseQueue::isDamage(failure);
    } catch (...) {
    }
    return false;
}

void DocumentPipeline::setDiskRetryWaits(std::chrono::milliseconds first, std::chrono::milliseconds most)
{
    m_firstDiskRetry = first;
    m_mostDiskRetry = most;
    m_nextDiskRetry = first;
}

void DocumentPipeline::waitForDisk(const QUuid &uuid)
{
    m_waitingForDisk.insert(uuid);
    if (!m_diskRetryTimer) {
        m_diskRetryTimer = std::make_unique<QTimer>();
        m_diskRetryTimer->setSingleShot(true);
        QObject::connect(m_diskRetryTimer.get(), &QTimer::timeout, m_context.get(), [this] { fileWhatWaitsForDisk(); });
    }
    if (!m_diskRetryTimer->isActive())
        m_diskRetryTimer->start(m_nextDiskRetry);
}

QCoro::Task<> DocumentPipeline::fileWhatWaitsForDisk()
{
    if (m_retryingForDisk || m_waitingForDisk.isEmpty())
        co_return;
    m_retryingForDisk = true;
    if (m_diskRetryTimer)
        m_diskRetryTimer->stop();
    const QSet<QUuid> waiting = std::exchange(m_waitingForDisk, {});
    const QPointer<QObject> alive = m_context.get();
    // A document filed or moved by the person meanwhile is no longer proposed and is left alone.
    auto filing = [this, waiting]() -> std::pair<QSet<QUuid>, qsizetype> {
        QSet<QString> identifiers;
        for (const QUuid &uuid : waiting)
            identifiers.insert(StoredForms::uuidText(uuid));
        QSet<QUuid> still;
        qsizetype filed = 0;
        QList<FactsRow> rows;
        try {
            rows = WindowRows(m_library).whole(identifiers, FileFacts::Status::proposed);
        } catch (...) {
            return { waiting, 0 };
        }
        for (const FactsRow &row : rows) {
            if (!row.facts.proposedPath || !QFileInfo::exists(row.item.filePath))
                continue;
            try {
                fileOne(row, QStringLiteral("auto-") + StoredForms::uuidText(QUuid::createUuid()));
                ++filed;
                qCInfo(lcDocuments, "Filed %s on a new try after a disk failure", qUtf8Printable(row.item.fileName));
            } catch (const std::exception &error) {
                if (isDiskFailure(std::current_exception()))
                    still.insert(row.item.uuid);
                else
                    qCCritical(lcDocuments, "Could not file %s: %s", qUtf8Printable(row.item.fileName),
                        qUtf8Printable(errorDescription(error)));
            }
        }
        return { still, filed };
    };
    const auto [still, filed] = co_await runInBackground(std::move(filing), m_passes.get());
    if (!alive)
        co_return;
    m_retryingForDisk = false;
    if (filed > 0)
        postDocumentsChanged();
    // Each try that finds the disk still failing waits twice as long for the next.
    m_nextDiskRetry = still.isEmpty() ? m_firstDiskRetry : std::min(m_nextDiskRetry * 2, m_mostDiskRetry);
    for (const QUuid &uuid : still)
        waitForDisk(uuid);
}
