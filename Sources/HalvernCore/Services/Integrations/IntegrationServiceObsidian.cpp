/*
 * Puts a record into an Obsidian vault: a copy of its image, a note beside it and, if a daily
 * folder is set, an entry in the note of the day the record was made. The order is fixed, because
 * each step needs the one before: the image's final name decides the link, and the link decides
 * which note may be rewritten. Names are chosen and files written under a lock for the folder,
 * since a free name stays free only while no other send can take it. An image is recognised by its
 * contents and a note by its image line, which lets a repeated send reuse both.
 */
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Services/Integrations/IntegrationServiceVault.h"
#include "HalvernCore/Services/Integrations/IntegrationServiceWeb.h"
#include "HalvernCore/Support/MarkdownText.h"
#include "HalvernCore/Support/StoredEnum.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringDecoder>

using namespace IntegrationVault;

namespace {

using IntegrationError = IntegrationService::IntegrationError;

const QString serviceName = QStringLiteral("Obsidian");
// Far more than any folder holds; only a vault that keeps refusing every name gets there.
constexpr int maximumNameAttempts = 10'000;

// The text after the last "." of the file name, unless that dot starts the name.
QString pathExtension(const QString &path)
{
    // "a.tar.gz" gives "gz", while ".env" and "name" give an empty text: the dot is at 0 in the
    // first and missing, at -1, in the second.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// "name.ext" becomes "name-2.ext", "name-3.ext", …
QString numberedName(const QString &name, int number)
{
    // The same dot rule as in pathExtension: "shot.png" with 2 becomes "shot-2.png", but ".env"
    // becomes ".env-2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral("-") + QString::number(number);
    return dot > 0 ? name.left(dot) + suffix + name.mid(dot) : name + suffix;
}

// Every "." + extension of the record's file removed from the name (every "." when the file
// has none); the note beside the image takes this name and ".md".
QString noteBaseName(const QString &imageName, const QString &extension)
{
    // With the extension "png", "shot.2.png" gives "shot.2". The name ".png" gives nothing at all,
    // which writeObsidianNote refuses before it touches the vault.
    QString base = imageName;
    return extension.isEmpty() ? base.remove(QLatin1Char('.')) : base.remove(QLatin1Char('.') + extension);
}

// A YAML double-quoted scalar: a value from outside can neither end the front matter nor add
// keys to it.
QString quoted(const QString &value)
{
    QString result = QStringLiteral("\"");
    for (const QChar character : IntegrationWeb::wholeCharacters(value)) {
        // Each handled case uses continue to go on to the next character; only the default leaves
        // the switch and reaches the range checks below. A surrogate pair passes through as two
        // units, appended one after the other.
        const char16_t unit = character.unicode();
        switch (unit) {
        case u'\\': result += QStringLiteral("\\\\"); continue;
        case u'"': result += QStringLiteral("\\\""); continue;
        case u'\0': result += QStringLiteral("\\0"); continue;
        case u'\t': result += QStringLiteral("\\t"); continue;
        case u'\n': result += QStringLiteral("\\n"); continue;
        case u'\r': result += QStringLiteral("\\r"); continue;
        case 0x2028: result += QStringLiteral("\\L"); continue;
        case 0x2029: result += QStringLiteral("\\P"); continue;
        default: break;
        }
        if (unit < 0x20 || (unit >= 0x7f && unit <= 0x9f))
            result += QStringLiteral("\\x") + QString::number(unit, 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else if (unit == 0xfeff || unit == 0xfffe || unit == 0xffff)
            result += QStringLiteral("\\u") + QString::number(unit, 16).toUpper();
        else
            result += character;
    }
    return result + QLatin1Char('"');
}

QString quotedList(const QStringList &values)
{
    // Gives ["a", "b"], or [] for no values. As each item is quoted, a comma or bracket inside a
    // tag does not split the list.
    QStringList items;
    for (const QString &value : values)
        items.append(quoted(value));
    return QStringLiteral("[") + items.join(QStringLiteral(", ")) + QStringLiteral("]");
}

// The one place that forms this line. It is written into notes and later searched for by noteName,
// so after a change of format the notes written before would no longer be recognised and new ones
// would get numbers.
QString imageLine(const QString &imageLink)
{
    return QStringLiteral("![Screenshot](") + MarkdownText::linkDestination(imageLink) + QLatin1Char(')');
}

// The image's name in the folder: the record's file name, or the first numbered one that is
// free or already holds the same image. Copies the image there when it is not.
QString placeImage(const Screenshot &screenshot, const QString &folder)
{
    // The count rises only at the end of the body, when the name is held by something else. A copy
    // that lost its place to a newcomer goes round again with the same number, because the
    // newcomer may be this very image.
    for (int attempt = 1; attempt <= maximumNameAttempts;) {
        const QString name = attempt == 1 ? screenshot.fileName : numberedName(screenshot.fileName, attempt);
        const QString path = folder + QLatin1Char('/') + name;
        switch (entryAt(path)) {
        case Entry::missing:
            if (copyWithoutReplacing(screenshot.filePath, path))
                return name;
            continue; // taken meanwhile: look at what is there now
        // A link ends the send; it is neither followed nor passed over for the next number.
        case Entry::link:
            throw IntegrationError(IntegrationError::Case::fileError);
        case Entry::file:
            // Sending the same image again ends here and makes no second copy.
            if (sameContents(screenshot.filePath, path))
                return name;
            break;
        case Entry::other:
            break;
        }
        ++attempt;
    }
    throw IntegrationFileError(folder + QLatin1Char('/') + screenshot.fileName, systemReason(EEXIST));
}

// The note's name: the image's, or the first numbered one that is free or whose note shows
// this very image. A note of another image is never replaced.
QString noteName(const QString &folder, const QString &baseName, const QString &imageLink)
{
    const QString ownLine = imageLine(imageLink);
    for (int attempt = 1; attempt <= maximumNameAttempts; ++attempt) {
        const QString name = (attempt == 1 ? baseName : baseName + QLatin1Char('-') + QString::number(attempt))
            + QStringLiteral(".md");
        const QString path = folder + QLatin1Char('/') + name;
        switch (entryAt(path)) {
        // The name is only found free, not reserved, so the caller must keep the folder's lock
        // until the note is written.
        case Entry::missing:
            return name;
        case Entry::link:
            throw IntegrationError(IntegrationError::Case::fileError);
        case Entry::file:
            // The line must match as a whole, so a mention of the link within a longer line does
            // not count. The note found this way is written anew by the caller.
            if (QString::fromUtf8(readWhole(path)).split(QLatin1Char('\n')).contains(ownLine))
                return name;
            break;
        case Entry::other:
            break;
        }
    }
    throw IntegrationFileError(folder + QLatin1Char('/') + baseName + QStringLiteral(".md"), systemReason(EEXIST));
}

}

QCoro::Task<IntegrationService::SyncResult> IntegrationService::syncToObsidian(Screenshot screenshot)
{
    const ObsidianConfig config = AppSettings::shared().obsidianIntegration;
    // Relative vault paths are refused, as they would depend on the process's working directory.
    if (!config.isUsable() || !QDir::isAbsolutePath(expandedVault(config.vaultPath))
        || !isInnerFolder(config.screenshotsFolder) || !isInnerFolder(config.dailyNoteFolder))
        throw IntegrationError::notConfigured(serviceName);
    auto work = [this, screenshot = std::move(screenshot), config] { return writeObsidianNote(screenshot, config); };
    auto task = runOnQueue(std::move(work));
    co_return co_await std::move(task);
}

IntegrationService::SyncResult IntegrationService::writeObsidianNote(const Screenshot &screenshot,
                                                                     const ObsidianConfig &config) const
{
    // The extension comes from the stored file's path, while the name comes from fileName. Both
    // checks stand before makeInnerFolder, so a refused name leaves no new folder behind.
    const QString extension = pathExtension(screenshot.filePath);
    if (!isPlainFileName(screenshot.fileName) || noteBaseName(screenshot.fileName, extension).isEmpty())
        throw IntegrationError(IntegrationError::Case::fileError);
    const QString vault = expandedVault(config.vaultPath);
    const QString canonical = canonicalVault(vault);
    const QString folder = makeInnerFolder(vault, canonical, config.screenshotsFolder);

    QString notePath;
    QString imageLink;
    {
        // Sends into one folder choose their names one after another.
        QMutexLocker folderLock(&lockFor(QFileInfo(folder).canonicalFilePath()));
        // If another image already holds "shot.png", this one becomes "shot-2.png". With the
        // folder "Shots" the link is then "Shots/shot-2.png" and the note starts its own search at
        // "shot-2.md".
        const QString imageName = placeImage(screenshot, folder);
        imageLink = config.screenshotsFolder.isEmpty() ? imageName : config.screenshotsFolder + QLatin1Char('/') + imageName;
        notePath = folder + QLatin1Char('/') + noteName(folder, noteBaseName(imageName, extension), imageLink);
        writeAtomically(notePath, buildObsidianNote(screenshot, imageLink).toUtf8());
    }
    // The folder's lock is released by now, so this function does not hold it together with the
    // lock for the day. If this step throws, the image and the note are already in place.
    if (!config.dailyNoteFolder.isEmpty())
        appendToDailyNote(screenshot, config, vault, imageLink);
    return SyncResult{true, notePath, serviceName, QDateTime::currentDateTimeUtc(), std::nullopt};
}

QString IntegrationService::buildObsidianNote(const Screenshot &screenshot, const QString &imageLink)
{
    // The opening "---" has to be the very first line, or the block is not read as front matter.
    // Free text from the record is quoted; the date and category are written bare.
    QStringList lines{
        QStringLiteral("---"),
        QStringLiteral("title: ") + quoted(screenshot.displayName()),
        QStringLiteral("date: ") + IntegrationWeb::internetDate(screenshot.createdAt),
        QStringLiteral("category: ") + toRaw(screenshot.category),
        QStringLiteral("tags: ") + quotedList(screenshot.tags),
        QStringLiteral("collections: ") + quotedList(screenshot.collections),
    };
    const std::pair<const char *, const std::optional<QString> &> optionalKeys[] = {
        {"project: ", screenshot.project},
        {"source_app: ", screenshot.sourceAppName},
        {"source_window: ", screenshot.sourceWindowTitle},
        {"source_url: ", screenshot.sourceURL},
        {"git_branch: ", screenshot.gitBranch},
        {"git_commit: ", screenshot.gitCommit},
        {"code_file: ", screenshot.codeFilePath},
    };
    // Absent values leave no key, while a present but empty one is written as "".
    for (const auto &[key, value] : optionalKeys) {
        if (value)
            lines.append(QLatin1String(key) + quoted(*value));
    }
    lines.append(QStringLiteral("---"));
    lines.append(QString());

    // Kept as a line of its own, because noteName compares whole lines to find this note again.
    lines.append(imageLine(imageLink));
    lines.append(QString());
    if (screenshot.ocrText && !screenshot.ocrText->isEmpty()) {
        lines.append(QStringLiteral("## OCR Text"));
        lines.append(MarkdownText::fencedBlock(*screenshot.ocrText));
        lines.append(QString());
    }
    const std::pair<QString, const QStringList &> lists[] = {
        {QStringLiteral("## Errors"), screenshot.detectedErrors},
        {QStringLiteral("## Referenced Tickets"), screenshot.detectedTickets},
    };
    for (const auto &[heading, entries] : lists) {
        if (entries.isEmpty())
            continue;
        lines.append(heading);
        lines.append(MarkdownText::bulletList(entries));
        lines.append(QString());
    }
    lines.append(QStringLiteral("*Imported via Tallowin*"));
    return lines.join(QLatin1Char('\n'));
}

void IntegrationService::appendToDailyNote(const Screenshot &screenshot, const ObsidianConfig &config,
                                           const QString &vaultPath, const QString &imageLink)
{
    // The folder is the person's: it is never made here.
    const QString folder = QDir::cleanPath(vaultPath + QLatin1Char('/') + config.dailyNoteFolder);
    requireInside(folder, canonicalVault(vaultPath));
    // The day is the record's creation day in local time, not the day of sending: 23:30 UTC on 1
    // March belongs to the note of 2 March on a computer two hours ahead.
    const QString fileName = screenshot.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".md");
    const QString path = folder + QLatin1Char('/') + fileName;

    QStringList tags;
    for (const QString &tag : screenshot.tags)
        tags.append(MarkdownText::oneLine(tag));
    // The two leading line breaks end the note's last line and leave a blank one before the
    // heading. A note that did not exist yet starts with them too.
    const QString entry = QStringLiteral("\n\n## Screenshot: ") + MarkdownText::oneLine(screenshot.displayName())
        + QLatin1Char('\n') + imageLine(imageLink) + QStringLiteral("\nCategory: ") + toRaw(screenshot.category)
        + QStringLiteral(" | Tags: ") + tags.join(QStringLiteral(", "));

    // Sends on the same day read, append and write one after another, so none loses an entry.
    QMutexLocker dayLock(&lockFor(QFileInfo(folder).canonicalFilePath() + QLatin1Char('/') + fileName));
    QString text;
    switch (entryAt(path)) {
    // No daily note yet: the text stays empty, and the write below makes the file with this entry
    // alone.
    case Entry::missing:
        break;
    case Entry::link:
        throw IntegrationError(IntegrationError::Case::fileError);
    case Entry::other:
        throw IntegrationFileError(path, systemReason(EISDIR));
    case Entry::file: {
        // A byte order mark at the start is kept as it was.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // The assignment to a QString is what runs the decoding, so hasError is meaningful only
        // after it.
        text = decoder.decode(readWhole(path));
        // Bytes that are not UTF-8 decode to replacement characters. Since the whole note is
        // written back, going on would put those in place of the original bytes, so the send stops
        // before the write.
        if (decoder.hasError())
            throw IntegrationFileError(path, QStringLiteral("The daily note is not UTF-8 text"));
        break;
    }
    }
    writeAtomically(path, (text + entry).toUtf8());
}
