// The document list of the documents window: every place of the demo library, a search,
// the header's states, the menus, the empty states, the toast and the two sheets.

#include "DocumentsShotSupport.h"
#include "HalvernApp/Previews/Thumbs.h"
#include "HalvernApp/Views/Documents/FileList.h"
#include "HalvernApp/Views/Documents/FileRowDelegate.h"
#include "HalvernApp/Views/Documents/Inspector.h"
#include "HalvernApp/Views/Documents/RenameSheet.h"
#include "HalvernApp/Views/Documents/Toast.h"
#include "HalvernApp/Views/Documents/WhySheet.h"
#include "HalvernApp/Documents/DocumentListModel.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QMenu>

#include <QApplication>
#include <QHoverEvent>
#include <QListView>

namespace {

const QSize listSize(620, 600);

// The two parts of a built shot that callers go on to adjust: the frame is what the renderer
// receives, the list sits inside it.
struct ListShot
{
    ShotFrame *frame;
    FileList *list;
};

// Sets the place and builds the list before the load starts, so both are there when its results
// arrive. Callers set a query or connect to loadApplied after this returns, which relies on load()
// not emitting that signal before it comes back. Without a place the window has none chosen.
ListShot listAt(const ShotContext &context, std::optional<FilesPlace> place,
                ShotFrame::Library library = ShotFrame::Library::demo)
{
    auto *frame = new ShotFrame(context, library);
    frame->model().setPlace(place);
    auto *list = new FileList(frame->model());
    frame->setContent(list);
    frame->load();
    return {frame, list};
}

// Loaded, and the previews of the rows on screen are in the cache.
bool listReady(QWidget *widget)
{
    auto *list = widget->findChild<FileList *>();
    if (!list || !list->findChild<QListView *>())
        return false;
    // The cast is unchecked, so only a shot whose widget is a ShotFrame may use this test.
    auto *frame = static_cast<ShotFrame *>(widget);
    if (!frame->model().loaded())
        return false;
    // Rows below the list's bottom edge ask for no preview.
    const QRect shown = list->view()->viewport()->rect();
    for (int row = 0; row < list->rows()->rowCount(); ++row) {
        // Rows of other kinds have no document to look up, so the kind is tested before documentAt
        // is called.
        if (list->rows()->kindAt(row) != DocumentListModel::RowKind::document
            || !list->view()->visualRect(list->rows()->index(row)).intersects(shown))
            continue;
        // One visible document without its cached preview is enough to answer "not yet"; the
        // renderer then polls again.
        if (!Thumbs::shared().cached(list->rows()->documentAt(row)->item.filePath, 30))
            return false;
    }
    return true;
}

// The pointer over the document row at a position of the list.
void hoverRow(FileList *list, int documentRow)
{
    // Counts document rows only, from 0. With another kind of row first and two documents after
    // it, position 1 skips row 0 uncounted, passes row 1 as number 0 and stops at row 2. A
    // position past the last document sends nothing.
    int seen = -1;
    for (int row = 0; row < list->rows()->rowCount(); ++row) {
        if (list->rows()->kindAt(row) != DocumentListModel::RowKind::document || ++seen != documentRow)
            continue;
        const QPoint point = list->view()->visualRect(list->rows()->index(row)).center();
        // An item view takes its hover from events on its viewport, so the point is in viewport
        // coordinates. The enter event comes from (-1, -1), outside the view, and the move then
        // rests on the row; sendEvent delivers both before it returns, so they can live on the
        // stack.
        QHoverEvent enter(QEvent::HoverEnter, point, list->view()->viewport()->mapToGlobal(point), QPointF(-1, -1));
        QApplication::sendEvent(list->view()->viewport(), &enter);
        QHoverEvent move(QEvent::HoverMove, point, list->view()->viewport()->mapToGlobal(point), point);
        QApplication::sendEvent(list->view()->viewport(), &move);
        return;
    }
}

Shot listShot(const char *name, std::optional<FilesPlace> place, QString query = {})
{
    // The maker runs long after registration, so it holds its own copies of the place and the
    // query.
    return {QStringLiteral("documents"), QString::fromLatin1(name), listSize,
            [place, query](const ShotContext &context) -> QWidget * {
                ListShot shot = listAt(context, place);
                shot.frame->model().setQuery(query);
                return shot.frame;
            },
            120, listReady};
}

Shot emptyShot(const char *name, std::optional<FilesPlace> place, QString query = {})
{
    // With no documents there are no previews to wait for, so a loaded model is enough here.
    return {QStringLiteral("documents"), QString::fromLatin1(name), QSize(620, 420),
            [place, query](const ShotContext &context) -> QWidget * {
                ListShot shot = listAt(context, place, ShotFrame::Library::empty);
                shot.frame->model().setQuery(query);
                return shot.frame;
            },
            60, [](QWidget *widget) { return static_cast<ShotFrame *>(widget)->model().loaded(); }};
}

// A menu of the list drawn in place, its submenu beside it when one is named.
QWidget *menuSheet(const ShotContext &context, const QStringList &files, const QString &openSubmenu = {})
{
    // The list is needed only for its menu entries: it is built and loaded as in the other shots,
    // then hidden so that the menus have the frame to themselves.
    ListShot shot = listAt(context, FilesPlace::all());
    auto *frame = shot.frame;
    auto *list = shot.list;
    auto *menus = new QWidget;
    menus->setObjectName(QStringLiteral("menus"));
    auto *row = new QHBoxLayout(menus);
    row->setContentsMargins(16, 16, 16, 16);
    row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    frame->setContent(menus);
    list->hide();
    // Built once the library is loaded, however soon that is.
    const auto build = [&context, frame, list, files, openSubmenu, row] {
        QStringList identifiers;
        for (const QString &file : files) {
            // A file that the library does not know is left out, and the menu is built for the
            // others.
            if (const auto document = context.library.document(file))
                identifiers.append(document->id());
        }
        QMenu *menu = FileList::buildMenu(list->menuEntries(identifiers));
        // A QMenu is a popup window by default. As a plain widget it can be placed by the layout
        // and appears in the frame's picture.
        menu->setWindowFlags(Qt::Widget);
        row->addWidget(menu, 0, Qt::AlignTop);
        menu->show();
        for (QAction *action : menu->actions()) {
            // The name has to equal the entry's text exactly, its ellipsis included; without a
            // match only the main menu is drawn.
            if (action->menu() && action->text() == openSubmenu) {
                action->menu()->setWindowFlags(Qt::Widget);
                // Moves the submenu out of its menu into the row's own widget, found by its object
                // name, so that the layout can set it beside the menu.
                action->menu()->setParent(frame->findChild<QWidget *>(QStringLiteral("menus")));
                row->addWidget(action->menu(), 0, Qt::AlignTop);
                action->menu()->show();
                // Highlights the entry that the submenu belongs to, as if it had been opened from
                // there.
                menu->setActiveAction(action);
            }
        }
    };
    // Polls every 20 ms, which also catches a load that finished before the timer started; a
    // signal already sent would be missed. The timer belongs to the menus widget and ends with it,
    // so it cannot fire on a frame that is gone.
    auto *waiting = new QTimer(menus);
    QObject::connect(waiting, &QTimer::timeout, menus, [frame, waiting, build] {
        if (!frame->model().loaded())
            return;
        // The timer repeats, so it is stopped first; otherwise each further tick would add another
        // menu.
        waiting->stop();
        build();
    });
    waiting->start(20);
    return frame;
}

bool menusReady(QWidget *widget)
{
    // The menu and its submenu are added in one call, so no poll can find the first without the
    // second.
    return widget->findChild<QMenu *>() != nullptr;
}

Shot menuShot(const char *name, QStringList files, QString submenu = {})
{
    return {QStringLiteral("documents"), QString::fromLatin1(name), QSize(560, 520),
            [files, submenu](const ShotContext &context) { return menuSheet(context, files, submenu); }, 60, menusReady};
}

Shot toastShot(const char *name, bool undo)
{
    return {QStringLiteral("documents"), QString::fromLatin1(name), QSize(620, 360),
            [undo](const ShotContext &context) -> QWidget * {
                ListShot shot = listAt(context, FilesPlace::recent());
                DocumentsModel &model = shot.frame->model();
                // Sets the message when the first load is applied, and only then, so a later
                // reload does not bring it back. The captured reference is to the frame's own
                // model, and the connection ends with the frame, so it stays valid for as long as
                // the slot can run.
                QObject::connect(&model, &DocumentsModel::loadApplied, shot.frame, [&model, undo] {
                    model.setMessage(undo ? QStringLiteral("Moved to the Trash.") : QStringLiteral("Saved Spending.csv."));
                    model.setOfferUndo(undo);
                }, Qt::SingleShotConnection);
                return shot.frame;
            },
            400, listReady};
}

// The file has to be in the demo library, since the result of the lookup is dereferenced as it
// comes.
DocumentRow demoRow(const ShotContext &context, const QString &file)
{
    return DocumentRow(*context.library.document(file));
}

// Runs once, at static initialisation, when there may be no QApplication yet. So it stores only
// names, sizes and functions; a widget made here instead of inside a maker would come too early.
const bool registered = [] {
    using Category = Screenshot::Category;
    ShotRegistry::add(listShot("list-ready", FilesPlace::ready()));
    ShotRegistry::add(listShot("list-coming-up", FilesPlace::comingUp()));
    ShotRegistry::add(listShot("list-clean-up", FilesPlace::cleanUp()));
    ShotRegistry::add(listShot("list-recent", FilesPlace::recent()));
    ShotRegistry::add(listShot("list-all", FilesPlace::all()));
    ShotRegistry::add(listShot("list-finance", FilesPlace::kind(Category::finance)));
    ShotRegistry::add(listShot("list-no-place", std::nullopt));
    ShotRegistry::add(listShot("list-search-ready", FilesPlace::ready(), QStringLiteral("water")));
    ShotRegistry::add(listShot("list-search-finance", FilesPlace::kind(Category::finance), QStringLiteral("bill")));
    ShotRegistry::add({QStringLiteral("documents"), QStringLiteral("list-not-sure"), listSize,
                       [](const ShotContext &context) -> QWidget * { return listAt(context, FilesPlace::notSure()).frame; },
                       120, [](QWidget *widget) {
                           // The hover is sent from the ready test because a row has its place
                           // only once the list is loaded and laid out. Returning true straight
                           // after it lets the 120 ms of settling show the row hovered.
                           if (!listReady(widget))
                               return false;
                           auto *list = widget->findChild<FileList *>();
                           hoverRow(list, 0);
                           return true;
                       }});
    // The review rows with their guess buttons: the first hovered, the second selected.
    ShotRegistry::add({QStringLiteral("documents"), QStringLiteral("list-not-sure-guesses"), listSize,
                       [](const ShotContext &context) -> QWidget * {
                           ListShot shot = listAt(context, FilesPlace::notSure(), ShotFrame::Library::guessed);
                           const auto document = context.library.document(QStringLiteral("document(3).pdf"));
                           DocumentsModel &model = shot.frame->model();
                           // The selection waits for the loaded rows. The document is looked up
                           // beforehand and copied into the slot, and if the library has none of
                           // that name, nothing is selected.
                           QObject::connect(&model, &DocumentsModel::loadApplied, shot.frame, [&model, document] {
                               if (document)
                                   model.setSelection({document->id()});
                           }, Qt::SingleShotConnection);
                           return shot.frame;
                       },
                       120, [](QWidget *widget) {
                           if (!listReady(widget))
                               return false;
                           hoverRow(widget->findChild<FileList *>(), 0);
                           return true;
                       }});
    ShotRegistry::add({QStringLiteral("documents"), QStringLiteral("empty-ready-all-filed"), QSize(620, 420),
                       [](const ShotContext &context) -> QWidget * {
                           ListShot shot = listAt(context, FilesPlace::ready(), ShotFrame::Library::allFiled);
                           // A window that opens on an empty Ready goes to Recently Filed; the
                           // person comes back to Ready.
                           DocumentsModel &model = shot.frame->model();
                           QObject::connect(&model, &DocumentsModel::loadApplied, shot.frame,
                                            [&model] { model.setPlace(FilesPlace::ready()); }, Qt::SingleShotConnection);
                           return shot.frame;
                       },
                       60, [](QWidget *widget) {
                           const DocumentsModel &model = static_cast<ShotFrame *>(widget)->model();
                           // Being loaded is not enough, as the model may still stand at the other
                           // place; the shot waits until it is back at Ready.
                           return model.loaded() && model.place() == FilesPlace::ready();
                       }});
    ShotRegistry::add({QStringLiteral("documents"), QStringLiteral("header-filing"), listSize,
                       [](const ShotContext &context) -> QWidget * {
                           ListShot shot = listAt(context, FilesPlace::ready());
                           return shot.frame;
                       },
                       120, [](QWidget *widget) {
                           auto *frame = static_cast<ShotFrame *>(widget);
                           if (!listReady(widget))
                               return false;
                           // Starts File All once the rows are ready, and not again if it is
                           // already running. The hold comes first: with a count of 0, the next
                           // pause of 0 ms returns ticket 0 and its action is never run, so the
                           // run stays where it is while the picture is taken.
                           if (!frame->model().filing()) {
                               frame->timers().holdPausesAfter(0);
                               frame->model().fileAll();
                           }
                           return true;
                       }});
    ShotRegistry::add({QStringLiteral("documents"), QStringLiteral("list-loading"), QSize(620, 360),
                       [](const ShotContext &context) -> QWidget * {
                           // The load is never started and there is no ready test, so the list is
                           // drawn in the state it has before any result.
                           auto *frame = new ShotFrame(context);
                           frame->setContent(new FileList(frame->model()));
                           return frame;
                       }});
    ShotRegistry::add(emptyShot("empty-ready", FilesPlace::ready()));
    ShotRegistry::add(emptyShot("empty-not-sure", FilesPlace::notSure()));
    ShotRegistry::add(emptyShot("empty-coming-up", FilesPlace::comingUp()));
    ShotRegistry::add(emptyShot("empty-clean-up", FilesPlace::cleanUp()));
    ShotRegistry::add(emptyShot("empty-all", FilesPlace::all()));
    ShotRegistry::add(emptyShot("empty-search", FilesPlace::ready(), QStringLiteral("zebra")));
    ShotRegistry::add(menuShot("menu-proposed", {QStringLiteral("scan0001.pdf")}));
    ShotRegistry::add(menuShot("menu-review", {QStringLiteral("document(3).pdf")}, QStringLiteral("It Is…")));
    ShotRegistry::add(menuShot("menu-three", {QStringLiteral("scan0001.pdf"), QStringLiteral("Lease.pdf"),
                                              QStringLiteral("Insurance policy.pdf")}));
    ShotRegistry::add(toastShot("toast-undo", true));
    ShotRegistry::add(toastShot("toast-plain", false));
    // The inspector's two placeholders, as the pane shows them beside the list.
    for (const bool two : {false, true}) {
        ShotRegistry::add({QStringLiteral("documents"),
                           two ? QStringLiteral("inspector-two-files") : QStringLiteral("inspector-no-selection"),
                           QSize(300, 520),
                           [two](const ShotContext &context) -> QWidget * {
                               auto *frame = new ShotFrame(context);
                               frame->setContent(new Inspector(frame->model()));
                               QStringList identifiers;
                               for (const char *name : {"scan0001.pdf", "Lease.pdf"}) {
                                   if (const auto document = context.library.document(QString::fromLatin1(name)))
                                       identifiers.append(document->id());
                               }
                               // Without a selection the identifiers found above are dropped, and
                               // the slot below sets an empty selection.
                               if (!two)
                                   identifiers.clear();
                               // Connected before the load starts, so the selection is applied
                               // even if the load finishes at once.
                               QObject::connect(&frame->model(), &DocumentsModel::loadApplied, frame, [frame, identifiers] {
                                   frame->model().setSelection(QSet<QString>(identifiers.cbegin(), identifiers.cend()));
                               }, Qt::SingleShotConnection);
                               frame->load();
                               return frame;
                           },
                           120, [](QWidget *widget) { return static_cast<ShotFrame *>(widget)->model().loaded(); }});
    }
    ShotRegistry::add({QStringLiteral("documents"), QStringLiteral("rename-sheet"), QSize(),
                       [](const ShotContext &context) -> QWidget * {
                           // The callback does nothing with the name it is given, so the sheet can
                           // be drawn without renaming a file.
                           return new RenameSheet(demoRow(context, QStringLiteral("scan0001.pdf")),
                                                  [](const QString &) {}, nullptr);
                       }});
    ShotRegistry::add({QStringLiteral("documents"), QStringLiteral("why-short"), QSize(),
                       [](const ShotContext &context) -> QWidget * {
                           // The sheet is given the shot moment instead of reading the clock, so
                           // what it says about time does not change from run to run.
                           return new WhySheet(demoRow(context, QStringLiteral("old-projects.zip")), nullptr,
                                               context.now);
                       },
                       150});
    ShotRegistry::add({QStringLiteral("documents"), QStringLiteral("why-long"), QSize(),
                       [](const ShotContext &context) -> QWidget * {
                           return new WhySheet(demoRow(context, QStringLiteral("scan0001.pdf")), nullptr,
                                               context.now);
                       },
                       150});
    return true;
}();

}
