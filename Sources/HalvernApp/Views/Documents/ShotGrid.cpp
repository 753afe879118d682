#include "ShotGrid.h"

#include "DocumentsFonts.h"
#include "EmptyState.h"
#include "Presentation/DisplayFormat.h"
#include "Presentation/LabelPresentation.h"
#include "Previews/ThumbnailCache.h"
#include "Spinner.h"
#include "Style/AppPalette.h"
#include "Support/StoredForms.h"
#include "Toast.h"
#include "Views/PreviewPanel.h"
#include "Views/Thumbnail.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int identifierRole = Qt::UserRole + 1;
constexpr int tileWidth = 220;
constexpr int thumbnailPixels = 520;

QCoro::Task<> loadThumbnail(QPointer<QListView> view, QString path)
{
    co_await ThumbnailCache::shared().load(path, thumbnailPixels);
    if (view)
        view->viewport()->update();
}

class TileDelegate : public QStyledItemDelegate
{
public:
    TileDelegate(DocumentsModel &model, QListView *view)
        : QStyledItemDelegate(view)
        , m_model(model)
        , m_view(view)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {tileWidth, int(tileWidth / 1.6) + 44};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const std::optional<Screenshot> shot = m_model.shot(index.data(identifierRole).toString());
        if (!shot)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF tile = QRectF(option.rect).adjusted(6, 6, -6, -6);
        const QRectF frame(tile.left(), tile.top(), tile.width(), tile.width() / 1.6);
        const std::optional<QImage> image = ThumbnailCache::shared().cached(shot->filePath, thumbnailPixels);
        if (!image && !m_requested.contains(shot->filePath)) {
            m_requested.insert(shot->filePath);
            loadThumbnail(m_view, shot->filePath);
        }
        QPainterPath clip;
        clip.addRoundedRect(frame, 8, 8);
        painter->save();
        painter->setClipPath(clip);
        Thumbnail::paint(*painter, frame, option.palette, image ? &*image : nullptr);
        painter->restore();
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(QPen(selected ? option.palette.color(QPalette::Highlight) : AppPalette::separator(option.palette),
                             selected ? 3 : 1));
        painter->drawPath(clip);

        painter->setFont(DocumentsFonts::body(QFont::Medium));
        painter->setPen(option.palette.color(QPalette::Text));
        const QRectF title(tile.left() + 2, frame.bottom() + 6, tile.width() - 4, 18);
        painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(displayTitle(*shot), Qt::ElideRight, int(title.width())));
        const QRectF dot(tile.left() + 3, title.bottom() + 6, 7, 7);
        painter->setBrush(tint(shot->category));
        painter->setPen(Qt::NoPen);
        painter->drawEllipse(dot);
        painter->setFont(DocumentsFonts::caption());
        painter->setPen(AppPalette::secondaryText(option.palette));
        QStringList parts;
        if (shot->category != Screenshot::Category::unknown)
            parts.append(shortName(shot->category));
        parts.append(shot->sourceAppName.value_or(QString()));
        parts.append(DisplayFormat::namedRelative(shot->createdAt, m_model.timers().now()));
        const QRectF detail(dot.right() + 6, title.bottom() + 2, tile.width() - 16, 16);
        painter->drawText(detail, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(DisplayFormat::joined(parts), Qt::ElideRight,
                                                            int(detail.width())));
        painter->restore();
    }

private:
    DocumentsModel &m_model;
    QPointer<QListView> m_view;
    mutable QSet<QString> m_requested;
};

}

ShotGrid::ShotGrid(DocumentsModel &model, QWidget *parent, FileActions &files)
    : QWidget(parent)
    , m_model(model)
    , m_files(files)
{
    auto *loading = new QWidget;
    (new QVBoxLayout(loading))->addWidget(new Spinner(18), 0, Qt::AlignCenter);

    auto *grid = new QWidget;
    m_title = new QLabel;
    m_title->setFont(DocumentsFonts::placeTitle());
    m_line = new QLabel;
    m_line->setFont(DocumentsFonts::callout());
    QPalette secondary = m_line->palette();
    secondary.setColor(QPalette::WindowText, AppPalette::secondaryText(secondary));
    m_line->setPalette(secondary);
    m_view = new QListView;
    m_view->setViewMode(QListView::IconMode);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setMovement(QListView::Static);
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_items = new QStandardItemModel(this);
    m_view->setModel(m_items);
    m_view->setItemDelegate(new TileDelegate(m_model, m_view));
    m_view->installEventFilter(this);
    auto *column = new QVBoxLayout(grid);
    column->setContentsMargins(12, 4, 12, 0);
    column->setSpacing(3);
    column->addWidget(m_title);
    column->addWidget(m_line);
    column->addSpacing(8);
    column->addWidget(m_view, 1);

    m_empty = new EmptyState;
    m_pages = new QStackedLayout(this);
    m_pages->addWidget(loading);
    m_pages->addWidget(grid);
    m_pages->addWidget(m_empty);
    m_toast = new Toast(m_model, this);

    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ShotGrid::selectionToModel);
    connect(m_view, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (const std::optional<Screenshot> shot = m_model.shot(index.data(identifierRole).toString()))
            m_files.open(shot->filePath);
    });
    connect(&m_model, &DocumentsModel::visibleShotsChanged, this, &ShotGrid::rebuild);
    connect(&m_model, &DocumentsModel::loadedChanged, this, &ShotGrid::refresh);
    connect(&m_model, &DocumentsModel::queryChanged, this, &ShotGrid::refresh);
    rebuild();
    setFocusProxy(m_view);
}

ShotGrid::~ShotGrid()
{
    if (m_quickLook)
        m_quickLook->deleteLater();
}

QString ShotGrid::line(const DocumentsModel &model)
{
    const qsizetype count = model.visibleShots().size();
    const QString counted = count == 1 ? QStringLiteral("1 screenshot")
                                       : QLocale().toString(count) + QStringLiteral(" screenshots");
    if (!model.query().isEmpty())
        return counted + QStringLiteral(" match");
    return counted + QStringLiteral(". Each one is labelled and filed as you take it.");
}

void ShotGrid::rebuild()
{
    m_syncing = true;
    m_items->clear();
    for (const Screenshot &shot : m_model.visibleShots()) {
        auto *item = new QStandardItem(shot.fileName);
        item->setData(StoredForms::uuidText(shot.uuid), identifierRole);
        m_items->appendRow(item);
    }
    m_syncing = false;
    refresh();
}

void ShotGrid::refresh()
{
    const std::optional<FilesPlace> place = m_model.place();
    m_title->setText(place ? place->title() : QStringLiteral("Screenshots"));
    m_line->setText(line(m_model));
    if (!m_model.loaded()) {
        m_pages->setCurrentIndex(0);
    } else if (!m_model.visibleShots().isEmpty()) {
        m_pages->setCurrentIndex(1);
    } else {
        m_empty->setContent(!m_model.query().isEmpty()
                                ? EmptyState::searchContent(m_model.query())
                                : EmptyState::Content{QStringLiteral("photo.on.rectangle.angled"),
                                                      QStringLiteral("No Screenshots"),
                                                      QStringLiteral("Screenshots you take show here."), std::nullopt});
        m_pages->setCurrentIndex(2);
    }
    m_toast->raise();
}

void ShotGrid::selectionToModel()
{
    if (m_syncing)
        return;
    QSet<QString> identifiers;
    for (const QModelIndex &index : m_view->selectionModel()->selectedIndexes())
        identifiers.insert(index.data(identifierRole).toString());
    m_model.setSelection(identifiers);
}

bool ShotGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
        const std::optional<Screenshot> shot
            = selected.isEmpty() ? std::nullopt : m_model.shot(selected.first().data(identifierRole).toString());
        if (!shot)
            return true;
        if (m_quickLook) {
            m_quickLook->close();
        } else {
            m_quickLook = new PreviewPanel(shot->filePath, m_files);
            m_quickLook->setAttribute(Qt::WA_DeleteOnClose);
            m_quickLook->show();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
