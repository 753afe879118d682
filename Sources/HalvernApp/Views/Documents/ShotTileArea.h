#pragma once

// The scrolling part of the screenshot grid: the header (title and count line) and the
// tiles of the model's visible screenshots, in as many columns of 190 to 260 as fit. It is
// painted, not built: only the tiles in view are drawn, their thumbnails are asked for a few
// at a time and only while they are in view (a request not started yet is dropped once its
// tile scrolls away),
// and pictures, requests and selection animations follow a screenshot by its uuid. Clicks,
// double-clicks and right-clicks go out as signals; ShotGrid decides what they do. UI thread.

#include "HalvernApp/Previews/PreviewImage.h"
#include "HalvernApp/Views/Documents/ShotTile.h"
#include "HalvernApp/Documents/DocumentsModel.h"

#include <QCoro/QCoroTask>

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

class ShotTileArea : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // The grid's measures, in logical pixels.
    static constexpr int minimumColumn = 190;
    static constexpr int maximumColumn = 260;
    static constexpr int columnSpacing = 18;
    static constexpr int rowSpacing = 24;
    static constexpr int sideMargin = 22;
    static constexpr int topMargin = 6;
    static constexpr int bottomMargin = 28;
    static constexpr int headerTop = 4; // above the title, besides the top margin
    static constexpr int headerLineSpacing = 3;
    static constexpr int headerToTiles = 20;
    // Thumbnails asked for at once: enough to keep the decoding threads busy.
    static constexpr int maximumRequests = 4;
    // How long a tile takes to show a change of its selection.
    static constexpr int selectionMilliseconds = 150;

    // As many columns as fit the width at the minimum, each widened up to the maximum.
    struct Columns
    {
        int count = 1;
        qreal width = minimumColumn;
        bool operator==(const Columns &) const = default;
    };
    static Columns columns(qreal contentWidth);

    explicit ShotTileArea(DocumentsModel &model, QWidget *parent = nullptr);
    ~ShotTileArea() override;

    void setHeader(const QString &title, const QString &line);
    QString title() const { return m_title; }
    QString line() const { return m_line; }

    // Layout, in the viewport's coordinates.
    Columns layoutColumns() const { return m_columns; }
    QRect tileRect(int index) const;
    // The position of a screenshot among the tiles, -1 when it has none.
    int indexOf(const QString &identifier) const { return m_indexOf.value(identifier, -1); }
    // The tile at a point, -1 for the header, a gap or the margins.
    int tileAt(const QPoint &point) const;
    // The first and last tile at least partly in view; last < first when there is none.
    std::pair<int, int> tilesInView() const;
    // Makes the tile at index visible.
    void scrollToTile(int index);

    // 0 not selected, 1 selected; in between while the change animates.
    qreal selectionProgress(const QString &identifier) const;

    // What the thumbnails did, for the benchmark and the tests.
    struct Loading
    {
        qint64 requested = 0;
        qint64 shown = 0;
        qint64 dropped = 0; // scrolled away before their decode started
        qint64 late = 0; // decoded after their tile scrolled away, kept for its return
        qint64 inFlight = 0;
    };
    Loading loading() const;

signals:
    void tileClicked(int index, Qt::KeyboardModifiers modifiers);
    void emptyClicked();
    void tileDoubleClicked(int index);
    void tileMenuRequested(int index, const QPoint &globalPosition);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Animation
    {
        qreal from;
        qreal to;
        qint64 start;
    };

    void shotsChanged();
    void selectionChanged();
    void relayout();
    qreal tilesTop() const;
    qreal rowPitch() const { return m_tileHeight + rowSpacing; }
    int rowCount() const;
    // Pictures and requests of tiles out of view go; a request of one is dropped.
    void forgetOutside(int first, int last);
    void dropRequests();
    // The tile's picture once its thumbnail is decoded; it never asks for one.
    const QPixmap *picture(int index);
    void requestMissing();
    static QCoro::Task<> request(QPointer<ShotTileArea> area, QString path, PreviewRequestToken token);
    void requestFinished(const QString &path, const PreviewRequestToken &token, bool shown);
    void animate();

    DocumentsModel &m_model;
    QString m_title;
    QString m_line;
    QStringList m_identifiers; // of the visible screenshots, in order
    QHash<QString, int> m_indexOf;
    QSet<QString> m_selection;
    Columns m_columns;
    qreal m_tileHeight = 0;
    ShotTile::Decor m_decor;
    QHash<QString, ShotTile::Content> m_contents; // by identifier, for tiles near the view
    QHash<QString, QPixmap> m_pictures; // by path
    QHash<QString, PreviewRequestToken> m_requests; // by path, not answered yet
    QSet<QString> m_failed; // paths that gave no picture while in view
    bool m_scrollingDown = false; // then the tiles at the bottom come into view next
    Loading m_loading;
    QHash<QString, Animation> m_animations; // by identifier
    QElapsedTimer m_clock;
    QTimer m_frame;
};
