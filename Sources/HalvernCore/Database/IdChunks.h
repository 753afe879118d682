#pragma once

// Statements that name many rows bind their identifiers in chunks of at most 500, so no
// statement ever runs into SQLite's limit on bound parameters.

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace IdChunks {

inline constexpr qsizetype chunkSize = 500;

// "?,?,...,?" with count placeholders.
inline QString placeholders(qsizetype count)
{
    return QStringList(count, QStringLiteral("?")).join(QLatin1Char(','));
}

// Calls work with each chunk of the list, in order; the last chunk holds the rest.
template <typename Element, typename Work> void forEachChunk(const QList<Element> &list, Work &&work)
{
    for (qsizetype start = 0; start < list.size(); start += chunkSize)
        work(list.mid(start, std::min(chunkSize, list.size() - start)));
}

} // namespace IdChunks
