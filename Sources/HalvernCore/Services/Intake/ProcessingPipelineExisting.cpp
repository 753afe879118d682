// The pass over the images already lying in the watched folders: each folder walked once,
// its images handed to the pipeline one after another in file-name order.

#include "HalvernCore/Services/Intake/ProcessingPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/FileKind.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Services/Intake/FileWatcher.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Logging.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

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
    // One folder at a time, each read whole and closed before the next is opened, so a deep
    // tree holds one descriptor; a folder or entry that cannot be read is logged and passed
    // over, and the walk goes on with the rest.
    std::vector<fs::path> pending{ fs::path(QFile::encodeName(folder).toStdString()) };
    while (!pending.empty()) {
        const fs::path current = std::move(pending.back());
        pending.pop_back();
        std::vector<fs::directory_entry> entries;
        {
            std::error_code error;
            fs::directory_iterator listing(current, error);
            for (; !error && listing != fs::directory_iterator(); listing.increment(error))
                entries.push_back(*listing);
            if (error && error != std::errc::no_such_file_or_directory)
                qCDebug(lcProcessingPipeline, "Error enumerating %s: %s", qUtf8Printable(QFile::decodeName(current.c_str())),
                    qUtf8Printable(QString::fromStdString(error.message())));
        }
        for (const fs::directory_entry &entry : entries) {
            const QString path = QFile::decodeName(entry.path().c_str());
            const QString name = QFile::decodeName(entry.path().filename().c_str());
            // Hidden names are passed over, folders with their whole contents; links are
            // never followed.
            if (name.startsWith(QLatin1Char('.')))
                continue;
            std::error_code error;
            const fs::file_status status = entry.symlink_status(error);
            if (error) {
                qCDebug(lcProcessingPipeline, "Error enumerating %s: %s", qUtf8Printable(path),
                    qUtf8Printable(QString::fromStdString(error.message())));
                continue;
            }
            if (status.type() == fs::file_type::directory) {
                pending.push_back(entry.path());
                continue;
            }
            if (status.type() != fs::file_type::regular)
                continue;
            if (!FileWatcher::imageExtensions().contains(FileKinds::lowerCasedExtension(name)) || isIgnored(name))
                continue;
            found.append(path);
        }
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

QCoro::Task<qint64> ProcessingPipeline::processExisting(HalvernDatabase *library)
{
    const QStringList folders = AppSettings::shared().watchedFolders;
    qint64 count = 0;
    for (const QString &folder : folders) {
        const QStringList files = collectImageFiles(AppSettings::expandingTilde(folder));
        qCInfo(lcProcessingPipeline, "Found %lld existing images in %s", static_cast<long long>(files.size()),
            qUtf8Printable(folder));
        if (files.isEmpty())
            continue;
        // Read anew for each folder, so a file of nested folders stored by the first is
        // passed over by the second. A library that cannot be read knows nothing.
        auto reading = [library]() -> QSet<QString> {
            try {
                return (library ? *library : HalvernDatabase::shared()).knownFilePaths();
            } catch (...) {
                return {};
            }
        };
        const QSet<QString> known = co_await runInBackground(std::move(reading));
        for (const QString &file : files) {
            if (known.contains(file))
                continue;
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
