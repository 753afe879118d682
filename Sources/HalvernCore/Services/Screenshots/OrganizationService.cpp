/*
 * Settles which name a file can take without overwriting another, and tidies up around it
 * afterwards: the content hash, the emptied folders and the label's file tag. The search for a
 * name asks for hashes only when a regular file already holds a candidate name, since equal
 * content there makes that name usable too. No state is kept between calls. The cleanup and the
 * tagging read the settings snapshot each time and end quietly on failure, while the name search
 * and the hash report theirs by throwing.
 */
#include "HalvernCore/Services/Screenshots/OrganizationService.h"

#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/FileTags.h"
#include "HalvernCore/Platform/RegularFile.h"
#include "HalvernCore/Platform/TextRecognizer.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <exception>
#include <filesystem>
#include <system_error>

namespace {

using Case = OrganizationService::OrganizationError::Case;

// In the order of the cases.
constexpr const char *errorDescriptions[] = {
    "Organization service unavailable",
    "Source file not found",
    "Permission denied accessing file",
    "Insufficient disk space",
    "Too many duplicate files",
    "Invalid target path",
};

// Every label's tag under today's prefix and under the two the product had before.
const QSet<QString> &knownTags()
{
    // Built once, at the first call. The word is cut from the tag by length, so finderTag must
    // begin with a prefix exactly as long as this one; otherwise the tags under the earlier
    // prefixes come out wrong and old labels stay on the files.
    static const QSet<QString> tags = [] {
        const QString prefix = QStringLiteral("Tallowin: ");
        QSet<QString> known;
        for (const Screenshot::Category category : allCases<Screenshot::Category>()) {
            const QString tag = finderTag(category);
            const QString word = tag.mid(prefix.size());
            known << tag << QStringLiteral("Dunmarrow: ") + word << QStringLiteral("Halvern: ") + word;
        }
        return known;
    }();
    return tags;
}

// Goes through Qt's own file name encoding, so that std::filesystem looks at the same file as
// QFile does.
std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The largest suffix tried after the wanted name itself.
constexpr int lastSuffix = 999;

QString suffixed(const QString &wanted, int number)
{
    // Only the last dot starts the extension: shot.tar.gz with 2 gives shot.tar-2.gz. A leading
    // dot does not count as one, so .png with 1 gives .png-1.
    const QFileInfo info(wanted);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    return info.dir().filePath(base + QLatin1Char('-') + QString::number(number) + extension);
}

} // namespace

// The case is the index into errorDescriptions, so a new case needs its text at the same position
// in that array.
OrganizationService::OrganizationError::OrganizationError(Case errorCase)
    : HalvernError(QString::fromLatin1(errorDescriptions[static_cast<size_t>(errorCase)]))
    , m_case(errorCase)
{
}

OrganizationService::OrganizationService(MovesInFlight &notes, std::shared_ptr<TextRecognizer> recognizer)
    : m_notes(notes)
    , m_recognizer(std::move(recognizer))
{
}

OrganizationService &OrganizationService::shared()
{
    static OrganizationService service(MovesInFlight::shared());
    return service;
}

QString OrganizationService::resolveDuplicate(const QString &wanted, const Screenshot &record)
{
    // The source's content as it is now: a stored hash can be older than the file, and a
    // match sends the source to the Trash.
    std::optional<QString> sourceHash;
    // The source is hashed at the first comparison and the hash kept for the whole search; a free
    // first name costs no reading at all. The separate flag also stops an unreadable source from
    // being tried again for each candidate.
    bool sourceHashed = false;
    const auto sameContentAsSource = [&](const QString &candidate) {
        if (!sourceHashed) {
            sourceHashed = true;
            try {
                sourceHash = computeFileHash(record.filePath);
            } catch (const HalvernError &) {
                // A source that cannot be read matches nothing.
            }
        }
        if (!sourceHash)
            return false;
        try {
            return computeFileHash(candidate) == *sourceHash;
        } catch (const HalvernError &) {
            return false;
        }
    };

    // Number 0 is the wanted name, so at most 1000 names are tried. The checks run from cheap to
    // costly: free, not a regular file, the same file, the same content. symlink_status does not
    // follow links, so a link to nothing still counts as a taken name.
    for (int number = 0; number <= lastSuffix; ++number) {
        const QString candidate = number == 0 ? wanted : suffixed(wanted, number);
        std::error_code error;
        const std::filesystem::file_status status
            = std::filesystem::symlink_status(nativePath(candidate), error);
        if (status.type() == std::filesystem::file_type::not_found)
            return candidate;
        // A link is never taken for the file or its content: trashing the source would
        // leave the link pointing at nothing.
        if (error || status.type() != std::filesystem::file_type::regular)
            continue;
        // A file that already lies under the candidate name keeps it, without being hashed.
        if (std::filesystem::equivalent(nativePath(candidate), nativePath(record.filePath), error) && !error)
            return candidate;
        if (sameContentAsSource(candidate))
            return candidate;
    }
    throw OrganizationError(Case::tooManyDuplicates);
}

QString OrganizationService::computeFileHash(const QString &path)
{
    const std::unique_ptr<QFile> file = RegularFile::open(path);
    if (!file)
        throw FileHashError(path, QStringLiteral("not a readable regular file"));
    // The device's error is checked as well, so that a read that breaks off halfway does not yield
    // the hash of a part as that of the whole file.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(file.get()) || file->error() != QFileDevice::NoError)
        throw FileHashError(path, file->errorString());
    return QString::fromLatin1(hash.result().toHex());
}

void OrganizationService::removeEmptyFolders(const QString &from, const QString &stoppingAt)
{
    const QString stop = QDir::cleanPath(stoppingAt);
    // The trailing slash makes the comparison strict: with /a/org as the stop, /a/org/2024 is
    // below it, while /a/org itself and /a/org2 are not.
    const QString below = stop.endsWith(QLatin1Char('/')) ? stop : stop + QLatin1Char('/');
    const QString screenshots
        = QDir::cleanPath(AppSettings::expandingTilde(SettingsStorage::current().screenshotLocation));
    const QString finderLeftover = QStringLiteral(".DS_Store");

    for (QString current = QDir::cleanPath(from); current.startsWith(below) && current != screenshots;
         current = QFileInfo(current).path()) {
        std::error_code error;
        std::filesystem::directory_iterator entries(nativePath(current), error);
        QStringList leftovers;
        bool empty = !error;
        // The first entry that is not a leftover ends the scan. A folder named .DS_Store counts as
        // content.
        for (; empty && !error && entries != std::filesystem::directory_iterator();
             entries.increment(error)) {
            const QString name = QFile::decodeName(entries->path().filename().c_str());
            std::error_code typeError;
            if (name == finderLeftover && !entries->is_directory(typeError))
                leftovers << QDir(current).filePath(name);
            else
                empty = false;
        }
        if (!empty || error)
            return;
        // Leftovers go only after the whole folder was seen to hold nothing else.
        for (const QString &leftover : std::as_const(leftovers))
            QFile::remove(leftover);
        // This removes an empty folder only, so a file that arrived since the scan keeps it. The
        // next round then finds the folder inside its parent and stops there.
        std::filesystem::remove(nativePath(current), error);
    }
}

void OrganizationService::applyFinderTag(const QString &path, Screenshot::Category category)
{
    if (!SettingsStorage::current().writeFinderTags)
        return;
    QStringList current;
    try {
        current = FileTags::shared().read(path);
    } catch (const std::exception &) {
        // A file whose tags cannot be read counts as untagged.
    }
    QStringList wanted;
    for (const QString &tag : std::as_const(current)) {
        if (!knownTags().contains(tag))
            wanted.append(tag);
    }
    if (category != Screenshot::Category::unknown)
        wanted.append(finderTag(category));
    // Order counts in this comparison: a file tagged [label, own] gives [own, label] and is
    // written once, after which further calls leave it alone.
    if (wanted == current)
        return;
    try {
        FileTags::shared().write(path, wanted);
    } catch (const std::exception &) {
        // Tagging is a courtesy: the file stays as it was.
    }
}
