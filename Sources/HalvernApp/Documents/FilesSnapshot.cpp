#include "HalvernApp/Documents/FilesSnapshot.h"
#include "HalvernCore/Support/Background.h"

#include "HalvernApp/Documents/CleanUp.h"
#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Support/SearchForm.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using Status = FileFacts::Status;

// A date as a number, so the sorts compare integers; an absent or invalid date sorts as
// the earliest.
qint64 sortKey(const QDateTime &date)
{
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// The rows at the positions given, in that order; the sorts work on positions.
DocumentRows rowsAt(const DocumentRows &rows, const QList<qsizetype> &positions)
{
    DocumentRows picked;
    picked.reserve(positions.size());
    for (qsizetype position : positions)
        picked.append(rows[position]);
    return picked;
}

// Positions sorted by a key, largest first or smallest first; ties keep their order.
QList<qsizetype> sortedPositions(QList<qsizetype> positions, const std::vector<qint64> &keys, bool newestFirst)
{
    std::stable_sort(positions.begin(), positions.end(), [&keys, newestFirst](qsizetype left, qsizetype right) {
        return newestFirst ? keys[size_t(left)] > keys[size_t(right)] : keys[size_t(left)] < keys[size_t(right)];
    });
    return positions;
}

// Appends the piece in the search form. Most text is ASCII, lowered while it is copied;
// other text is folded whole.
void appendSearchForm(QString &out, QStringView piece)
{
    const char16_t *source = piece.utf16();
    const qsizetype size = piece.size();
    char16_t seen = 0;
    for (qsizetype index = 0; index < size; ++index)
        seen |= source[index];
    if (seen >= 0x80) {
        out.append(SearchForm::of(piece));
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + size);
    char16_t *target = reinterpret_cast<char16_t *>(out.data()) + start;
    for (qsizetype index = 0; index < size; ++index) {
        const char16_t character = source[index];
        target[index] = char16_t(character + (char16_t(character - u'A') < 26 ? 32 : 0));
    }
}

}

const QList<FilesPlace> &FilesSnapshot::listKeys()
{
    static const QList<FilesPlace> keys = [] {
        QList<FilesPlace> places{FilesPlace::ready(),  FilesPlace::notSure(), FilesPlace::comingUp(),
                                 FilesPlace::recent(), FilesPlace::all(),     FilesPlace::cleanUp()};
        for (Screenshot::Category label : FilesPlace::kinds)
            places.append(FilesPlace::kind(label));
        return places;
    }();
    return keys;
}

QString FilesSnapshot::searchTextOf(const ListedRow &row)
{
    const DocKind kind = fromRaw<DocKind>(row.facts.docKind).value_or(DocKind::other);
    QStringView text = row.item.ocrText ? QStringView(*row.item.ocrText) : QStringView();
    if (text.size() > searchTextLimit) {
        // Never half of a surrogate pair at the cut.
        text = text.left(text[searchTextLimit - 1].isHighSurrogate() ? searchTextLimit - 1 : searchTextLimit);
    }
    const QString sender = row.facts.sender.value_or(QString());
    const QString word = nameWord(kind);
    QString joined;
    joined.reserve(row.item.fileName.size() + sender.size() + word.size() + text.size() + 3);
    appendSearchForm(joined, row.item.fileName);
    joined.append(u'\n');
    appendSearchForm(joined, sender);
    joined.append(u'\n');
    appendSearchForm(joined, word);
    joined.append(u'\n');
    appendSearchForm(joined, text);
    if (const QStringList broken = SearchForm::joinedWords(text); !broken.isEmpty()) {
        joined.append(u'\n');
        appendSearchForm(joined, broken.join(u' '));
    }
    return joined;
}

FilesSnapshot FilesSnapshot::make(const DocumentRows &rows, qint64 filedEver, bool canUndo,
                                  const QDateTime &now, const InstalledApps::Map &installedApps,
                                  const FilesSnapshot *previous, std::shared_ptr<InstalledPackages::Lookup> packages)
{
    FilesSnapshot snapshot;
    const qsizetype count = rows.size();

    // Clean Up and the search lines depend on nothing else made here: they are worked out
    // beside the lists (Ready to File waits for Clean Up). A wait on a task not yet started
    // runs it here, so a busy pool never holds the snapshot up. The tasks hold shared copies
    // of what they read, in case they outlive this call.
    QFuture<CleanUp::Entries> cleanUp = QtConcurrent::run(
        workPool(), [rows, installedApps, packages] { return CleanUp::find(rows, installedApps, packages.get()); });
    // A row a load kept from the last one keeps its line too: no new string per row and load.
    QHash<QString, DocumentRow> previousRows;
    QHash<QString, QString> previousLines;
    if (previous) {
        previousRows = previous->byID;
        previousLines = previous->searchText;
    }
    QFuture<QHash<QString, QString>> searchText
        = QtConcurrent::run(workPool(), [rows, previousRows, previousLines] {
              QHash<QString, QString> lines;
              lines.reserve(rows.size());
              for (const DocumentRow &row : rows) {
                  const auto kept = previousRows.constFind(row.id());
                  const auto line = previousLines.constFind(row.id());
                  if (kept != previousRows.constEnd() && kept->sameAs(row) && line != previousLines.constEnd())
                      lines.insert(row.id(), *line);
                  else
                      lines.insert(row.id(), searchTextOf(*row));
              }
              return lines;
          });

    std::vector<qint64> created(static_cast<size_t>(count));
    std::vector<qint64> updated(static_cast<size_t>(count));
    std::vector<qint64> coming(static_cast<size_t>(count));
    QList<qsizetype> everyRow(count);
    for (qsizetype index = 0; index < count; ++index) {
        const ListedRow &row = *rows[index];
        everyRow[index] = index;
        created[size_t(index)] = sortKey(row.item.createdAt);
        updated[size_t(index)] = sortKey(row.facts.updatedAt);
        // A due date always decides, even one in the past.
        const std::optional<QDateTime> &date = row.facts.dueDate ? row.facts.dueDate : row.facts.expiresAt;
        coming[size_t(index)] = date ? sortKey(*date) : std::numeric_limits<qint64>::min();
    }

    // One place for one file: an installer of what is installed waits in Clean Up, to go to
    // the Trash, and not in Ready to File too, where File All would file it away.
    CleanUp::Entries found = cleanUp.takeResult();
    const QString installer = toRaw(DocKind::installer);
    const auto inCleanUp = [&found, &installer](const ListedRow &row) {
        return row.facts.docKind == installer && found.reasons.contains(row.id());
    };

    const QList<qsizetype> master = sortedPositions(everyRow, created, true);
    const qint64 todaysStart = QDateTime(now.toLocalTime().date(), QTime(0, 0)).toMSecsSinceEpoch();
    QList<qsizetype> ready, notSure, filed, upcoming;
    QHash<Screenshot::Category, QList<qsizetype>> labelled;
    for (qsizetype position : master) {
        const ListedRow &row = *rows[position];
        if (row.facts.status == Status::proposed && !inCleanUp(row))
            ready.append(position);
        else if (row.facts.status == Status::review)
            notSure.append(position);
        labelled[row.item.category].append(position);
    }
    for (qsizetype index = 0; index < count; ++index) {
        if (rows[index]->facts.status == Status::filed)
            filed.append(index);
        if (coming[size_t(index)] != std::numeric_limits<qint64>::min() && coming[size_t(index)] >= todaysStart)
            upcoming.append(index);
    }

    snapshot.lists.insert(FilesPlace::ready(), rowsAt(rows, ready));
    snapshot.lists.insert(FilesPlace::notSure(), rowsAt(rows, notSure));
    snapshot.lists.insert(FilesPlace::comingUp(), rowsAt(rows, sortedPositions(upcoming, coming, false)));
    snapshot.lists.insert(FilesPlace::recent(), rowsAt(rows, sortedPositions(filed, updated, true)));
    snapshot.lists.insert(FilesPlace::all(), rowsAt(rows, master));
    for (Screenshot::Category label : FilesPlace::kinds)
        snapshot.lists.insert(FilesPlace::kind(label), rowsAt(rows, labelled.value(label)));

    snapshot.byID.reserve(count);
    for (const DocumentRow &row : rows)
        snapshot.byID.insert(row.id(), row);
    snapshot.filedEver = filedEver;
    snapshot.canUndo = canUndo;

    snapshot.lists.insert(FilesPlace::cleanUp(), std::move(found.rows));
    snapshot.cleanReason = std::move(found.reasons);
    for (auto list = snapshot.lists.constBegin(); list != snapshot.lists.constEnd(); ++list)
        snapshot.counts.insert(list.key(), list->size());
    snapshot.searchText = searchText.takeResult();
    return snapshot;
}
