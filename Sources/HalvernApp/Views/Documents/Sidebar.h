#pragma once

// The places column of the documents window: the fixed places (Clean Up only while it holds
// documents), "Kinds" with each label place that holds documents, and "Screenshots" while any
// are loaded, with All Screenshots and each label that has some. Badges count what needs the
// person. Choosing a row sets the model's place; a row that goes away while it is the place
// leaves the place as it is and highlights nothing. UI thread.

#include "HalvernApp/Documents/DocumentsModel.h"

#include <QListView>

class QStandardItemModel;

class Sidebar : public QListView
{
    Q_OBJECT

public:
    explicit Sidebar(DocumentsModel &model, QWidget *parent = nullptr);

    struct Row
    {
        std::optional<FilesPlace> place; // none for a section header
        QString title;
        QString symbol;
        qint64 badge = 0; // 0 is not drawn

        bool operator==(const Row &) const = default;
    };
    // The rows for the model as it is now, top to bottom.
    static QList<Row> rows(const DocumentsModel &model);
    const QList<Row> &shownRows() const { return m_rows; }

private:
    void rebuild();
    void selectPlace();

    DocumentsModel &m_model;
    QStandardItemModel *m_items;
    QList<Row> m_rows;
    bool m_syncing = false;
};
