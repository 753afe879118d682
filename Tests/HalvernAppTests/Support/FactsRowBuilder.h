/*
 * Builds a FactsRow for a test from a file name and a chain of calls, each changing the fields it
 * is about and returning the same builder. The constructor fills in a plausible proposed document,
 * so a test need only state what matters to it. Calls take effect in the order written, and where
 * two touch the same field the later one wins.
 */
#pragma once

// Small document rows for the window's tests, built field by field.

#include "HalvernCore/Database/FactsRow.h"
#include "HalvernCore/Documents/DocKind.h"

#include <QTimeZone>

class FactsRowBuilder
{
public:
    explicit FactsRowBuilder(const QString &fileName)
    {
        m_row.item.fileName = fileName;
        m_row.item.filePath = QStringLiteral("/home/ana/Downloads/") + fileName;
        m_row.item.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), QTimeZone::utc());
        // Both halves of the row must carry the same id to stand for one document.
        m_row.facts.uuid = m_row.item.uuid;
        m_row.facts.docKind = toRaw(DocKind::other);
        m_row.facts.status = FileFacts::Status::proposed;
        // Copied once: a later created() leaves the update time at 1 March 2025, so a test that
        // needs both moved has to call updated() too.
        m_row.facts.updatedAt = m_row.item.createdAt;
    }

    FactsRowBuilder &status(FileFacts::Status status)
    {
        m_row.facts.status = status;
        return *this;
    }
    // Sets the category and subcategory along with the kind. A label() meant to differ from the
    // kind's own category must therefore come after this call.
    FactsRowBuilder &kind(DocKind kind)
    {
        m_row.facts.docKind = toRaw(kind);
        m_row.item.category = category(kind);
        m_row.item.subcategory = toRaw(kind);
        return *this;
    }
    FactsRowBuilder &label(Screenshot::Category label)
    {
        m_row.item.category = label;
        return *this;
    }
    FactsRowBuilder &created(const QDateTime &at)
    {
        m_row.item.createdAt = at;
        return *this;
    }
    FactsRowBuilder &updated(const QDateTime &at)
    {
        m_row.facts.updatedAt = at;
        return *this;
    }
    FactsRowBuilder &due(const QDateTime &at)
    {
        m_row.facts.dueDate = at;
        return *this;
    }
    FactsRowBuilder &expires(const QDateTime &at)
    {
        m_row.facts.expiresAt = at;
        return *this;
    }
    FactsRowBuilder &hash(const QString &hash)
    {
        m_row.item.cryptographicHash = hash;
        return *this;
    }
    FactsRowBuilder &size(qint64 bytes)
    {
        m_row.item.fileSize = bytes;
        return *this;
    }
    FactsRowBuilder &sender(const QString &sender)
    {
        m_row.facts.sender = sender;
        return *this;
    }
    FactsRowBuilder &text(const QString &text)
    {
        m_row.item.ocrText = text;
        return *this;
    }
    FactsRowBuilder &tags(const QStringList &tags)
    {
        m_row.item.tags = tags;
        return *this;
    }
    // Where the file lies now, its name the path's last part.
    FactsRowBuilder &at(const QString &path)
    {
        m_row.item.filePath = path;
        // Takes what follows the last slash: "/a/b.pdf" gives "b.pdf". Without a slash lastIndexOf
        // returns -1, and the whole path becomes the name.
        m_row.item.fileName = path.mid(path.lastIndexOf(u'/') + 1);
        return *this;
    }
    FactsRowBuilder &proposed(const QString &path)
    {
        m_row.facts.proposedPath = path;
        return *this;
    }
    // Stores the text as it is, so it can be one that matches no DocKind; the category and
    // subcategory stay as they were.
    FactsRowBuilder &docKindText(const QString &text)
    {
        m_row.facts.docKind = text;
        return *this;
    }

    // Lets the builder be passed wherever a FactsRow is expected. It gives a copy, so the builder
    // can be changed further without touching rows already made.
    operator FactsRow() const { return m_row; }

private:
    FactsRow m_row;
};

// With the hour left out it gives noon, so utcAt(2025, 3, 1) equals the builder's own creation
// time.
inline QDateTime utcAt(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}
