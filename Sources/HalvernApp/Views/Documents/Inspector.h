#pragma once

// The pane beside the list that shows what was read from the one selected document: its
// preview (double-click opens the file), new and current name, the facts, "File Now",
// "Rename…" and "Show in File Manager" as its status allows, and "Why this name?". With no
// document, or several, a placeholder. Rebuilt from the model on every change. UI thread.

#include "HalvernApp/Platform/FileActions.h"
#include "HalvernApp/Documents/DocumentsModel.h"

#include <QWidget>

class EmptyState;
class QStackedLayout;
class QVBoxLayout;

class Inspector : public QWidget
{
    Q_OBJECT

public:
    explicit Inspector(DocumentsModel &model, QWidget *parent = nullptr, FileActions &files = FileActions::shared());

    // The facts shown, label and value, in order; absent and empty values have no row.
    static QList<std::pair<QString, QString>> facts(const ListedRow &row);
    // The folder the document is in (filed) or goes to (proposed); none otherwise.
    static std::optional<QString> folder(const ListedRow &row);
    // The buttons for the document's status, in order.
    static QStringList actions(const ListedRow &row);

    // The document shown; none while a placeholder shows.
    std::optional<DocumentRow> shown() const { return m_shown; }
    EmptyState *placeholder() const { return m_placeholder; }

signals:
    void sheetShown(QDialog *sheet);

private:
    void refresh();
    void showDocument(const DocumentRow &row);

    DocumentsModel &m_model;
    FileActions &m_files;
    QStackedLayout *m_pages;
    EmptyState *m_placeholder;
    QWidget *m_content;
    QVBoxLayout *m_column;
    std::optional<DocumentRow> m_shown;
};
