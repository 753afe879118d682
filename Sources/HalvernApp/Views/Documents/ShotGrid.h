#pragma once

// The middle column for a screenshot place: a progress indicator until the first load, then
// the tiles of the model's visible screenshots under the place's title and count, else the
// search view or "No Screenshots". A click selects one tile, Ctrl-click toggles one, a click
// on empty space clears; Space toggles the quick look, a double-click opens the file and a
// right-click shows the tile's menu. The toast shows the model's messages here too. The
// window frame makes a new grid on each switch into a screenshot place. UI thread.

#include "HalvernApp/Platform/FileActions.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernApp/Views/Documents/EmptyState.h"
#include "HalvernApp/Views/PreviewPanel.h"
#include "HalvernApp/Documents/DocumentsModel.h"
#include "HalvernApp/Documents/FileListMenu.h"

#include <QPointer>
#include <QWidget>

class QMenu;
class QStackedLayout;
class ShotTileArea;
class Toast;

class ShotGrid : public QWidget
{
    Q_OBJECT

public:
    explicit ShotGrid(DocumentsModel &model, QWidget *parent = nullptr, FileActions &files = FileActions::shared());
    ~ShotGrid() override;

    enum class Showing { loading, grid, empty };
    Showing showing() const;

    // The header: the place's title ("Screenshots" without one) and the count line,
    // "1,204 screenshots. Each one is labelled and filed as you take it." when each one is
    // labelled and organising is on, else how many are labelled ("12 screenshots, 3
    // labelled."), or, while the search field holds any text, "1 screenshot match".
    QString title() const;
    static QString line(qsizetype count, qsizetype labelled, bool organising, const QString &query);
    // The search view for any text in the search field, naming the place searched, else
    // "No Screenshots" with the folders Tallowin looks in.
    static EmptyState::Content emptyContent(const QString &query, const std::optional<FilesPlace> &place,
                                            const AppSettings &settings);

    // A click on a tile: Ctrl toggles it in the selection, anything else selects only it.
    void select(const ListedRecord &shot, Qt::KeyboardModifiers modifiers);
    // The tile's menu. Every entry acts on shot alone except the trash entry, which takes
    // the selection when it holds shot, else shot alone.
    QList<FileListMenu::Entry> menuEntries(const ListedRecord &shot, const QSet<QString> &selection);
    // The same as a menu; the caller owns it.
    QMenu *menu(const ListedRecord &shot, QWidget *parent = nullptr);
    // Space: closes the quick look when it is open, else opens it on the first selected
    // screenshot; false (the key passes on) when no selected identifier is a loaded one.
    bool toggleQuickLook();
    void showQuickLook(const QString &path);

    ShotTileArea *tiles() const { return m_tiles; }
    EmptyState *emptyState() const { return m_empty; }
    Toast *toast() const { return m_toast; }
    PreviewPanel *quickLook() const { return m_quickLook; }

signals:
    // A tile's menu was opened (tests and shots reach it here).
    void menuShown(QMenu *menu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    std::optional<ListedRecord> firstSelected() const;

    DocumentsModel &m_model;
    FileActions &m_files;
    QStackedLayout *m_pages;
    ShotTileArea *m_tiles;
    EmptyState *m_empty;
    Toast *m_toast;
    QPointer<PreviewPanel> m_quickLook;
};
