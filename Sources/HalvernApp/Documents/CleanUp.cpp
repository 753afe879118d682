#include "HalvernApp/Documents/CleanUp.h"

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Documents/DocumentTitles.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace CleanUp {

namespace {

// The name without its last extension: "Invoice.final.pdf" gives "Invoice.final".
QString withoutLastExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.left(dot) : fileName;
}

qsizetype graphemeCount(const QString &text)
{
    // Below U+0300 no character combines with the next, so each is one cluster.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar character) { return character.unicode() < 0x300; }))
        return text.size();
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (clusters.toNextBoundary() != -1)
        ++count;
    return count;
}

// The runs of letters, counted by user-perceived character; anything else ends a word.
QStringList letterRuns(const QString &text)
{
    QStringList words;
    QString word;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (clusters.toNextBoundary() != -1) {
        const qsizetype end = clusters.position();
        const QStringView cluster = QStringView(text).mid(start, end - start);
        if (QChar::isLetter(cluster.toUcs4().value(0))) {
            word += cluster;
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
        start = end;
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

bool isFiled(const ListedRow &row)
{
    return row.facts.status == FileFacts::Status::filed;
}

// A member of a group of copies; whether its name is meaningful is worked out once, and
// only when the filing status does not decide.
struct Member
{
    qsizetype position;
    std::optional<bool> meaningful;

    bool isMeaningful(const DocumentRows &rows)
    {
        if (!meaningful)
            meaningful = DocumentUnderstanding::meaningfulTitle(rows[position]->item.fileName).has_value();
        return *meaningful;
    }
};

bool arrivedAsCopy(const ListedRow &row)
{
    return row.item.tags.contains(Screenshot::duplicateTag);
}

// Whether the candidate should replace the keeper of its group: one that did not arrive as
// a copy of another (a copy filed into Duplicates is filed too, and may be older or as well
// named), else a filed one, else a meaningfully named one, else a strictly earlier one.
bool replacesKeeper(Member &candidate, Member &keeper, const DocumentRows &rows)
{
    const ListedRow &candidateRow = *rows[candidate.position];
    const ListedRow &keeperRow = *rows[keeper.position];
    if (arrivedAsCopy(candidateRow) != arrivedAsCopy(keeperRow))
        return !arrivedAsCopy(candidateRow);
    if (isFiled(candidateRow) != isFiled(keeperRow))
        return isFiled(candidateRow);
    const bool candidateNamed = candidate.isMeaningful(rows);
    if (candidateNamed != keeper.isMeaningful(rows))
        return candidateNamed;
    return candidateRow.item.createdAt < keeperRow.item.createdAt;
}

}

std::optional<QString> appMatching(const QString &fileName, const InstalledApps::Map &installedApps)
{
    QStringList words;
    for (const QString &word : letterRuns(withoutLastExtension(fileName).toLower())) {
        if (graphemeCount(word) >= 3)
            words.append(word);
    }
    if (words.isEmpty() || graphemeCount(words.first()) < 4)
        return std::nullopt;

    const QString firstTwo = words.size() > 1 ? words[0] + words[1] : words[0];
    if (const auto found = installedApps.constFind(firstTwo); found != installedApps.constEnd())
        return *found;
    if (const auto found = installedApps.constFind(words.first()); found != installedApps.constEnd())
        return *found;

    const QString joined = words.join(QString());
    const bool longFirstWord = graphemeCount(words.first()) >= 5;
    std::optional<QString> bestKey;
    qsizetype bestLength = 0;
    for (auto app = installedApps.constBegin(); app != installedApps.constEnd(); ++app) {
        const qsizetype length = graphemeCount(app.key());
        if (length < 5)
            continue;
        if (!joined.startsWith(app.key()) && !(longFirstWord && app.key().startsWith(words.first())))
            continue;
        // Among keys of one length the alphabetically first, so the answer never depends on
        // the hash's order.
        if (!bestKey || length > bestLength || (length == bestLength && app.key() < *bestKey)) {
            bestKey = app.key();
            bestLength = length;
        }
    }
    if (!bestKey)
        return std::nullopt;
    return installedApps.value(*bestKey);
}

Entries find(const DocumentRows &rows, const InstalledApps::Map &installedApps, InstalledPackages::Lookup *packages)
{
    Entries entries;

    // Copies: groups by content hash, each member in rows order. Most hashes are seen once,
    // so a group is only made when a hash comes again.
    QHash<QString, qsizetype> firstWithHash;
    firstWithHash.reserve(rows.size());
    QHash<QString, qsizetype> groupOfHash;
    QList<QList<Member>> groups;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const QString &hash = rows[index]->item.cryptographicHash;
        if (hash.isEmpty())
            continue;
        const auto first = firstWithHash.constFind(hash);
        if (first == firstWithHash.constEnd()) {
            firstWithHash.insert(hash, index);
            continue;
        }
        const auto group = groupOfHash.constFind(hash);
        if (group == groupOfHash.constEnd()) {
            groupOfHash.insert(hash, groups.size());
            groups.append({Member{*first, std::nullopt}, Member{index, std::nullopt}});
        } else {
            groups[*group].append(Member{index, std::nullopt});
        }
    }
    for (QList<Member> &members : groups) {
        qsizetype keeper = 0;
        for (qsizetype member = 1; member < members.size(); ++member) {
            if (replacesKeeper(members[member], members[keeper], rows))
                keeper = member;
        }
        const DocumentRow &keeperRow = rows[members[keeper].position];
        const QString reason = QStringLiteral("Copy of ") + withoutLastExtension(keeperRow->item.fileName);
        for (const Member &member : members) {
            const DocumentRow &row = rows[member.position];
            if (row.id() == keeperRow.id() || entries.reasons.contains(row.id()))
                continue;
            entries.rows.append(row);
            entries.reasons.insert(row.id(), reason);
        }
    }

    // Installers of installed applications; a copy that is one keeps its place.
    const QString installer = toRaw(DocKind::installer);
    for (const DocumentRow &row : rows) {
        if (row->facts.docKind != installer)
            continue;
        std::optional<QString> app = appMatching(row->item.fileName, installedApps);
        if (!app && packages) {
            const std::optional<InstalledPackages::Package> package = InstalledPackages::packageOf(row->item.filePath);
            if (package && packages->isInstalled(*package))
                app = package->name;
        }
        if (!app)
            continue;
        if (!entries.reasons.contains(row.id()))
            entries.rows.append(row);
        entries.reasons.insert(row.id(), *app + QStringLiteral(" is already installed"));
    }

    std::stable_sort(entries.rows.begin(), entries.rows.end(), [](const DocumentRow &left, const DocumentRow &right) {
        return left->item.fileSize > right->item.fileSize;
    });
    return entries;
}

}
