/*
 * Works out the rows of places from the model, draws them and keeps the highlighted row in step
 * with the model's place. Changed counts or screenshots lead to rebuild, which refills the items
 * only when the fresh rows differ from m_rows; a changed place leads to selectPlace. A click goes
 * the other way: the current row's stored position finds its entry in m_rows, whose place goes to
 * the model. m_syncing is set while the code itself changes items or selection, so that these
 * changes are not taken for a choice. Items and m_rows must change together, or the positions
 * point at the wrong entry.
 */
#include "HalvernApp/Views/Documents/Sidebar.h"

#include "HalvernApp/Views/Documents/DocumentsFonts.h"
#include "HalvernApp/Presentation/LabelPresentation.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Symbols.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace {

constexpr int placeRole = Qt::UserRole + 1; // the row's position in rows()
constexpr int badgeRole = Qt::UserRole + 2;
constexpr int headerRole = Qt::UserRole + 3;

// Draws a row entirely by itself from the item's roles and never calls the base class's paint, so
// a selection or focus look from the widget style does not appear.
class SidebarDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // The width of 0 leaves the width to the list, which stretches its rows across the
        // viewport.
        return {0, index.data(headerRole).toBool() ? 30 : 28};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view uses one painter for its rows, so each way out of this method must restore it,
        // the early return for headers included.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect rect = option.rect.adjusted(8, 1, -8, -1);
        if (index.data(headerRole).toBool()) {
            painter->setFont(DocumentsFonts::sectionTitle());
            painter->setPen(AppPalette::secondaryText(option.palette));
            painter->drawText(rect.adjusted(6, 0, 0, -3), Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
            painter->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect), 6, 6);
            painter->fillPath(path, AppPalette::primaryFill(option.palette, 0.12));
        }
        const QColor text = option.palette.color(QPalette::Text);
        const int symbolSize = 16;
        const QRect symbol(rect.left() + 6, rect.center().y() - symbolSize / 2 + 1, symbolSize, symbolSize);
        // The decoration role holds a symbol's name, not an icon; the pixmap is made here for the
        // palette's highlight colour and the screen's pixel ratio.
        painter->drawPixmap(symbol, Symbols::pixmap(index.data(Qt::DecorationRole).toString(), symbolSize,
                                                    option.palette.color(QPalette::Highlight),
                                                    painter->device()->devicePixelRatioF()));
        // The right edge left for the title; a badge moves it to the left.
        int right = rect.right() - 6;
        const qint64 badge = index.data(badgeRole).toLongLong();
        painter->setFont(DocumentsFonts::body());
        if (badge > 0) {
            const QString count = QLocale().toString(badge);
            // Set before measuring, because fontMetrics() follows the painter's current font. The
            // body font comes back afterwards, for drawing and eliding the title.
            painter->setFont(DocumentsFonts::callout(QFont::DemiBold));
            // At least 20 wide, so a short count still gets a pill: a digit 7 wide gives 19 and is
            // raised to 20, while a count 21 wide gives 33.
            const int width = qMax(20, painter->fontMetrics().horizontalAdvance(count) + 12);
            // QRect's right edge is the last pixel inside, hence the + 1: with right at 200 and a
            // width of 20 the pill starts at 181. The title's limit then becomes 174.
            const QRectF pill(right - width + 1, rect.center().y() - 8, width, 16);
            QPainterPath path;
            path.addRoundedRect(pill, 8, 8);
            painter->fillPath(path, AppPalette::primaryFill(option.palette, 0.1));
            painter->setPen(AppPalette::secondaryText(option.palette));
            painter->drawText(pill, Qt::AlignCenter, count);
            right -= width + 6;
            painter->setFont(DocumentsFonts::body());
        }
        painter->setPen(text);
        const QRect title(symbol.right() + 8, rect.top(), right - symbol.right() - 8, rect.height());
        painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, title.width()));
        painter->restore();
    }
};

Sidebar::Row placeRow(const FilesPlace &place, qint64 badge = 0)
{
    return {place, place.title(), place.symbol(), badge};
}

}

Sidebar::Sidebar(DocumentsModel &model, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_items(new QStandardItemModel(this))
{
    setModel(m_items);
    setItemDelegate(new SidebarDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Connected after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one. A header is enabled and can become current, but it has
    // no place, so choosing it sets nothing.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (m_syncing || !current.isValid())
            return;
        const Row &row = m_rows.at(current.data(placeRole).toInt());
        if (row.place)
            m_model.setPlace(row.place);
    });
    // These signals may come without any change to the rows, which is cheap because rebuild then
    // returns early.
    for (auto changed : {&DocumentsModel::countsChanged, &DocumentsModel::shotsChanged,
                         &DocumentsModel::shotCountsChanged})
        connect(&m_model, changed, this, &Sidebar::rebuild);
    connect(&m_model, &DocumentsModel::placeChanged, this, &Sidebar::selectPlace);
    rebuild();
}

// Reads the model and changes nothing, so rebuild can compare the result with what is shown.
// Without clean-up documents or screenshots, and with one kind in use, it gives seven rows: five
// places, the "Kinds" header and that kind.
QList<Sidebar::Row> Sidebar::rows(const DocumentsModel &model)
{
    const DocumentsModel::Counts &counts = model.counts();
    QList<Row> rows;
    rows.append(placeRow(FilesPlace::ready(), counts.value(FilesPlace::ready())));
    rows.append(placeRow(FilesPlace::notSure(), counts.value(FilesPlace::notSure())));
    rows.append(placeRow(FilesPlace::comingUp(), counts.value(FilesPlace::comingUp())));
    if (counts.value(FilesPlace::cleanUp()) >= 1)
        rows.append(placeRow(FilesPlace::cleanUp(), counts.value(FilesPlace::cleanUp())));
    rows.append(placeRow(FilesPlace::recent()));
    rows.append(placeRow(FilesPlace::all()));
    // The heading stands only over kinds there are.
    QList<Row> kinds;
    for (Screenshot::Category label : FilesPlace::kinds) {
        if (counts.value(FilesPlace::kind(label)) > 0)
            kinds.append(placeRow(FilesPlace::kind(label)));
    }
    if (!kinds.isEmpty()) {
        rows.append({std::nullopt, QStringLiteral("Kinds"), QString(), 0});
        rows.append(kinds);
    }
    // The section depends on the loaded screenshots but its label rows on the label counts, so a
    // change of either has to reach rebuild.
    if (!model.shots().isEmpty()) {
        rows.append({std::nullopt, QStringLiteral("Screenshots"), QString(), 0});
        rows.append({FilesPlace::shots(), QStringLiteral("All Screenshots"), QStringLiteral("camera.viewfinder"), 0});
        for (Screenshot::Category label : labelOrder()) {
            if (model.shotCounts().value(label) > 0)
                rows.append({FilesPlace::shots(label), shortName(label), symbol(label), 0});
        }
    }
    return rows;
}

void Sidebar::rebuild()
{
    // Equal rows leave the items alone, and with them the selection and the scroll position.
    const QList<Row> next = rows(m_model);
    if (next == m_rows)
        return;
    // From here until the items are refilled, the old items' positions do not match the new
    // m_rows; the flag keeps the currentChanged handler from looking one up.
    m_syncing = true;
    m_rows = next;
    m_items->clear();
    for (qsizetype position = 0; position < m_rows.size(); ++position) {
        const Row &row = m_rows.at(position);
        auto *item = new QStandardItem(row.title);
        item->setData(int(position), placeRole);
        item->setData(row.symbol, Qt::DecorationRole);
        item->setData(row.badge, badgeRole);
        item->setData(!row.place, headerRole);
        // A header stays enabled but cannot be selected, so it never gets the selection's
        // background.
        item->setFlags(row.place ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
        m_items->appendRow(item);
    }
    m_syncing = false;
    // Clearing the items lost the selection, so it is set again from the model. This comes last
    // because selectPlace ends by setting m_syncing to false.
    selectPlace();
}

void Sidebar::selectPlace()
{
    m_syncing = true;
    // Clears the current row as well as the selection. currentChanged comes only on a change, so a
    // row left current without a highlight would ignore the next click on it.
    selectionModel()->clear();
    for (qsizetype position = 0; position < m_rows.size(); ++position) {
        if (m_rows.at(position).place && m_rows.at(position).place == m_model.place()) {
            const QModelIndex index = m_items->index(int(position), 0);
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            break;
        }
    }
    m_syncing = false;
    viewport()->update();
}
