#pragma once

// One document of the window, shared by every list that shows it. One load lists each
// document in up to four places and looks it up by identifier, so the lists hold handles to
// one immutable listed row and copying a list costs a reference count per row. Safe to pass
// between threads.

#include "HalvernCore/Database/FactsRow.h"
#include "HalvernApp/Documents/ListedRow.h"

#include <QList>
#include <QString>

#include <memory>

class DocumentRow
{
public:
    DocumentRow() = default;
    explicit DocumentRow(ListedRow row)
        : m_shared(std::make_shared<const Shared>(Shared{row.id(), std::move(row)}))
    {
    }
    explicit DocumentRow(FactsRow row)
        : DocumentRow(ListedRow(std::move(row)))
    {
    }

    bool isNull() const { return !m_shared; }
    const ListedRow &row() const { return m_shared->row; }
    const ListedRow &operator*() const { return m_shared->row; }
    const ListedRow *operator->() const { return &m_shared->row; }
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
        ListedRow row;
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
