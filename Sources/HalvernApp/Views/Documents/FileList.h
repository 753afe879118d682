#pragma once

// The middle column of the documents window for a document place: a progress indicator
// until the first load, then the list (header, section titles, rows) while documents are
// visible, else the empty state. Its selection is the model's, both ways. Double-click or
// Enter opens the selected documents, Space toggles the preview at one of them, a
// right-click shows the menu; the rename and "Why this name?" sheets open over the window
// and the toast shows the model's messages. UI thread.

#include "HalvernApp/Platform/FileActions.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernApp/Views/Documents/EmptyState.h"
#include "HalvernApp/Views/PreviewPanel.h"
#include "HalvernApp/Documents/DocumentsModel.h"
#include "HalvernApp/Documents/FileListMenu.h"

#include <QKeySequence>
#include <QPointer>
#include <QWidget>

class DocumentListModel;
class FileRowDelegate;
class Header;
class PreviewPanel;
class QListView;
class QMenu;
class QStackedLayout;
class Toast;

class FileList : public QWidget
{
    Q_OBJECT

public:
    explicit FileList(DocumentsModel &model, QWidget *parent = nullptr, FileActions &files = FileActions::shared());
    ~FileList() override;

    enum class Showing { loading, list, empty };
    Showing showing() const;

    // The empty state for the model as it is now, naming the document folders of the settings.
    static EmptyState::Content emptyContent(const DocumentsModel &model, const AppSettings &settings);
    // Where a menu opens: the keys that do an entry's work differ.
    enum class Surface { list, grid };
    // The key that does the work of a menu entry where the menu opens, shown beside it;
    // empty where no key does.
    static QKeySequence shortcutHint(const QString &title, Surface surface);
    // A menu built from entries, with their working keys as hints; the caller owns it.
    static QMenu *buildMenu(const QList<FileListMenu::Entry> &entries, QWidget *parent = nullptr,
                            Surface surface = Surface::list);

    // The identifiers a right-click at a point of the list passes: the selection on a
    // selected row, that row alone on another, none elsewhere.
    QStringList contextIdentifiers(const QPoint &viewportPoint) const;
    QList<FileListMenu::Entry> menuEntries(const QStringList &identifiers);

    // Opens every selected document (double-click, Enter).
    void openSelected();
    // Space: toggles the quick look; false (the key passes on) without a selected document.
    bool toggleQuickLook();
    void showQuickLook(const DocumentRow &row);
    void showWhy(const DocumentRow &row);
    void showRename(const DocumentRow &row);

    QListView *view() const { return m_view; }
    DocumentListModel *rows() const { return m_rows; }
    FileRowDelegate *delegate() const { return m_delegate; }
    EmptyState *emptyState() const { return m_empty; }
    Toast *toast() const { return m_toast; }
    PreviewPanel *quickLook() const { return m_quickLook; }

signals:
    // A sheet was opened (tests and shots reach it here).
    void sheetShown(QDialog *sheet);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void rowsReset();
    void selectFromModel();
    void selectionToModel();
    // Identifiers of the selected documents, in list order.
    QStringList selectedIdentifiers() const;

    DocumentsModel &m_model;
    FileActions &m_files;
    QStackedLayout *m_pages;
    QListView *m_view;
    DocumentListModel *m_rows;
    FileRowDelegate *m_delegate;
    QPointer<Header> m_header;
    EmptyState *m_empty;
    Toast *m_toast;
    QPointer<PreviewPanel> m_quickLook;
    bool m_syncing = false;
};
