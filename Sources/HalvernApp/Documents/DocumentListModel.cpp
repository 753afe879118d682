/*
 * Flattens the window model's sections into one list of entries, with a hash from document
 * identifier to row built in the same pass. Each sectionsChanged rebuilds both inside a model
 * reset, so row numbers hold only until the next one. Views read the entries through data and
 * flags, other callers through kindAt, documentAt and rowOf.
 */
#include "HalvernApp/Documents/DocumentListModel.h"

#include "HalvernCore/Support/Background.h"

DocumentListModel::DocumentListModel(DocumentsModel &model, QObject *parent)
    : QAbstractListModel(parent)
    , m_model(model)
{
    // visibleChanged would be too early: the window model emits it before it has regrouped its
    // sections.
    connect(&m_model, &DocumentsModel::sectionsChanged, this, &DocumentListModel::rebuild);
    rebuild();
}

void DocumentListModel::rebuild()
{
    beginResetModel();
    // The rows a reload let go of may have their last holder here: thousands of them are
    // freed on the release thread, not in this frame.
    releaseInBackground(std::make_pair(std::exchange(m_entries, {}), std::exchange(m_rowOfIdentifier, {})));
    m_entries.append(Entry{RowKind::header, {}, {}});
    for (const DocumentsModel::Section &section : m_model.sections()) {
        if (!section.title.isEmpty())
            m_entries.append(Entry{RowKind::sectionTitle, section.title, {}});
        for (const DocumentRow &row : section.rows) {
            // The size before the append is the row the entry is about to take: with the header at
            // 0 and a title at 1, the first document gets 2.
            m_rowOfIdentifier.insert(row.id(), int(m_entries.size()));
            m_entries.append(Entry{RowKind::document, {}, row});
        }
    }
    endResetModel();
}

int DocumentListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant DocumentListModel::data(const QModelIndex &index, int role) const
{
    // A valid index has no negative row, so only the upper bound needs checking.
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case RowKindRole:
        return int(entry.kind);
    case IdentifierRole:
        // Header and title entries hold a null handle, and id() would dereference it.
        return entry.kind == RowKind::document ? QVariant(entry.document.id()) : QVariant();
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (entry.kind == RowKind::sectionTitle)
            return entry.title;
        if (entry.kind == RowKind::document)
            return entry.document->item.fileName;
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags DocumentListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (kindAt(index.row()) == RowKind::document)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled;
}

DocumentListModel::RowKind DocumentListModel::kindAt(int row) const
{
    // A row out of range reads as the header, which flags leaves unselectable.
    return row >= 0 && row < m_entries.size() ? m_entries.at(row).kind : RowKind::header;
}

DocumentRow DocumentListModel::documentAt(int row) const
{
    return row >= 0 && row < m_entries.size() ? m_entries.at(row).document : DocumentRow();
}

int DocumentListModel::rowOf(const QString &identifier) const
{
    return m_rowOfIdentifier.value(identifier, -1);
}
