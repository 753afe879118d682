#pragma once

// The document list's rows over the window model's sections: the header row first (never
// selectable), then a title row for each titled section and one row per document, whose
// value is the document's identifier. Reset whenever the sections are assigned. Main thread.

#include "HalvernApp/Documents/DocumentsModel.h"

#include <QAbstractListModel>
#include <QPointer>

class DocumentListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class RowKind { header, sectionTitle, document };
    enum Role {
        RowKindRole = Qt::UserRole + 1, // a RowKind as int
        IdentifierRole, // a document row's identifier
    };

    explicit DocumentListModel(DocumentsModel &model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    RowKind kindAt(int row) const;
    // The document of a document row; a null handle for the other rows.
    DocumentRow documentAt(int row) const;
    // The row of the document with that identifier; -1 when it is not listed.
    int rowOf(const QString &identifier) const;

    DocumentsModel &windowModel() const { return m_model; }

private:
    struct Entry
    {
        RowKind kind;
        QString title; // a section title row's
        DocumentRow document;
    };

    void rebuild();

    DocumentsModel &m_model;
    QList<Entry> m_entries;
    QHash<QString, int> m_rowOfIdentifier;
};
