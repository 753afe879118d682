#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/DocumentTitles.h"
#include "HalvernCore/Documents/FilingProfile.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Platform/RegularFile.h"
#include "HalvernCore/Services/Documents/LifeAdmin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <optional>

namespace {

constexpr qint64 hashPieceSize = 1024 * 1024;
constexpr qint64 freshWindowMilliseconds = 180'000;

// Moves on when the app shuts down: a hash begun before stops at its next piece.
std::atomic<quint64> hashingGeneration{0};

QDateTime fromStatxTime(const struct statx_timestamp &time)
{
    return QDateTime::fromMSecsSinceEpoch(time.tv_sec * 1000 + time.tv_nsec / 1'000'000, Qt::UTC);
}

// What tells one version of a file from another without reading it: which file the name
// leads to, its size and when its bytes last changed.
struct FileState
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    bool operator==(const FileState &) const = default;

    static FileState of(const struct stat &status)
    {
        return { status.st_dev, status.st_ino, status.st_size, qint64(status.st_mtim.tv_sec),
            qint64(status.st_mtim.tv_nsec) };
    }
};

std::optional<FileState> stateOf(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return FileState::of(status);
}

std::optional<FileState> stateAt(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileState::of(status);
}

// Reads of a file that keeps changing before one comes out whole.
constexpr int hashAttempts = 4;

QString hashOf(QFile &file, const QString &path)
{
    const quint64 generation = hashingGeneration.load();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray piece(hashPieceSize, Qt::Uninitialized);
    for (;;) {
        // A file of many gigabytes takes minutes: quitting never waits for it.
        if (hashingGeneration.load(std::memory_order_relaxed) != generation)
            throw FileHashError(path, QStringLiteral("hashing stopped: the app is shutting down"));
        const qint64 count = file.read(piece.data(), piece.size());
        if (count < 0)
            throw FileHashError(path, file.errorString());
        if (count == 0)
            break;
        hash.addData(QByteArrayView(piece.constData(), count));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// When the file reached its folder. Linux keeps no "date added": the change time stands in,
// since moving a file into a folder (a finished download is renamed into place) sets it,
// and the birth time where a file system gives no change time.
std::optional<QDateTime> arrivalTime(const QString &path)
{
    struct statx status = {};
    const QByteArray nativePath = QFile::encodeName(path);
    if (statx(AT_FDCWD, nativePath.constData(), 0, STATX_CTIME | STATX_BTIME, &status) != 0)
        return std::nullopt;
    if (status.stx_mask & STATX_CTIME)
        return fromStatxTime(status.stx_ctime);
    if (status.stx_mask & STATX_BTIME)
        return fromStatxTime(status.stx_btime);
    return std::nullopt;
}

// Both sides of the document-folder test take this form.
QString standardized(const QString &path)
{
    return QDir::cleanPath(path);
}

}

FileHashError::FileHashError(const QString &path, const QString &reason)
    : HalvernError(QStringLiteral("Could not read %1: %2").arg(path, reason))
    , m_path(path)
{
}

DocumentPipeline &DocumentPipeline::shared()
{
    static DocumentPipeline pipeline(HalvernDatabase::shared(), LifeAdmin::shared(), MovesInFlight::shared());
    return pipeline;
}

DocumentPipeline::DocumentPipeline(HalvernDatabase &library, LifeAdmin &lifeAdmin, MovesInFlight &notes)
    : m_library(library)
    , m_lifeAdmin(lifeAdmin)
    , m_notes(notes)
    , m_context(std::make_unique<QObject>())
    , m_passes(std::make_unique<QThreadPool>())
{
    m_passes->setMaxThreadCount(2);
}

DocumentPipeline::~DocumentPipeline()
{
    // The passes see the pipeline gone at their next record; the record under way ends first.
    m_stopping = true;
    m_context.reset();
    m_passes->waitForDone();
}

std::optional<DocumentFiling::Target> DocumentPipeline::targetFor(
    const DocumentFacts &facts, const Screenshot &record, const AppSettings &settings)
{
    const QString root = DocumentFiling::root(record.filePath, settings);
    return DocumentFiling::target(
        facts, record.fileName, facts.docDate.value_or(record.createdAt), root, settings, FilingProfile::current());
}

QString DocumentPipeline::extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QString DocumentPipeline::withoutExtension(const QString &name)
{
    const QString extension = extensionOf(name);
    return extension.isEmpty() ? name : name.chopped(extension.size() + 1);
}

QString DocumentPipeline::lowerCaseLetters(const QString &text, bool keepDigits)
{
    QString kept;
    for (const QChar character : text.toLower()) {
        if (character.isLetter() || (keepDigits && character.isNumber()))
            kept += character;
    }
    return kept;
}

DocumentFacts DocumentPipeline::photoReading(const QString &fileName)
{
    DocumentFacts photo;
    photo.kind = DocKind::photo;
    photo.confidence = 0.5;
    photo.subject = DocumentUnderstanding::plainTitle(fileName);
    return photo;
}

void DocumentPipeline::postDocumentsChanged() const
{
    NotificationCenter::shared().post(Notifications::documentsChanged);
}

QString DocumentPipeline::sha256(const QString &path)
{
    // Bytes read while the file was written again belong to no one moment: the record's hash
    // would match neither the old file nor the new. Such a read is made again.
    for (int attempt = 1;; ++attempt) {
        // The one descriptor that is checked to be a regular file is the one hashed.
        const std::unique_ptr<QFile> file = RegularFile::open(path);
        if (!file)
            throw FileHashError(path, RegularFile::failureReason(path));
        const std::optional<FileState> before = stateOf(file->handle());
        const QString hash = hashOf(*file, path);
        const std::optional<FileState> after = stateOf(file->handle());
        if (before && before == after && after == stateAt(path))
            return hash;
        if (attempt == hashAttempts)
            throw FileHashError(path, QStringLiteral("it kept changing while it was read"));
    }
}

void DocumentPipeline::stopHashesUnderWay()
{
    ++hashingGeneration;
}

bool DocumentPipeline::isInDocumentFolder(const QString &path, const AppSettings &settings)
{
    const QString cleanPath = standardized(path);
    const qsizetype lastSlash = cleanPath.lastIndexOf(QLatin1Char('/'));
    if (lastSlash < 0)
        return false;
    const QString parent = lastSlash == 0 ? QStringLiteral("/") : cleanPath.left(lastSlash);
    for (const QString &folder : settings.allDocumentFolders()) {
        if (standardized(folder) == parent)
            return true;
    }
    return false;
}

namespace {

DocumentPipeline::FilingGate &filingGate()
{
    static DocumentPipeline::FilingGate gate;
    return gate;
}

}

void DocumentPipeline::setFilingOnArrivalGate(FilingGate mayFile)
{
    filingGate() = std::move(mayFile);
}

bool DocumentPipeline::mayFileOnArrival()
{
    const FilingGate &gate = filingGate();
    return !gate || gate();
}

bool DocumentPipeline::isFresh(const QString &path, const QDateTime &now)
{
    const std::optional<QDateTime> arrived = arrivalTime(path);
    if (!arrived)
        return false;
    return arrived->msecsTo(now) < freshWindowMilliseconds;
}
