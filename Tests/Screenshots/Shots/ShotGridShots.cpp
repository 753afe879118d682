// The screenshot grid of the documents window on the demo library: all screenshots, one
// label, a selection, a search with and without results, an empty library, the loading
// state and a tile's menu with its "Label As" submenu.

#include "DocumentsShotSupport.h"
#include "HalvernApp/Previews/ThumbnailCache.h"
#include "HalvernCore/Support/StoredForms.h"
#include "HalvernApp/Views/Documents/ShotGrid.h"
#include "HalvernApp/Views/Documents/ShotTile.h"
#include "HalvernApp/Views/Documents/ShotTileArea.h"

#include <QAction>
#include <QMenu>

namespace {

// Registers the shots of the grid when the program's statics are initialised. A registration holds
// a builder, which makes a widget from a ShotContext, and in most cases a check that tells when
// that widget is ready. The builders go through gridAt(), except the loading shot, which puts its
// frame together itself. Selection and menus need loaded records, so they are put in place by
// handlers on the model's loadApplied signal.
const QSize gridSize(860, 620);

// The defaults give the whole demo library with no query and no selection. The registrations fill
// the fields by position, so a new or moved field shifts their meaning there.
struct GridState
{
    FilesPlace place = FilesPlace::shots();
    QString query;
    QStringList selected; // file names
    ShotFrame::Library library = ShotFrame::Library::demo;
};

// Builds the frame, sets the place and query before the grid is made, and starts the load. The
// result is returned while the selection may still be pending.
ShotFrame *gridAt(const ShotContext &context, const GridState &state)
{
    auto *frame = new ShotFrame(context, state.library);
    frame->model().setPlace(state.place);
    frame->model().setQuery(state.query);
    frame->setContent(new ShotGrid(frame->model()));
    // The model selects by uuid text, not by file name. A name the library doesn't have is
    // skipped, which leaves a smaller selection.
    QStringList identifiers;
    for (const QString &name : state.selected) {
        if (const std::optional<Screenshot> shot = context.library.screenshot(name))
            identifiers.append(StoredForms::uuidText(shot->uuid));
    }
    DocumentsModel &model = frame->model();
    // Connected before load() so the signal can't be missed. Single-shot, so a later load doesn't
    // put this selection back over a newer one.
    QObject::connect(&model, &DocumentsModel::loadApplied, frame, [&model, identifiers] {
        model.setSelection(QSet<QString>(identifiers.cbegin(), identifiers.cend()));
    }, Qt::SingleShotConnection);
    frame->load();
    return frame;
}

// Loaded, and every tile in view has its picture.
bool gridReady(QWidget *widget)
{
    auto *frame = static_cast<ShotFrame *>(widget);
    auto *grid = frame->findChild<ShotGrid *>();
    if (!frame->model().loaded() || !grid)
        return false;
    // Both ends are included: 0 and 5 check six tiles. With no tiles, first has to be greater than
    // last, or at() would read past the list.
    const auto [first, last] = grid->tiles()->tilesInView();
    for (int index = first; index <= last; ++index) {
        const QString &path = frame->model().visibleShots().at(index).filePath;
        if (!ThumbnailCache::shared().cached(path, ShotTile::thumbnailPixels))
            return false;
    }
    // Cached pictures in view are not enough; a load still in flight holds the shot back too.
    return grid->tiles()->loading().inFlight == 0;
}

// The state is taken by value and copied into the builder, because the builder can run long after
// this call has returned.
void add(const char *name, GridState state)
{
    ShotRegistry::add({QStringLiteral("grid"), QString::fromLatin1(name), gridSize,
                       [state](const ShotContext &context) -> QWidget * { return gridAt(context, state); }, 300,
                       gridReady});
}

// The menu of a selected tile with recognised text, drawn over the grid: with the tile
// alone selected, its "Label As" submenu open; with two more selected, the menu for all
// three ("Move 3 to Trash").
QWidget *menuOver(const ShotContext &context, bool withTwoMore)
{
    const QString file = QStringLiteral("Screenshot 2025-03-14 at 09.12.03.png");
    QStringList selected{file};
    if (withTwoMore)
        selected << QStringLiteral("bug-crash-dialog.png") << QStringLiteral("design-onboarding-mockup.png");
    // gridAt() has already connected its selection handler and started the load. Qt runs handlers
    // in the order they were connected, so the selection stands when the menu is made below. This
    // relies on loadApplied coming after gridAt() returns, and on the context living until then.
    ShotFrame *frame = gridAt(context, {FilesPlace::shots(), {}, selected});
    QObject::connect(&frame->model(), &DocumentsModel::loadApplied, frame, [&context, frame, file, withTwoMore] {
        auto *grid = frame->findChild<ShotGrid *>();
        // The file has to be in the demo library, as the result is used unchecked. It is a copy,
        // so the text set on it doesn't reach the library.
        std::optional<Screenshot> shot = context.library.screenshot(file);
        // As if its text had been read, so the menu offers to copy it.
        shot->ocrText = QStringLiteral("Pull request 42: File documents as they arrive");
        QMenu *menu = grid->menu(*shot, frame);
        menu->setObjectName(QStringLiteral("tile menu"));
        // As a plain child widget the menu is drawn inside the frame instead of in a popup window
        // of its own. Changing the flags hides a widget, so show() has to come after.
        menu->setWindowFlags(Qt::Widget);
        const QRect tile = grid->tiles()->tileRect(grid->tiles()->indexOf(StoredForms::uuidText(shot->uuid)));
        // A child is placed in its parent's coordinates, so the tile's centre is mapped from the
        // viewport to the frame.
        menu->move(grid->tiles()->viewport()->mapTo(frame, tile.center()));
        menu->show();
        menu->adjustSize();
        for (QAction *action : menu->actions()) {
            if (!withTwoMore && action->menu() && action->text() == QStringLiteral("Label As")) {
                QMenu *labels = action->menu();
                // The submenu becomes a child of the frame as well, so both menus share one set of
                // coordinates.
                labels->setParent(frame);
                labels->setWindowFlags(Qt::Widget);
                // Overlaps the menu by 4 pixels and starts 4 above the action's row: with the
                // menu's right edge at 300, its top at 100 and the row at 60, the submenu goes to
                // 296, 156.
                labels->move(menu->geometry().right() - 4, menu->geometry().top() + menu->actionGeometry(action).top() - 4);
                labels->show();
                labels->adjustSize();
                menu->setActiveAction(action);
            }
        }
    }, Qt::SingleShotConnection);
    return frame;
}

const bool registered = [] {
    add("all", {});
    add("one-label", {FilesPlace::shots(Screenshot::Category::code)});
    add("selection", {FilesPlace::shots(), {},
                      {QStringLiteral("bug-crash-dialog.png"), QStringLiteral("design-onboarding-mockup.png")}});
    add("search", {FilesPlace::shots(), QStringLiteral("chat")});
    add("no-results", {FilesPlace::shots(), QStringLiteral("zebra")});
    add("empty", {FilesPlace::shots(), {}, {}, ShotFrame::Library::empty});
    ShotRegistry::add({QStringLiteral("grid"), QStringLiteral("loading"), QSize(620, 360),
                       [](const ShotContext &context) -> QWidget * {
                           // load() is not called here, which keeps the model from finishing and
                           // the grid in its loading state. For the same reason no readiness check
                           // is given.
                           auto *frame = new ShotFrame(context);
                           frame->model().setPlace(FilesPlace::shots());
                           frame->setContent(new ShotGrid(frame->model()));
                           return frame;
                       }});
    for (const bool withTwoMore : {false, true}) {
        // The menu is made in a loadApplied handler, so the check asks for a QMenu under the frame
        // besides the pictures.
        ShotRegistry::add({QStringLiteral("grid"), withTwoMore ? QStringLiteral("tile-menu-three") : QStringLiteral("tile-menu"),
                           gridSize, [withTwoMore](const ShotContext &context) { return menuOver(context, withTwoMore); },
                           300, [](QWidget *widget) { return gridReady(widget) && widget->findChild<QMenu *>(); }});
    }
    return true;
}();

}
