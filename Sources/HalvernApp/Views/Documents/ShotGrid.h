#pragma once

// The middle column for a screenshot place: a progress indicator until the first load, the
// tiles of the screenshots shown (the 520-pixel thumbnail, its title and label) under the
// place's title and count, else the search view or "No Screenshots". Tiles are painted by
// a delegate of an icon-mode list, so only those in view are drawn; a click selects one,
// Ctrl-click toggles one, a click on empty space clears; Space toggles the quick look and a
// double-click opens the file. The toast shows the model's messages here too. UI thread.

#include "Platform/FileActions.h"
#include "Window/DocumentsModel.h"

#include <QPointer>
#include <QWidget>

class EmptyState;
class PreviewPanel;
class QLabel;
class QListView;
class QStackedLayout;
class QStandardItemModel;
class Toast;

class ShotGrid : public QWidget
{
    Q_OBJECT

public:
    explicit ShotGrid(DocumentsModel &model, QWidget *parent = nullptr, FileActions &files = FileActions::shared());
    ~ShotGrid() override;

    // "1 screenshot. Each one is labelled and filed as you take it.", or "… match" while searching.
    static QString line(const DocumentsModel &model);
    QListView *view() const { return m_view; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void rebuild();
    void selectionToModel();

    DocumentsModel &m_model;
    FileActions &m_files;
    QStackedLayout *m_pages;
    QListView *m_view;
    QStandardItemModel *m_items;
    QLabel *m_title;
    QLabel *m_line;
    EmptyState *m_empty;
    Toast *m_toast;
    QPointer<PreviewPanel> m_quickLook;
    bool m_syncing = false;
};
