/*
 * Measures and draws the list's rows and handles clicks on the buttons it paints in them. The
 * buttons are not widgets: reviewButtons works out their rectangles, paintDocument draws them and
 * editorEvent tests clicks against the same rectangles. The header row is a real widget that the
 * view places, so it is measured here but not painted. Thumbnails load in the background: paint
 * asks preview for one, a miss starts loadPreview, and its end repaints the viewport so that the
 * next paint finds the picture in the cache. Scrolling cancels the requests still pending.
 */
#include "HalvernApp/Views/Documents/FileRowDelegate.h"

#include "HalvernApp/Views/Documents/DocumentsFonts.h"
#include "HalvernApp/Presentation/DocKindChoices.h"
#include "HalvernApp/Presentation/FileRowPresentation.h"
#include "HalvernApp/Previews/Thumbs.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/FileIcons.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Views/PagePreview.h"
#include "HalvernApp/Documents/DocumentListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace {

constexpr int previewWidth = 30;
constexpr int previewHeight = 38;
constexpr int buttonHeight = 20;
constexpr int buttonSpacing = 6;
constexpr int menuButtonWidth = 26;

// The parameters are taken by value because the coroutine outlives the call that started it. The
// loaded image itself is not used here; painting reads it from the cache.
QCoro::Task<> loadPreview(QPointer<QAbstractItemView> view, QString path, PreviewRequestToken token,
                          std::function<void()> done)
{
    co_await Thumbs::shared().image(path, previewWidth, previewHeight, token);
    // The view may have been destroyed during the wait, and the delegate, its child, with it.
    if (!view)
        co_return;
    // Runs before the repaint is asked for, so that by the next paint the finished request no
    // longer counts as pending.
    done();
    view->viewport()->update();
}

QColor textColour(const QStyleOptionViewItem &option, bool secondary)
{
    // Selected rows are filled with the highlight colour, so main and secondary text both switch
    // to the colour meant to be read on it.
    if (option.state & QStyle::State_Selected)
        return option.palette.color(QPalette::HighlightedText);
    return secondary ? AppPalette::secondaryText(option.palette) : option.palette.color(QPalette::Text);
}

}

FileRowDelegate::FileRowDelegate(DocumentsModel &model, DocumentListModel &rows, QAbstractItemView &view)
    : QStyledItemDelegate(&view)
    , m_model(model)
    , m_rows(rows)
    , m_view(&view)
{
    // Previews asked for rows scrolled past are not decoded; rows still in view ask again.
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, &FileRowDelegate::dropPreviewRequests);
}

// The header's height depends on the list's width, so whoever changes that width must have the
// rows laid out again. Until the header widget is set, 64 stands in for its height.
QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    switch (m_rows.kindAt(index.row())) {
    case DocumentListModel::RowKind::header:
        // The header's line wraps in a narrow list.
        if (QWidget *header = m_view ? m_view->indexWidget(index) : nullptr) {
            const int width = m_view->viewport()->width();
            return {0, header->hasHeightForWidth() ? header->heightForWidth(width) : header->sizeHint().height()};
        }
        return {0, 64};
    // No width of their own: rows take the list's.
    case DocumentListModel::RowKind::sectionTitle:
        return {0, titleHeight};
    case DocumentListModel::RowKind::document:
        return {0, documentHeight};
    }
    return {};
}

void FileRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    switch (m_rows.kindAt(index.row())) {
    case DocumentListModel::RowKind::header:
        return;
    case DocumentListModel::RowKind::sectionTitle:
        paintTitle(painter, option, index.data(Qt::DisplayRole).toString());
        return;
    case DocumentListModel::RowKind::document:
        paintDocument(painter, option, m_rows.documentAt(index.row()));
        return;
    }
}

void FileRowDelegate::paintTitle(QPainter *painter, const QStyleOptionViewItem &option, const QString &title) const
{
    painter->save();
    painter->setFont(DocumentsFonts::sectionTitle());
    painter->setPen(AppPalette::secondaryText(option.palette));
    // Eight pixels above and two below, with the text at the bottom, put the title nearer to the
    // rows it heads than to those before it.
    const QRect area = option.rect.adjusted(inset, 8, -inset, -2);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignBottom,
                      painter->fontMetrics().elidedText(title, Qt::ElideRight, area.width()));
    painter->restore();
}

// Shared by painting and editorEvent. The row must be in review and either under the pointer or in
// the model's selection, so the buttons of a selected row stay when the pointer leaves.
bool FileRowDelegate::showsReviewControls(const QStyleOptionViewItem &option, const DocumentRow &row) const
{
    return row->facts.status == FileFacts::Status::review
        && ((option.state & QStyle::State_MouseOver) || m_model.selection().contains(row.id()));
}

// Lays the buttons out from the right edge but returns them from left to right: up to two guesses,
// then the menu button, which has no kind. The menu button is there even without cached guesses,
// so the list is never empty and callers may use first().
QList<FileRowDelegate::ReviewButton> FileRowDelegate::reviewButtons(const QRect &rowRect, const DocumentRow &row) const
{
    QList<ReviewButton> buttons;
    const int top = rowRect.top() + (rowRect.height() - buttonHeight) / 2;
    int right = rowRect.right() - inset;
    // QRect::right() is the last pixel inside, hence the + 1. With right at 380 the menu button
    // covers 355 to 380 and right moves to 348; a guess 60 wide then covers 289 to 348, leaving
    // the 6 free pixels 349 to 354 between them.
    buttons.append(ReviewButton{QRect(right - menuButtonWidth + 1, top, menuButtonWidth, buttonHeight), std::nullopt,
                                QString()});
    right -= menuButtonWidth + buttonSpacing;
    const QFontMetrics metrics(DocumentsFonts::callout());
    const QList<DocKind> guesses = m_model.cachedGuesses(row.id()).value_or(QList<DocKind>());
    // The first guess stands leftmost, so the two are laid out from the second.
    for (qsizetype position = qMin<qsizetype>(2, guesses.size()) - 1; position >= 0; --position) {
        const QString title = choiceLabel(guesses.at(position));
        // Measured in the callout font, which paintDocument also sets before drawing the titles;
        // another font there could cut them off. The 16 leaves 8 pixels on each side.
        const int width = metrics.horizontalAdvance(title) + 16;
        buttons.insert(0, ReviewButton{QRect(right - width + 1, top, width, buttonHeight), guesses.at(position), title});
        right -= width + buttonSpacing;
    }
    return buttons;
}

void FileRowDelegate::paintDocument(QPainter *painter, const QStyleOptionViewItem &option, const DocumentRow &row) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    // The fill reaches 10 pixels beyond the content on both sides, and the half pixel at top and
    // bottom leaves a thin gap between neighbouring selected rows.
    const QRectF background = QRectF(rect).adjusted(inset - 10, 0.5, -(inset - 10), -0.5);
    if (option.state & QStyle::State_Selected) {
        QPainterPath path;
        path.addRoundedRect(background, 6, 6);
        painter->fillPath(path, option.palette.color(QPalette::Highlight));
    } else if (option.state & QStyle::State_MouseOver) {
        QPainterPath path;
        path.addRoundedRect(background, 6, 6);
        painter->fillPath(path, AppPalette::primaryFill(option.palette, 0.05));
    }

    const QRectF card(rect.left() + inset, rect.top() + (rect.height() - previewHeight) / 2.0, previewWidth,
                      previewHeight);
    // A file without a picture shows its icon, drawn now so it follows the palette.
    const std::optional<PreviewImage> picture = preview(row->item.filePath);
    // Taking 4 pixels off the top and bottom turns the 30 by 38 card into a 30 by 30 square for
    // the icon.
    if (picture && picture->isIcon)
        FileIcons::paint(*painter, card.toRect().adjusted(0, 4, 0, -4), row->item.filePath, option.palette);
    else
        PagePreview::paint(*painter, card, picture);

    // The trailing element first: the texts take the room it leaves.
    const std::optional<FilesPlace> place = m_model.place();
    const FileRowPresentation::Trailing trailing
        = FileRowPresentation::trailing(*row, place.value_or(FilesPlace::all()));
    // Each case below moves textRight to the left of what it draws, and the name and detail are
    // cut to fit before it.
    int textRight = rect.right() - inset;
    const QFont callout = DocumentsFonts::callout();
    const QFontMetrics calloutMetrics(callout);
    const QColor secondary = textColour(option, true);
    painter->setFont(callout);
    switch (trailing.kind) {
    case FileRowPresentation::Trailing::Kind::destination: {
        const int width = calloutMetrics.horizontalAdvance(trailing.text);
        const QRect text(textRight - width + 1, rect.top(), width, rect.height());
        painter->setPen(secondary);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignRight, trailing.text);
        const int symbolSize = 12;
        const QRect symbol(text.left() - 4 - symbolSize, rect.top() + (rect.height() - symbolSize) / 2, symbolSize,
                           symbolSize);
        painter->drawPixmap(symbol, Symbols::pixmap(QStringLiteral("arrow.turn.down.right"), symbolSize, secondary,
                                                    painter->device()->devicePixelRatioF()));
        // With textRight at 380 and a text 80 wide, the text starts at 301, the symbol at 301 - 4
        // - 12 = 285, and the room for the name ends at 285 - 16 = 269.
        textRight = symbol.left() - 16;
        break;
    }
    case FileRowPresentation::Trailing::Kind::amount: {
        const int width = calloutMetrics.horizontalAdvance(trailing.text);
        painter->setPen(secondary);
        painter->drawText(QRect(textRight - width + 1, rect.top(), width, rect.height()), Qt::AlignVCenter | Qt::AlignRight,
                          trailing.text);
        textRight -= width + 16;
        break;
    }
    case FileRowPresentation::Trailing::Kind::review:
        // While the buttons are hidden textRight stays as it is, so the name has the full width
        // and shortens when they appear.
        if (showsReviewControls(option, row)) {
            const QList<ReviewButton> buttons = reviewButtons(rect, row);
            for (const ReviewButton &button : buttons) {
                QPainterPath shape;
                shape.addRoundedRect(QRectF(button.rect).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
                painter->fillPath(shape, option.palette.color(QPalette::Button));
                painter->setPen(QPen(AppPalette::separator(option.palette), 1));
                painter->drawPath(shape);
                painter->setPen(option.palette.color(QPalette::ButtonText));
                if (button.kind) {
                    painter->drawText(button.rect, Qt::AlignCenter, button.title);
                } else {
                    const int symbolSize = 14;
                    const QRect symbol(button.rect.center().x() - symbolSize / 2 + 1,
                                       button.rect.center().y() - symbolSize / 2 + 1, symbolSize, symbolSize);
                    painter->drawPixmap(symbol, Symbols::pixmap(QStringLiteral("ellipsis"), symbolSize,
                                                                option.palette.color(QPalette::ButtonText),
                                                                painter->device()->devicePixelRatioF()));
                }
            }
            // The first button is the leftmost one, so the texts end 16 pixels before it.
            textRight = buttons.first().rect.left() - 16;
        }
        break;
    case FileRowPresentation::Trailing::Kind::none:
        break;
    }

    const int textLeft = int(card.right()) + 12;
    // In a very narrow list the trailing element can reach past the start of the text; the width
    // then stays at 0 instead of going negative.
    const int textWidth = qMax(0, textRight - textLeft);
    const std::optional<QString> detail = FileRowPresentation::detail(
        *row, place.value_or(FilesPlace::all()), m_model.cachedGuesses(row.id()).value_or(QList<DocKind>()),
        m_model.cleanReason(row.id()), m_model.timers().now());
    const QString title = FileRowPresentation::withoutExtension(
        FileRowPresentation::shownName(*row, place.value_or(FilesPlace::all())));

    const QFont titleFont = DocumentsFonts::body(QFont::Medium);
    const QFontMetrics titleMetrics(titleFont);
    // One or two lines are centred as a block. With a title 16 high and a detail 14 high the block
    // is 16 + 2 + 14 = 32, which in a row 50 high starts 9 pixels down; the title alone would
    // start 17 down.
    const int lines = titleMetrics.height() + (detail ? 2 + calloutMetrics.height() : 0);
    int top = rect.top() + (rect.height() - lines) / 2;
    painter->setFont(titleFont);
    painter->setPen(textColour(option, false));
    painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
    if (detail) {
        top += titleMetrics.height() + 2;
        painter->setFont(callout);
        painter->setPen(secondary);
        // Cut in the middle so both ends of the detail stay readable, whereas the title loses its
        // end.
        painter->drawText(QRect(textLeft, top, textWidth, calloutMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          calloutMetrics.elidedText(*detail, Qt::ElideMiddle, textWidth));
    }
    painter->restore();
}

// Returning false leaves the event to the view's usual handling, and true marks it as used by a
// button. Anything but a left click on a document row that shows its buttons is left alone.
bool FileRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease
        && event->type() != QEvent::MouseButtonDblClick)
        return false;
    if (m_rows.kindAt(index.row()) != DocumentListModel::RowKind::document)
        return false;
    const DocumentRow row = m_rows.documentAt(index.row());
    if (!showsReviewControls(option, row))
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    for (const ReviewButton &button : reviewButtons(option.rect, row)) {
        if (!button.rect.contains(mouse->position().toPoint()))
            continue;
        // The work waits for the release; a press or double-click on a button is taken without
        // acting, so one click does not relabel twice.
        if (event->type() == QEvent::MouseButtonRelease) {
            if (button.kind) {
                m_model.relabel(row, *button.kind);
            } else if (m_view) {
                QMenu *menu = kindMenu(row, m_view);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                // The button's rectangle is in viewport coordinates, so the viewport maps it to
                // the screen; the menu opens at the button's lower left corner.
                menu->popup(m_view->viewport()->mapToGlobal(button.rect.bottomLeft()));
                emit kindMenuShown(menu);
            }
        }
        return true;
    }
    return false;
}

// The entries hold the row by value because the menu is answered after this call has returned. The
// delegate is their context object, so they are disconnected if it is destroyed first.
QMenu *FileRowDelegate::kindMenu(const DocumentRow &row, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (DocKind kind : choosableKinds())
        menu->addAction(choiceLabel(kind), this, [this, row, kind] { m_model.relabel(row, kind); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Leave Where It Is"), this, [this, row] { m_model.leave({row.id()}); });
    return menu;
}

// Answers at once, as it is called while painting: the cached picture, or nothing while one is
// loading. A row is painted many times before its picture arrives, so m_requests keeps it to one
// pending request for each path.
std::optional<PreviewImage> FileRowDelegate::preview(const QString &path) const
{
    if (std::optional<PreviewImage> cached = Thumbs::shared().cached(path, previewWidth))
        return cached;
    if (m_requests.contains(path))
        return std::nullopt;
    const PreviewRequestToken token = makePreviewRequestToken();
    // Noted before the load starts, because the coroutine runs straight away up to its first wait.
    // If it finished there, the callback would find no entry to remove, and one added afterwards
    // would block this path until the next scroll.
    m_requests.insert(path, token);
    QPointer<const FileRowDelegate> self(this);
    loadPreview(m_view, path, token, [self, path, token] {
        // Scrolling may have dropped this request and a later paint asked again for the same path.
        // The entry then holds the newer token, and the late end of the old load must not remove
        // it.
        if (self && self->m_requests.value(path) == token)
            self->m_requests.remove(path);
    });
    return std::nullopt;
}

// Setting a token tells the load that shares it that it is no longer wanted. Clearing the map
// matters as much: a path left in it would count as pending, and preview would not ask again for a
// row still in view.
void FileRowDelegate::dropPreviewRequests()
{
    for (const PreviewRequestToken &token : std::as_const(m_requests))
        token->store(true);
    m_requests.clear();
}
