// The pass over the images already lying in the watched folders: each folder walked once,
// its images handed to the pipeline one after another in file-name order.

#include "Services/ProcessingPipeline.h"

#include "Documents/FileKind.h"
#include "Models/AppSettings.h"
#include "Services/FileWatcher.h"
#include "Support/Logging.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

bool isIgnored(const QString &name)
{
    const QStringList patterns = AppSettings::shared().ignorePatterns;
    return std::any_of(patterns.begin(), patterns.end(),
        [&](const QString &pattern) { return FileWatcher::matchesIgnorePattern(name, pattern); });
}

// Names compared by code point after canonical composition, so "é" typed either way sorts
// as one letter and capitals come before small letters.
QList<uint> sortKey(const QString &path)
{
    return QFileInfo(path).fileName().normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace

QStringList ProcessingPipeline::collectImageFiles(const QString &folder)
{
    namespace fs = std::filesystem;
    QStringList found;
    std::error_code error;
    fs::recursive_directory_iterator entries(
        QFile::encodeName(folder).toStdString(), fs::directory_options::skip_permission_denied, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        const fs::directory_entry &entry = *entries;
        const QString path = QFile::decodeName(entry.path().c_str());
        const QString name = QFile::decodeName(entry.path().filename().c_str());
        // Hidden names are passed over, folders with their whole contents; links are never
        // followed (the iterator does not descend through them either).
        if (name.startsWith(QLatin1Char('.'))) {
            if (entry.is_directory(error) && !error)
                entries.disable_recursion_pending();
            error.clear();
            continue;
        }
        const fs::file_status status = entry.symlink_status(error);
        if (error) {
            qCDebug(lcProcessingPipeline, "Error enumerating %s: %s", qUtf8Printable(path),
                qUtf8Printable(QString::fromStdString(error.message())));
            error.clear();
            continue;
        }
        if (status.type() != fs::file_type::regular)
            continue;
        if (!FileWatcher::imageExtensions().contains(FileKinds::lowerCasedExtension(name)) || isIgnored(name))
            continue;
        found.append(path);
    }

    QList<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(found.size());
    for (const QString &path : std::as_const(found))
        keyed.append({ sortKey(path), path });
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &first, const auto &second) {
        return std::lexicographical_compare(
            first.first.begin(), first.first.end(), second.first.begin(), second.first.end());
    });
    QStringList sorted;
    sorted.reserve(keyed.size());
    for (const auto &[key, path] : std::as_const(keyed))
        sorted.append(path);
    return sorted;
}

QCoro::Task<qint64> ProcessingPipeline::processExisting()
{
    const QStringList folders = AppSettings::shared().watchedFolders;
    qint64 count = 0;
    for (const QString &folder : folders) {
        const QStringList files = collectImageFiles(AppSettings::expandingTilde(folder));
        qCInfo(lcProcessingPipeline, "Found %lld existing images in %s", static_cast<long long>(files.size()),
            qUtf8Printable(folder));
        for (const QString &file : files) {
            try {
                auto processing = process(file, std::nullopt);
                co_await std::move(processing);
                ++count;
            } catch (...) {
                qCCritical(lcProcessingPipeline, "Failed to process existing %s: %s",
                    qUtf8Printable(QFileInfo(file).fileName()),
                    qUtf8Printable(errorDescription(std::current_exception())));
            }
        }
    }
    co_return count;
}
