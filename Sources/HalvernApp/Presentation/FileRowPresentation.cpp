/*
 * Words a document row from its filing facts: its name, former name, detail line and trailing
 * element. The status decides most of it: a proposed row with a proposed path speaks of that path,
 * other rows of the file as it is. The overloads that take a place differ only in Clean Up, where
 * the row describes the present file. The detail line is chosen by place and draws on hint,
 * formerName or where.
 */
#include "HalvernApp/Presentation/FileRowPresentation.h"

#include "HalvernApp/Presentation/DisplayFormat.h"
#include "HalvernApp/Presentation/DocKindChoices.h"
#include "HalvernApp/Presentation/FolderTitle.h"
#include "HalvernCore/Support/StoredEnum.h"

namespace {

using Status = FileFacts::Status;

QString lastComponent(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the text from 0 on, the whole path, is the name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The folder part of a path; none for a path that names no file ("/", "a/b/").
std::optional<QString> folderOf(const QString &path)
{
    if (path.isEmpty() || path.endsWith(u'/'))
        return std::nullopt;
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    // For "/report.pdf" the folder is present but empty; its title is then empty too, and the
    // callers leave it out.
    return path.left(slash);
}

std::optional<QString> destinationFolder(const ListedRow &row)
{
    if (row.facts.status != Status::proposed || !row.facts.proposedPath)
        return std::nullopt;
    return folderOf(*row.facts.proposedPath);
}

}

namespace FileRowPresentation {

DocKind kindOf(const ListedRow &row)
{
    return fromRaw<DocKind>(row.facts.docKind).value_or(DocKind::other);
}

QString shownName(const ListedRow &row)
{
    if (row.facts.status == Status::proposed && row.facts.proposedPath)
        return lastComponent(*row.facts.proposedPath);
    return row.item.fileName;
}

QString shownName(const ListedRow &row, const FilesPlace &place)
{
    return place.which() == FilesPlace::Case::cleanUp ? row.item.fileName : shownName(row);
}

std::optional<QString> formerName(const ListedRow &row)
{
    // A proposed row without a proposed path compares the file's name with itself and so has no
    // former name.
    const QString candidate
        = row.facts.status == Status::proposed ? row.item.fileName : lastComponent(row.facts.originalPath);
    if (candidate == shownName(row))
        return std::nullopt;
    return candidate;
}

QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot or a final one does not start an extension: ".profile" and "notes." stay
    // whole, while "a.tar.gz" loses only ".gz".
    if (dot <= 0 || dot == name.size() - 1)
        return name;
    return name.left(dot);
}

QString hint(const QList<DocKind> &guesses)
{
    if (guesses.isEmpty())
        return QStringLiteral("Not sure what this is");
    return QStringLiteral("Maybe ") + choiceLabel(guesses.first()).toLower();
}

QString where(const ListedRow &row)
{
    QStringList parts;
    const DocKind kind = kindOf(row);
    if (kind != DocKind::other)
        parts.append(choiceLabel(kind));
    // A proposed row without a proposed path gets no folder at all, not the one it lies in now,
    // and the line shows just its kind.
    const std::optional<QString> folder
        = row.facts.status == Status::proposed ? destinationFolder(row) : folderOf(row.item.filePath);
    if (folder)
        parts.append(folderTitle(*folder));
    return DisplayFormat::joined(parts);
}

std::optional<QString> detail(const ListedRow &row, const FilesPlace &place, const QList<DocKind> &guesses,
                              const QString &cleanReason, const QDateTime &now)
{
    switch (place.which()) {
    case FilesPlace::Case::notSure:
        return hint(guesses);
    case FilesPlace::Case::cleanUp: {
        // What goes to the Trash is the file where it lies now, so the line says where that is.
        const std::optional<QString> folder = folderOf(row.item.filePath);
        return DisplayFormat::joined(
            {cleanReason, folder ? folderTitle(*folder) : QString(), DisplayFormat::byteSize(row.item.fileSize)});
    }
    case FilesPlace::Case::comingUp:
        // The due date wins when a document has both dates.
        if (row.facts.dueDate)
            return QStringLiteral("Due ") + Discovery::relative(*row.facts.dueDate, now);
        if (row.facts.expiresAt)
            return QStringLiteral("Runs out ") + Discovery::relative(*row.facts.expiresAt, now);
        return std::nullopt;
    default:
        // In the other places a changed name comes before the kind and folder, which show only
        // when the name is unchanged.
        if (const std::optional<QString> former = formerName(row))
            return QStringLiteral("was ") + *former;
        return where(row);
    }
}

Trailing trailing(const ListedRow &row, const FilesPlace &place)
{
    const Trailing shown = trailing(row);
    // Only the destination is withdrawn; review and amount pass through in Clean Up as elsewhere.
    if (place.which() == FilesPlace::Case::cleanUp && shown.kind == Trailing::Kind::destination)
        return {};
    return shown;
}

Trailing trailing(const ListedRow &row)
{
    // A proposed row with a path is settled here: even when its folder has no title it returns an
    // empty element and does not go on to the amount.
    if (row.facts.status == Status::proposed && row.facts.proposedPath) {
        const std::optional<QString> folder = folderOf(*row.facts.proposedPath);
        const QString title = folder ? folderTitle(*folder) : QString();
        return title.isEmpty() ? Trailing{} : Trailing{Trailing::Kind::destination, title};
    }
    if (row.facts.status == Status::review)
        return {Trailing::Kind::review, QString()};
    const DocKind kind = kindOf(row);
    const bool spending = kind == DocKind::receipt || kind == DocKind::invoice || kind == DocKind::bill
        || kind == DocKind::payslip;
    // A missing, zero or negative amount shows nothing, and neither does an amount on a kind
    // outside the four above.
    if (spending && row.facts.amount && *row.facts.amount > 0)
        return {Trailing::Kind::amount, DisplayFormat::money(*row.facts.amount, row.facts.currency)};
    return {};
}

}
