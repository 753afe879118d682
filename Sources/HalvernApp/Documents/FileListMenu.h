#pragma once

// The document list's context menu as plain entries: titles, separators, the "It Is…"
// submenu and what each entry does, for a set of identifiers, in the order the list shows
// them. The list turns the entries into a QMenu. The menu acts on the documents as they
// were when it was built. Main thread.

#include "HalvernApp/Documents/DocumentsModel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class FileActions;

namespace FileListMenu {

struct Entry
{
    QString title; // empty for a separator
    std::function<void()> action; // none for a separator or a submenu
    QList<Entry> submenu;

    bool isSeparator() const { return title.isEmpty(); }
};

// What the menu asks of the list it belongs to.
struct ListHooks
{
    std::function<void(const DocumentRow &)> quickLook;
    std::function<void(const DocumentRow &)> explain; // the "Why this name?" sheet
    std::function<void(const DocumentRow &)> rename; // the rename sheet
};

// No entries when no identifier names a document. The identifiers keep the order given.
QList<Entry> entries(DocumentsModel &model, const QStringList &identifiers, FileActions &files,
                     const ListHooks &hooks);

}
