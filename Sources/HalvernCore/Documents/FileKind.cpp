#include "FileKind.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>

#include <utility>

namespace FileKinds {

namespace {

QString lastPathComponent(const QString &path)
{
    if (path.isEmpty())
        return path;
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

const QHash<QString, FileKind> &extensionTable()
{
    static const QHash<QString, FileKind> table = [] {
        const std::pair<FileKind, QStringList> rows[] = {
            {FileKind::pdf, {"pdf"}},
            {FileKind::image, {"png", "jpg", "jpeg", "heic", "heif", "tiff", "tif", "bmp", "gif", "webp"}},
            {FileKind::text,
             {"txt", "md", "markdown", "rtf", "rtfd", "doc", "docx", "odt", "html", "htm", "webarchive", "pages",
              "eml"}},
            {FileKind::spreadsheet, {"csv", "tsv", "xls", "xlsx", "numbers", "ods"}},
            {FileKind::presentation, {"ppt", "pptx", "key", "odp"}},
            {FileKind::audio, {"mp3", "m4a", "wav", "aiff", "aif", "aac", "flac", "caf", "ogg"}},
            {FileKind::video, {"mov", "mp4", "m4v", "avi", "mkv", "webm"}},
            {FileKind::installer, {"dmg", "pkg", "mpkg", "iso"}},
            {FileKind::archive, {"zip", "tar", "gz", "tgz", "bz2", "xz", "7z", "rar"}},
        };
        QHash<QString, FileKind> byExtension;
        for (const auto &[kind, extensions] : rows) {
            for (const QString &extension : extensions)
                byExtension.insert(extension, kind);
        }
        return byExtension;
    }();
    return table;
}

// The MIME database has no common ancestor for archives the way it has "image/" or
// "text/plain", so archives are named here; subtypes (a tarball compressed with gzip, an
// office file that is a zip inside) inherit from one of them.
const QStringList &archiveTypes()
{
    static const QStringList types = {
        "application/zip",           "application/x-tar",          "application/gzip",
        "application/x-bzip",        "application/x-bzip2",        "application/x-xz",
        "application/x-lzma",        "application/x-lzip",         "application/x-compress",
        "application/zstd",          "application/x-7z-compressed", "application/vnd.rar",
        "application/x-rar",         "application/x-cpio",         "application/x-archive",
        "application/x-lha",         "application/x-arj",          "application/x-ace",
        "application/vnd.ms-cab-compressed", "application/x-stuffit",
    };
    return types;
}

bool isOrInheritsFromFamily(const QMimeType &type, QLatin1StringView family)
{
    if (type.name().startsWith(family))
        return true;
    const QStringList ancestors = type.allAncestors();
    for (const QString &ancestor : ancestors) {
        if (ancestor.startsWith(family))
            return true;
    }
    return false;
}

bool isOrInheritsFromAny(const QMimeType &type, const QStringList &names)
{
    for (const QString &name : names) {
        if (type.inherits(name))
            return true;
    }
    return false;
}

FileKind kindOfMimeType(const QMimeType &type)
{
    if (type.inherits(QStringLiteral("application/pdf")))
        return FileKind::pdf;
    if (isOrInheritsFromFamily(type, QLatin1StringView("image/")))
        return FileKind::image;
    if (isOrInheritsFromFamily(type, QLatin1StringView("audio/")))
        return FileKind::audio;
    if (isOrInheritsFromFamily(type, QLatin1StringView("video/")))
        return FileKind::video;
    if (isOrInheritsFromAny(type, archiveTypes()))
        return FileKind::archive;
    if (isOrInheritsFromFamily(type, QLatin1StringView("text/")))
        return FileKind::text;
    return FileKind::other;
}

}

QString lowerCasedExtension(const QString &path)
{
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

FileKind of(const QString &path)
{
    const QString extension = lowerCasedExtension(path);
    if (extension.isEmpty())
        return FileKind::other;
    const auto known = extensionTable().constFind(extension);
    if (known != extensionTable().constEnd())
        return *known;

    // Only the extension is asked about, never the file's name or contents.
    static const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return FileKind::other;
    return kindOfMimeType(type);
}

bool looksLikeScreenshot(const QString &path)
{
    static const QStringList markers = {"Screenshot", "Screen Shot", "CleanShot", "Shottr",
                                        "Snagit",     "Xnapper",     "SCR-"};
    const QString name = lastPathComponent(path);
    for (const QString &marker : markers) {
        if (name.contains(marker, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool isIncomplete(const QString &path)
{
    static const QStringList unfinishedExtensions = {"crdownload", "download", "part",  "partial",
                                                     "tmp",        "opdownload", "icloud"};
    if (unfinishedExtensions.contains(lowerCasedExtension(path)))
        return true;
    const QString name = lastPathComponent(path);
    return name.startsWith(u'.') || name.startsWith(QStringLiteral("~$"));
}

}
