/*
 * Builds the map of installed applications from desktop entry files. applicationFolders() orders
 * the folders from least to most important, and list() walks them in that order, takes a display
 * name from entryName() and files it under key(). Because a later insert overwrites an earlier
 * one, the folder order alone decides which entry wins. The functions keep no state between calls.
 */
#include "HalvernApp/Platform/InstalledApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <optional>

namespace InstalledApps {

namespace {

constexpr qint64 largestEntry = 64 * 1024;

}

QString key(const QString &name)
{
    const QString lower = name.toLower();
    QString kept;
    // Works by grapheme cluster rather than by character, so a combining accent stays with its
    // letter and is not dropped as a non-letter. "Photo Mixer 2" becomes "photomixer2"; a name of
    // punctuation alone becomes empty.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    while (clusters.toNextBoundary() != -1) {
        const qsizetype end = clusters.position();
        // Decoded to UCS-4 because a letter outside the basic plane takes two QChars, neither of
        // which is a letter by itself.
        const char32_t first = QStringView(lower).mid(start, end - start).toUcs4().value(0);
        if (QChar::isLetterOrNumber(first))
            kept += QStringView(lower).mid(start, end - start);
        start = end;
    }
    return kept;
}

QStringList applicationFolders()
{
    QStringList dataFolders = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
    if (dataFolders.isEmpty())
        dataFolders = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");

    // The first folder of XDG_DATA_DIRS matters most, so it is read last.
    QStringList folders;
    // Walked backwards: "/a:/b" gives "/b/applications", then "/a/applications", and the Flatpak
    // and personal folders follow.
    for (auto folder = dataFolders.crbegin(); folder != dataFolders.crend(); ++folder)
        folders.append(*folder + QStringLiteral("/applications"));
    folders.append(QStringLiteral("/var/lib/flatpak/exports/share/applications"));
    folders.append(dataHome + QStringLiteral("/flatpak/exports/share/applications"));
    folders.append(dataHome + QStringLiteral("/applications"));
    return folders;
}

std::optional<QString> entryName(const QString &desktopFile)
{
    QFile file(desktopFile);
    if (file.size() > largestEntry || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than the limit is asked for, so a file that grew after the size check is still
    // noticed. Exactly 64 KiB passes.
    const QByteArray bytes = file.read(largestEntry + 1);
    if (bytes.size() > largestEntry)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the file an error, instead of being held
    // back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;

    bool inEntry = false;
    std::optional<QString> name;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        // The next group header ends the search, so a Name= inside a "[Desktop Action ...]" group
        // is not taken for the application's.
        if (line.startsWith(u'[')) {
            if (inEntry)
                break;
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        // Split at the first equals sign, so a value may contain more of them.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView field = line.left(equals).trimmed();
        const QStringView value = line.mid(equals + 1).trimmed();
        // Hidden may stand after Name, which is why the loop reads on once it has a name.
        if (field == u"Hidden" && value == u"true")
            return std::nullopt;
        // An exact match, so "Name[de]" is passed over; the first Name counts if there are
        // several.
        if (field == u"Name" && !name) {
            QString clean;
            for (QChar character : value) {
                if (character.category() != QChar::Other_Control)
                    clean += character;
            }
            name = clean;
        }
    }
    // True only when no [Desktop Entry] group was found. A group without a usable name falls back
    // to the file's name below: "org.example.Tool.desktop" gives "org.example.Tool".
    if (!inEntry && !name)
        return std::nullopt;
    if (!name || name->trimmed().isEmpty())
        return QFileInfo(desktopFile).completeBaseName();
    return name->trimmed();
}

Map list(const QStringList &folders)
{
    Map apps;
    for (const QString &folder : folders) {
        // Sorted by name, so when two entries in one folder share a key the same one wins on each
        // run.
        const QFileInfoList entries =
            QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo &entry : entries) {
            const std::optional<QString> name = entryName(entry.filePath());
            if (!name)
                continue;
            const QString normalised = key(*name);
            if (!normalised.isEmpty())
                apps.insert(normalised, *name);
        }
    }
    return apps;
}

}
