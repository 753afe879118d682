/*
 * Walks the given root folders and turns the document-like files in them into samples for
 * learning. collect runs one Walk over the roots in turn, all adding to the same list, and list
 * reads each folder once for both its entries and its project markers. Each file taken passes
 * through sample, which matches it to a moved document, then to a known path, and only then
 * guesses from its name. File contents are never opened; names, types and, for possible moves,
 * sizes are enough.
 */
#include "HalvernCore/Services/Learning/SystemLearner.h"

#include "HalvernCore/Documents/FileKind.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace SystemLearner {

namespace {

// Folders below this depth are read, but their subfolders are not.
constexpr int deepestListedDepth = 5;

struct Entry
{
    QString name;
    unsigned char type; // DT_DIR, DT_REG, DT_LNK ...
};

struct Listing
{
    QList<Entry> entries; // hidden ones included
    bool holdsProjectMarker = false;
};

// Types the listing leaves open are looked up without following a link.
unsigned char typeOf(int folder, const char *name)
{
    struct stat status;
    // The name is resolved against the open folder, so renaming the folder meanwhile does no harm.
    // An entry that has vanished comes back as unknown.
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    if (S_ISDIR(status.st_mode))
        return DT_DIR;
    if (S_ISREG(status.st_mode))
        return DT_REG;
    if (S_ISLNK(status.st_mode))
        return DT_LNK;
    return DT_UNKNOWN;
}

// Lists a folder once, with each entry's type from the listing. A folder that cannot be
// opened, or has become a link, lists as empty. The root may be a link the person chose.
Listing list(const QString &path, bool followLink)
{
    Listing listing;
    // O_NOFOLLOW makes the open fail if the last part of the path is a link, which closes the gap
    // between listing a folder and entering it.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags);
    if (descriptor < 0)
        return listing;
    // Once fdopendir succeeds the stream owns the descriptor and closedir closes both. If it fails
    // the descriptor is still ours, and must be closed by hand below.
    const std::unique_ptr<DIR, int (*)(DIR *)> folder(::fdopendir(descriptor), ::closedir);
    if (!folder) {
        ::close(descriptor);
        return listing;
    }
    while (const dirent *entry = ::readdir(folder.get())) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        // A name that is no valid text in the file names' encoding cannot be reopened by
        // its decoded path; such an entry is left out.
        if (QFile::encodeName(name) != raw)
            continue;
        // Tested here, before the walk drops hidden names, because ".git" is itself a marker.
        if (projectMarkers().contains(name))
            listing.holdsProjectMarker = true;
        const unsigned char type = entry->d_type == DT_UNKNOWN ? typeOf(::dirfd(folder.get()), entry->d_name)
                                                               : entry->d_type;
        listing.entries.append({name, type});
    }
    return listing;
}

// Gives -1 for anything but a regular file, links included, so that sample cannot match it to a
// moved document.
qint64 sizeOf(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return status.st_size;
}

bool isSampledKind(FileKind kind)
{
    return kind == FileKind::pdf || kind == FileKind::text || kind == FileKind::spreadsheet
           || kind == FileKind::image;
}

// Keeps a reference to the known files, so that map must outlive the walk. Its keys must be in the
// form standardized gives, or lookups by path will miss.
class Walk
{
public:
    Walk(const QStringList &excluding, const QHash<QString, KnownFile> &known, const QList<FiledFile> &moved)
        : m_known(known)
    {
        for (const QString &path : excluding)
            m_excluded.append(standardized(path));
        for (const FiledFile &file : moved)
            m_movedByName[file.name].append(file);
    }

    static QString standardized(const QString &path) { return QDir::cleanPath(QDir(path).absolutePath()); }

    bool isExcluded(const QString &path) const
    {
        for (const QString &excluded : m_excluded) {
            // The character after the prefix must be a slash, so "/a/Filed" covers "/a/Filed/x"
            // but not "/a/Filed2". The endsWith test serves "/", the one cleaned path that ends in
            // a slash.
            if (path == excluded || (path.startsWith(excluded) && path.size() > excluded.size()
                                     && (path[excluded.size()] == u'/' || excluded.endsWith(u'/'))))
                return true;
        }
        return false;
    }

    Sample sample(const QString &path, const QString &name) const
    {
        Sample sample{path, std::nullopt, std::nullopt, std::nullopt};
        if (const auto candidates = m_movedByName.constFind(name); candidates != m_movedByName.cend()) {
            const qint64 size = sizeOf(path);
            for (const FiledFile &file : *candidates) {
                // Name and size must both agree. If several filed documents fit, the first in the
                // list is taken, and setting movedItem makes the sample count as a move.
                if (size >= 0 && file.size == size) {
                    sample.kind = file.kind;
                    sample.sender = file.sender;
                    sample.movedItem = file.uuid;
                    return sample;
                }
            }
        }
        // A known file never falls back on its name: if its recorded kind is other, the sample
        // simply has no kind.
        if (const auto knownFile = m_known.constFind(path); knownFile != m_known.cend()) {
            if (knownFile->kind != DocKind::other)
                sample.kind = knownFile->kind;
            sample.sender = knownFile->sender;
            return sample;
        }
        sample.kind = kindFromName(name);
        sample.sender = senderFromName(name);
        return sample;
    }

    void walk(const QString &root, qsizetype maxFiles, QList<Sample> &samples) const
    {
        QList<std::pair<QString, int>> stack{{standardized(root), 0}};
        while (!stack.isEmpty()) {
            // The limit is tested between folders, so the last folder read can take the list past
            // maxFiles. Later roots then return at once.
            if (samples.size() >= maxFiles)
                return;
            const auto [folder, depth] = stack.takeLast();
            const Listing listing = list(folder, depth == 0);
            // A root is read even if it holds a marker; any folder below it is dropped along with
            // its subfolders.
            if (depth >= 1 && listing.holdsProjectMarker)
                continue;
            for (const Entry &entry : listing.entries) {
                if (entry.name.startsWith(u'.'))
                    continue;
                const QString path = folder == QLatin1StringView("/") ? u'/' + entry.name : folder + u'/' + entry.name;
                if (isExcluded(path))
                    continue;
                if (entry.type == DT_DIR) {
                    // A folder at depth 4 still adds its subfolders at depth 5, which are read but
                    // add none of their own.
                    if (!skipFolderNames().contains(entry.name) && depth < deepestListedDepth)
                        stack.append({path, depth + 1});
                    continue;
                }
                // Links are never followed; only regular files (or entries of unknown type,
                // which the kind test below usually turns away) are taken.
                if (entry.type != DT_REG && entry.type != DT_UNKNOWN)
                    continue;
                // Files lying directly in a root are passed over; only those in a subfolder become
                // samples.
                if (depth == 0 || !isSampledKind(FileKinds::of(entry.name))
                    || FileKinds::looksLikeScreenshot(entry.name))
                    continue;
                samples.append(sample(path, entry.name));
            }
        }
    }

private:
    const QHash<QString, KnownFile> &m_known;
    QStringList m_excluded;
    QHash<QString, QList<FiledFile>> m_movedByName;
};

}

QList<Sample> collect(const QStringList &roots, const QStringList &excluding,
                      const QHash<QString, KnownFile> &known, const QList<FiledFile> &moved, qsizetype maxFiles)
{
    const Walk walk(excluding, known, moved);
    QList<Sample> samples;
    for (const QString &root : roots)
        walk.walk(root, maxFiles, samples);
    return samples;
}

}
