// Filing again the arrivals a full or read-only disk left proposed: at the next arrival, on
// a steady timer and as soon as the disk is seen to have room, so freeing space is enough,
// without a restart.

#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Database/DatabaseQueue.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/StoredValues.h"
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

void DocumentPipeline::setDiskRetryTiming(DiskRetry::Timing timing, DiskRetry::FreeSpace freeSpace)
{
    m_diskRetryTiming = timing;
    m_freeSpace = std::move(freeSpace);
    m_diskRetry.reset();
}

void DocumentPipeline::waitForDisk(const QUuid &uuid, const QString &destination)
{
    m_waitingForDisk.insert(uuid);
    if (!m_diskRetry)
        m_diskRetry = std::make_unique<DiskRetry>([this] { fileWhatWaitsForDisk(); }, m_diskRetryTiming, m_freeSpace);
    m_diskRetry->failedOn(QFileInfo(destination).absolutePath());
}

QCoro::Task<> DocumentPipeline::takeUpWhatWaitedForDisk()
{
    const QPointer<QObject> alive = m_context.get();
    auto reading = [this]() -> QHash<QUuid, QString> {
        QHash<QUuid, QString> waiting;
        try {
            m_library.read([&](Database &database) {
                // The tags are a list of texts: the quoted tag is the whole tag. A document the
                // person has changed since is theirs to file.
                Statement statement = database.prepare(QStringLiteral(
                    "SELECT s.uuid, f.proposedPath FROM file_facts f JOIN screenshots s ON s.uuid = f.uuid "
                    "WHERE f.status = 'proposed' AND s.isDeleted = 0 AND f.proposedPath IS NOT NULL "
                    "AND s.tags LIKE ? AND s.tags NOT LIKE ?"));
                statement.bindAll({ QStringLiteral("%\"") + Screenshot::waitsForDiskTag + QStringLiteral("\"%"),
                    QStringLiteral("%\"") + Screenshot::userCorrectedTag + QStringLiteral("\"%") });
                while (statement.step()) {
                    QUuid uuid;
                    StoredValues::read(statement, 0, uuid, "uuid");
                    waiting.insert(uuid, statement.text(1));
                }
            });
        } catch (const std::exception &error) {
            qCWarning(lcDocuments, "Could not read what waits to be filed: %s", qUtf8Printable(errorDescription(error)));
        }
        return waiting;
    };
    const QHash<QUuid, QString> waiting = co_await runInBackground(std::move(reading), m_passes.get());
    if (!alive || waiting.isEmpty())
        co_return;
    qCInfo(lcDocuments, "Waiting to be filed since a disk failure: %lld", static_cast<long long>(waiting.size()));
    for (auto document = waiting.cbegin(); document != waiting.cend(); ++document)
        waitForDisk(document.key(), document.value());
    fileWhatWaitsForDisk();
}

QCoro::Task<> DocumentPipeline::fileWhatWaitsForDisk()
{
    if (m_retryingForDisk || m_waitingForDisk.isEmpty())
        co_return;
    // Filing at once is the person's choice, and the welcome may hold arrivals for now: the
    // documents wait on, and a later try looks again.
    if (!AppSettings::shared().autoFileNewDocuments || !mayFileOnArrival())
        co_return;
    m_retryingForDisk = true;
    const QSet<QUuid> waiting = std::exchange(m_waitingForDisk, {});
    const QPointer<QObject> alive = m_context.get();
    // A document filed, moved or changed by the person meanwhile is no longer proposed, or
    // no longer lies where it was: it waits no more. One the library cannot tell of now
    // (its disk may be the full one) waits on.
    struct Outcome
    {
        QHash<QUuid, QString> still; // with where each goes
        QSet<QUuid> unknown; // the library could not be read
        qsizetype filed = 0;
    };
    auto filing = [this, waiting]() -> Outcome {
        Outcome outcome;
        QSet<QString> identifiers;
        for (const QUuid &uuid : waiting)
            identifiers.insert(StoredForms::uuidText(uuid));
        QList<FactsRow> rows;
        try {
            rows = WindowRows(m_library).whole(identifiers, FileFacts::Status::proposed);
        } catch (...) {
            outcome.unknown = waiting;
            return outcome;
        }
        for (const FactsRow &row : rows) {
            if (!row.facts.proposedPath || !QFileInfo::exists(row.item.filePath))
                continue;
            try {
                fileOne(row, QStringLiteral("auto-") + StoredForms::uuidText(QUuid::createUuid()));
                ++outcome.filed;
                qCInfo(lcDocuments, "Filed %s on a new try after a disk failure", qUtf8Printable(row.item.fileName));
            } catch (const std::exception &error) {
                if (isDiskFailure(std::current_exception())) {
                    outcome.still.insert(row.item.uuid, *row.facts.proposedPath);
                } else {
                    qCCritical(lcDocuments, "Could not file %s: %s", qUtf8Printable(row.item.fileName),
                        qUtf8Printable(errorDescription(error)));
                }
            }
        }
        return outcome;
    };
    const Outcome outcome = co_await runInBackground(std::move(filing), m_passes.get());
    if (!alive)
        co_return;
    m_retryingForDisk = false;
    if (outcome.filed > 0)
        postDocumentsChanged();
    m_waitingForDisk.unite(outcome.unknown);
    for (auto still = outcome.still.cbegin(); still != outcome.still.cend(); ++still)
        waitForDisk(still.key(), still.value());
    if (m_waitingForDisk.isEmpty() && m_diskRetry)
        m_diskRetry->stop();
}
