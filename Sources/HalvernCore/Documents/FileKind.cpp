/*
 * Works out from a path's text alone what kind of file it names, whether the name is one a
 * screenshot tool gives, the moment written in such a name, and whether the file is still
 * unfinished. Paths are first cut to their last component, and the extension is taken from that.
 * The kind is looked up in a fixed extension table; only an extension missing there goes to the
 * MIME database, whose answer is reduced to a kind by family and ancestry. The tables and patterns
 * are function-local statics, built at first use and only read afterwards, so the calls need no
 * set-up and no order.
 */
#include "HalvernCore/Documents/FileKind.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>
#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace FileKinds {

namespace {

// Trailing slashes are not part of the name. For "a/b/" end goes from 4 to 3, the last slash
// before it is at 1, and one character from 2 gives "b". Without a slash lastIndexOf gives -1, so
// the copy starts at 0.
QString lastPathComponent(const QString &path)
{
    if (path.isEmpty())
        return path;
    qsizetype end = path.size();
    // Stopping at 1 keeps the index in range for a path of slashes alone, whose name then comes
    // out empty.
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

// Keys are lower case and without the dot, the form lowerCasedExtension returns; an entry written
// otherwise would not be found. insert replaces, so an extension listed under two kinds would take
// the lower row.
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
            // What people download to install software on Linux. A disc image (.iso) installs
            // nothing by itself, and the macOS forms (.dmg, .pkg) install nothing here.
            {FileKind::installer, {"deb", "rpm", "appimage", "flatpakref", "flatpak", "snap", "run"}},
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

// inherits() takes a full type name, so a family such as "image/" is compared as a prefix with the
// type's own name and then with its ancestors' names.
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

// The order settles types that fit more than one test: SVG is an image type that descends from XML
// and so from plain text, and must meet the image test first. Spreadsheets, presentations and
// installers are not told apart here; those kinds come only from extensionTable.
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

// Only the part after the last dot counts, so "Backup.TAR.GZ" gives "gz". A name with no dot, or
// ending in one, gives an empty string. A leading dot counts like any other: ".profile" gives
// "profile".
QString lowerCasedExtension(const QString &path)
{
    const QString name = lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// The table is asked first, so its choice stands where the MIME ancestry would say something else:
// "docx" is text here, though as a zip inside it could pass for an archive.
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
    // An extension the database does not know comes back as the default type, which says nothing
    // about the kind.
    if (!type.isValid() || type.isDefault())
        return FileKind::other;
    return kindOfMimeType(type);
}

namespace {

// The whole-name forms of Linux tools that put no word in the name.
const QList<QRegularExpression> &bareScreenshotNames()
{
    static const QList<QRegularExpression> names = {
        // Flameshot: "%F_%H-%M", seconds where the person added them.
        QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}(-\\d{2})?(_\\d+)?\\.[A-Za-z]+$")),
        // grim: "%Y%m%d_%Hh%Mm%Ss_grim".
        QRegularExpression(QStringLiteral("^\\d{8}_\\d{2}h\\d{2}m\\d{2}s_grim\\.[A-Za-z]+$")),
    };
    return names;
}

// Where each tool writes its date and time, as named groups y, mo, d, h, mi and (maybe) s.
const QList<QRegularExpression> &nameDates()
{
    // numberOf asks for the groups by these exact names. A form lacking y, mo or d would read 0
    // there and never give a valid date.
    static const QList<QRegularExpression> dates = [] {
        const char *const forms[] = {
            // GNOME Screenshot and Shell: "Screenshot from 2026-12-19 10-00-00", "Screenshot From ...".
            "^Screenshot [Ff]rom (?<y>\\d{4})-(?<mo>\\d{2})-(?<d>\\d{2}) (?<h>\\d{2})-(?<mi>\\d{2})-(?<s>\\d{2})",
            // Spectacle: "Screenshot_20261219_100000".
            "^Screenshot_(?<y>\\d{4})(?<mo>\\d{2})(?<d>\\d{2})_(?<h>\\d{2})(?<mi>\\d{2})(?<s>\\d{2})",
            // Xfce: "Screenshot_2026-12-19_10-00-00".
            "^Screenshot_(?<y>\\d{4})-(?<mo>\\d{2})-(?<d>\\d{2})_(?<h>\\d{2})-(?<mi>\\d{2})-(?<s>\\d{2})",
            // Flameshot: "2026-12-19_10-00".
            "^(?<y>\\d{4})-(?<mo>\\d{2})-(?<d>\\d{2})_(?<h>\\d{2})-(?<mi>\\d{2})(-(?<s>\\d{2}))?(_\\d+)?\\.",
            // grim: "20261219_10h00m00s_grim".
            "^(?<y>\\d{4})(?<mo>\\d{2})(?<d>\\d{2})_(?<h>\\d{2})h(?<mi>\\d{2})m(?<s>\\d{2})s_grim",
            // "Screen Shot 2026-12-19 at 10.00.00", "Screenshot 2026-12-19 at 10.00.00".
            "^Screen ?[Ss]hot (?<y>\\d{4})-(?<mo>\\d{2})-(?<d>\\d{2}) at (?<h>\\d{1,2})\\.(?<mi>\\d{2})\\.(?<s>\\d{2})",
        };
        QList<QRegularExpression> expressions;
        for (const char *form : forms)
            expressions.append(QRegularExpression(QString::fromLatin1(form)));
        return expressions;
    }();
    return dates;
}

// A group that took no part in the match is captured as an empty string, which toInt turns into 0.
// That is how "2026-12-19_10-00.png", with no seconds, becomes 10:00:00.
int numberOf(const QRegularExpressionMatch &match, const char *group)
{
    return match.captured(QLatin1StringView(group)).toInt();
}

}

// A marker counts anywhere in the name and in any letter case, and the extension plays no part.
// The bare forms must fit the whole name, because a date at the start alone would also fit other
// dated files.
bool looksLikeScreenshot(const QString &path)
{
    static const QStringList markers = {"Screenshot", "Screen Shot", "CleanShot", "Shottr",
                                        "Snagit",     "Xnapper",     "SCR-"};
    const QString name = lastPathComponent(path);
    for (const QString &marker : markers) {
        if (name.contains(marker, Qt::CaseInsensitive))
            return true;
    }
    for (const QRegularExpression &form : bareScreenshotNames()) {
        if (form.match(name).hasMatch())
            return true;
    }
    return false;
}

// The forms begin differently enough that a name fits at most one, so an impossible date such as
// month 13 ends the search. Matching is case-sensitive, unlike the markers in looksLikeScreenshot,
// so a name accepted there may still give no date here.
std::optional<QDateTime> screenshotNameDate(const QString &path)
{
    const QString name = lastPathComponent(path);
    for (const QRegularExpression &form : nameDates()) {
        const QRegularExpressionMatch match = form.match(name);
        if (!match.hasMatch())
            continue;
        const QDate date(numberOf(match, "y"), numberOf(match, "mo"), numberOf(match, "d"));
        const QTime time(numberOf(match, "h"), numberOf(match, "mi"), numberOf(match, "s"));
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
        // The name carries no time zone, so its time is read in the zone of this machine.
        const QDateTime local(date, time, Qt::LocalTime);
        return local.isValid() ? std::optional(local) : std::nullopt;
    }
    return std::nullopt;
}

// Shared by isIncomplete and isPartialDownload, so an extension added here changes both and a
// partial download always counts as incomplete too.
static const QStringList &partialDownloadExtensions()
{
    static const QStringList extensions = {"crdownload", "download", "part", "partial", "opdownload", "wkdownload"};
    return extensions;
}

// Wider than isPartialDownload: it also takes temporary files, hidden names and the "~$" names of
// office lock files. For "report.pdf.crdownload" the last extension decides, not the "pdf" before
// it.
bool isIncomplete(const QString &path)
{
    if (partialDownloadExtensions().contains(lowerCasedExtension(path)))
        return true;
    static const QStringList unfinishedExtensions = {"tmp", "icloud"};
    if (unfinishedExtensions.contains(lowerCasedExtension(path)))
        return true;
    const QString name = lastPathComponent(path);
    return name.startsWith(u'.') || name.startsWith(QStringLiteral("~$"));
}

// "notes.tmp" and ".profile" are incomplete but not partial downloads.
bool isPartialDownload(const QString &path)
{
    return partialDownloadExtensions().contains(lowerCasedExtension(path));
}

}
