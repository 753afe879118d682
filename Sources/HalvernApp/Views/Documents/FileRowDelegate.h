#pragma once

// Draws the rows of the document list without a widget per row: a document's page preview,
// title, detail line and trailing element (where it goes, its amount, or for a document
// under review, while hovered or selected, up to two guess buttons and the kind menu), and
// the section title rows. The review buttons are hit-tested here. Drawing reads only the
// preview cache and the model's guess cache; previews not cached yet load in the
// background and the row is drawn again. UI thread.

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernApp/Previews/PreviewImage.h"
#include "HalvernApp/Documents/DocumentRow.h"

#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>

class DocumentListModel;
class DocumentsModel;
class QAbstractItemView;
class QMenu;

class FileRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int documentHeight = 44; // the 38-point preview and 3 above and below
    static constexpr int titleHeight = 28;
    // Where the rows' content starts: the screenshot grid's side margin, so both line up
    // with the header's title.
    static constexpr int inset = 22;

    FileRowDelegate(DocumentsModel &model, DocumentListModel &rows, QAbstractItemView &view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // One control of a review row's trailing group.
    struct ReviewButton
    {
        QRect rect;
        std::optional<DocKind> kind; // a guess button's kind; none for the kind menu
        QString title;
    };
    // Where a review row's controls are drawn, right to left from the row's trailing edge.
    QList<ReviewButton> reviewButtons(const QRect &rowRect, const DocumentRow &row) const;
    // The menu behind the "ellipsis": every choosable kind, a divider, "Leave Where It Is".
    QMenu *kindMenu(const DocumentRow &row, QWidget *parent);
    // Shows review controls on a row while it is hovered or selected.
    bool showsReviewControls(const QStyleOptionViewItem &option, const DocumentRow &row) const;

signals:
    // The kind menu is open (tests look at it); it closes by itself.
    void kindMenuShown(QMenu *menu);

private:
    void paintDocument(QPainter *painter, const QStyleOptionViewItem &option, const DocumentRow &row) const;
    void paintTitle(QPainter *painter, const QStyleOptionViewItem &option, const QString &title) const;
    std::optional<PreviewImage> preview(const QString &path) const;
    void dropPreviewRequests();

    DocumentsModel &m_model;
    DocumentListModel &m_rows;
    QPointer<QAbstractItemView> m_view;
    mutable QHash<QString, PreviewRequestToken> m_requests; // previews loading, by path
};
