#pragma once

// One document of the window, shared by every list that shows it. The window reads its rows
// compact (the record's recognised text and large fields stay in the library), yet a row
// still holds the record's 65 fields and the facts, and one load lists each document in up
// to four places and looks it up by identifier, so the lists hold handles to one immutable
// copy and copying a list costs a reference count per row. Safe to pass between threads.

#include "Database/FactsRow.h"

#include <QList>
#include <QString>

#include <memory>

class DocumentRow
{
public:
    DocumentRow() = default;
    explicit DocumentRow(FactsRow row)
        : m_shared(std::make_shared<const Shared>(Shared{row.id(), std::move(row)}))
    {
    }

    bool isNull() const { return !m_shared; }
    const FactsRow &row() const { return m_shared->row; }
    const FactsRow &operator*() const { return m_shared->row; }
    const FactsRow *operator->() const { return &m_shared->row; }
    // The document's identifier: its uuid as upper-case text with dashes.
    const QString &id() const { return m_shared->id; }

    // The same handle, not merely an equal row.
    bool sameAs(const DocumentRow &other) const { return m_shared == other.m_shared; }

    // Rows compare by value.
    bool operator==(const DocumentRow &other) const
    {
        return m_shared == other.m_shared || (m_shared && other.m_shared && row() == other.row());
    }

private:
    struct Shared
    {
        QString id;
        FactsRow row;
    };
    std::shared_ptr<const Shared> m_shared;
};

using DocumentRows = QList<DocumentRow>;

// Wraps rows, moving each into its handle.
inline DocumentRows documentRows(QList<FactsRow> rows)
{
    DocumentRows handles;
    handles.reserve(rows.size());
    for (FactsRow &row : rows)
        handles.append(DocumentRow(std::move(row)));
    return handles;
}
