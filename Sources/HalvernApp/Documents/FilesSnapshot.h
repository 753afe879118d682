#pragma once

// The documents window's picture of the library: every document place's list in display
// order, their counts, the text search ranks each document by, rows by identifier, the
// Clean Up reasons, and two figures of the move journal. Built in one go off the UI thread
// at every load and never changed afterwards; the model replaces it whole.

#include "HalvernApp/Documents/DocumentRow.h"
#include "HalvernApp/Platform/InstalledApps.h"
#include "HalvernApp/Platform/InstalledPackages.h"
#include "HalvernApp/Documents/FilesPlace.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

struct FilesSnapshot
{
    QHash<FilesPlace, DocumentRows> lists; // every key of listKeys(), even when empty
    QHash<FilesPlace, qint64> counts;
    QHash<QString, QString> searchText; // in the search form, by document identifier
    QHash<QString, DocumentRow> byID;
    qint64 filedEver = 0; // journalled moves neither undone nor to the Trash
    bool canUndo = false;
    QHash<QString, QString> cleanReason; // by document identifier, for the Clean Up list

    // How much of a document's recognised text search looks at.
    static constexpr qsizetype searchTextLimit = 4000;

    // The fourteen places a snapshot lists: the six fixed ones and each kind place.
    static const QList<FilesPlace> &listKeys();

    // Rows as the library gives them (newest document date first), the journal's standing
    // filing moves, whether a batch can be undone, the current moment and what is installed
    // (the applications, and the package managers to ask when an installer needs them).
    // Every sort is stable. Cannot fail. Rows that are the very handles of a previous snapshot
    // take their search text from it.
    static FilesSnapshot make(const DocumentRows &rows, qint64 filedEver, bool canUndo, const QDateTime &now,
                              const InstalledApps::Map &installedApps, const FilesSnapshot *previous = nullptr,
                              std::shared_ptr<InstalledPackages::Lookup> packages = nullptr);
    // The same for rows as the library returns them; pass them by move, each is moved once.
    static FilesSnapshot make(QList<FactsRow> rows, qint64 filedEver, bool canUndo, const QDateTime &now,
                              const InstalledApps::Map &installedApps)
    {
        return make(documentRows(std::move(rows)), filedEver, canUndo, now, installedApps);
    }

    // The four lines search ranks a document by, in the search form: name, sender, kind word
    // and the start of its text, with the words that text breaks at line ends joined.
    static QString searchTextOf(const ListedRow &row);
};
