/*
 * Builds the context menu for the documents chosen in a list. The identifiers are first turned
 * into rows, whose statuses decide which entries appear; each entry then carries a closure that
 * calls the model, the file actions or the list's hooks when it is picked. Nothing is done to a
 * file while the menu is built.
 */
#include "HalvernApp/Documents/FileListMenu.h"

#include "HalvernApp/Platform/FileActions.h"
#include "HalvernApp/Presentation/DocKindChoices.h"

namespace FileListMenu {

// The closures keep references to the model and the file actions, so both must outlive the
// entries. Hooks, rows and identifiers are copied in.
QList<Entry> entries(DocumentsModel &model, const QStringList &identifiers, FileActions &files,
                     const ListHooks &hooks)
{
    using Status = FileFacts::Status;
    // Identifiers the model no longer has a row for are dropped; if none is left there is no menu,
    // which also makes first() valid below.
    DocumentRows found;
    for (const QString &identifier : identifiers) {
        if (const std::optional<DocumentRow> row = model.row(identifier))
            found.append(*row);
    }
    if (found.isEmpty())
        return {};
    const DocumentRow first = found.first();
    const qsizetype count = identifiers.size();
    const QSet<QString> all(identifiers.cbegin(), identifiers.cend());
    const Entry separator;

    QSet<QString> proposed;
    // One proposed or review row among many is enough to offer leaving.
    bool undecided = false;
    for (const DocumentRow &row : found) {
        if (row->facts.status == Status::proposed)
            proposed.insert(row.id());
        if (row->facts.status == Status::proposed || row->facts.status == Status::review)
            undecided = true;
    }

    QList<Entry> menu;
    menu.append({QStringLiteral("Open"), [&files, first] { files.open(first->item.filePath); }, {}});
    menu.append({QStringLiteral("Preview"), [hooks, first] { hooks.quickLook(first); }, {}});
    QStringList paths;
    for (const DocumentRow &row : found)
        paths.append(row->item.filePath);
    menu.append({QStringLiteral("Show in File Manager"), [&files, paths] { files.reveal(paths); }, {}});
    menu.append(separator);
    if (!proposed.isEmpty()) {
        const QString title
            = count == 1 ? QStringLiteral("File Now") : QStringLiteral("File %1 Now").arg(count);
        menu.append({title, [&model, proposed] { model.file(proposed); }, {}});
    }
    const bool single = found.size() == 1;
    if (single && (first->facts.status == Status::proposed || first->facts.status == Status::review))
        menu.append({QStringLiteral("Rename\u2026"), [hooks, first] { hooks.rename(first); }, {}});
    if (single && first->facts.status == Status::review) {
        // The parent entry has no action of its own, only a submenu with one choice per kind.
        Entry kinds{QStringLiteral("It Is\u2026"), {}, {}};
        for (DocKind kind : choosableKinds())
            kinds.submenu.append({choiceLabel(kind), [&model, first, kind] { model.relabel(first, kind); }, {}});
        menu.append(kinds);
    }
    if (undecided)
        menu.append({QStringLiteral("Leave Where It Is"), [&model, all] { model.leave(all); }, {}});
    menu.append(separator);
    menu.append({QStringLiteral("Why This Name?"), [hooks, first] { hooks.explain(first); }, {}});
    menu.append(separator);
    const QString trashTitle
        = count == 1 ? QStringLiteral("Move to Trash") : QStringLiteral("Move %1 to Trash").arg(count);
    menu.append({trashTitle, [&model, all] { model.trash(all); }, {}});
    return menu;
}

}
