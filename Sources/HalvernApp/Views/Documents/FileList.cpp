/*
 * Shows one of three pages, a busy indicator, the list or the empty state; refresh picks the page
 * by reading the model again on each change it is connected to. Rows come from DocumentListModel
 * and are drawn by FileRowDelegate; a reset of the rows builds a new header widget and restores
 * the selection. The selection runs both ways between view and model, with m_syncing stopping the
 * echo. Right-clicks pass through contextIdentifiers, menuEntries and buildMenu, while Return,
 * Space and viewport resizes arrive through eventFilter.
 */
#include "HalvernApp/Views/Documents/FileList.h"

#include "HalvernApp/Views/Documents/DocumentsFonts.h"
#include "HalvernApp/Views/Documents/FileRowDelegate.h"
#include "HalvernApp/Views/Documents/Header.h"
#include "HalvernApp/Presentation/DisplayFormat.h"
#include "HalvernApp/Views/Documents/RenameSheet.h"
#include "HalvernApp/Views/Controls/BusyIndicator.h"
#include "HalvernApp/Views/Documents/Toast.h"
#include "HalvernApp/Views/PreviewPanel.h"
#include "HalvernApp/Views/Documents/WhySheet.h"
#include "HalvernApp/Documents/DocumentListModel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QVBoxLayout>

FileList::FileList(DocumentsModel &model, QWidget *parent, FileActions &files)
    : QWidget(parent)
    , m_model(model)
    , m_files(files)
{
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new BusyIndicator(18), 0, Qt::AlignCenter);

    m_view = new QListView;
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setMouseTracking(true);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The delegate gives rows a width of 0, so they must be laid out again whenever the list's
    // width changes.
    m_view->setResizeMode(QListView::Adjust);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The hover events let the view mark the row under the pointer with State_MouseOver, by which
    // the delegate tints it and shows its review buttons.
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->setAutoFillBackground(false);
    m_view->viewport()->setAutoFillBackground(false);
    m_rows = new DocumentListModel(m_model, this);
    // Must come before the selectionModel() connection below, since setting a model gives the view
    // a new selection model. It also connects the view to modelReset ahead of rowsReset; slots run
    // in connection order, so the view has dropped its old index widgets by the time the new
    // header is set.
    m_view->setModel(m_rows);
    m_delegate = new FileRowDelegate(m_model, *m_rows, *m_view);
    m_view->setItemDelegate(m_delegate);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);

    m_empty = new EmptyState;
    connect(m_empty, &EmptyState::buttonClicked, this, [this] {
        if (const std::optional<FilesPlace> place = m_empty->content().buttonPlace)
            m_model.setPlace(*place);
    });

    // The pages are added in the order of the Showing enum, because showing() and refresh()
    // convert between page index and enum value by a plain cast. A new page needs its enum value
    // at the same position.
    m_pages = new QStackedLayout(this);
    m_pages->addWidget(loading);
    m_pages->addWidget(m_view);
    m_pages->addWidget(m_empty);
    m_toast = new Toast(m_model, this);

    connect(m_rows, &QAbstractItemModel::modelReset, this, &FileList::rowsReset);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileList::selectionToModel);
    connect(&m_model, &DocumentsModel::selectionChanged, this, &FileList::selectFromModel);
    connect(m_view, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (m_rows->kindAt(index.row()) == DocumentListModel::RowKind::document)
            openSelected();
    });
    // The view is a scroll area, so the point arrives in viewport coordinates; contextIdentifiers
    // and mapToGlobal both take it as such.
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        const QList<FileListMenu::Entry> entries = menuEntries(contextIdentifiers(point));
        if (entries.isEmpty())
            return;
        QMenu *menu = buildMenu(entries, this);
        // popup returns at once and the menu lives on until it closes; without this attribute each
        // right-click would leave a menu behind as a child of the list.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_view->viewport()->mapToGlobal(point));
    });
    // One load may send several of these signals. refresh takes no argument and derives the page
    // from the model's present state, so running it repeatedly or in another order ends in the
    // same page.
    for (auto changed : {&DocumentsModel::loadedChanged, &DocumentsModel::sectionsChanged,
                         &DocumentsModel::queryChanged, &DocumentsModel::placeChanged, &DocumentsModel::countsChanged,
                         &DocumentsModel::lastFiledChanged})
        connect(&m_model, changed, this, &FileList::refresh);
    // The rows were made before modelReset was connected, so the first header and selection are
    // set by hand.
    rowsReset();
    refresh();
}

FileList::~FileList()
{
    // The preview is its own window and is not given this list as parent, so it would outlive the
    // list. The QPointer is null if the panel has already closed and been deleted.
    if (m_quickLook)
        m_quickLook->deleteLater();
}

FileList::Showing FileList::showing() const
{
    return static_cast<Showing>(m_pages->currentIndex());
}

// Decides in a fixed order: a search comes first, then a library with nothing in it, then the
// place's own text. No place counts as all files. A search in a narrower place offers to search
// all files; one already in all files has nowhere wider to go and gets no button.
EmptyState::Content FileList::emptyContent(const DocumentsModel &model, const AppSettings &settings)
{
    const FilesPlace place = model.place().value_or(FilesPlace::all());
    if (!model.query().isEmpty()) {
        if (place == FilesPlace::all())
            return EmptyState::searchContent(model.query(), place.title());
        return EmptyState::searchContent(model.query(), place.title(), FilesPlace::all(), FilesPlace::all().title());
    }
    const QStringList folders = settings.allDocumentFolders();
    const QString named = DisplayFormat::folderNames(folders);
    using Case = FilesPlace::Case;
    const Case which = place.which();
    // A library that holds no document yet has filed nothing: it says where files come from.
    const bool libraryEmpty = model.counts().value(FilesPlace::all()) < 1 && model.lastFiled() < 1;
    // Without this, an untouched library would claim "All Filed" in the ready place. With 0
    // documents and 0 filed it says "No Files Yet"; with 0 documents but 3 filed it goes on to the
    // switch. The three places left out keep their own text, which holds for an empty library too.
    if (libraryEmpty && which != Case::notSure && which != Case::comingUp && which != Case::cleanUp) {
        const QString description = folders.isEmpty()
            ? QStringLiteral("Tallowin watches no folder for documents. Choose its folders in Settings, under Files.")
            : QStringLiteral("Tallowin watches ") + named + QStringLiteral(". New files there will appear here.");
        return {QStringLiteral("tray.full"), QStringLiteral("No Files Yet"), description, std::nullopt, std::nullopt};
    }
    switch (which) {
    case Case::ready: {
        const qint64 filed = model.lastFiled();
        const QString arriving = settings.autoFileNewDocuments
            ? QStringLiteral("New downloads are named and filed as they arrive.")
            : QStringLiteral("New downloads are named and wait here for you to file.");
        // A count of 0 gives the sentence about new downloads, 1 the singular, and 1200 gives
        // "1,200 files filed." in an English locale.
        const QString description = filed < 1 ? arriving
            : filed == 1                      ? QStringLiteral("1 file filed.")
                                              : QLocale().toString(filed) + QStringLiteral(" files filed.");
        EmptyState::Content content{QStringLiteral("checkmark.circle"), QStringLiteral("All Filed"), description,
                                    std::nullopt, std::nullopt};
        // The button appears only if the recent place has something in it, so it does not lead
        // from one empty state to another.
        if (model.counts().value(FilesPlace::recent()) >= 1) {
            content.button = QStringLiteral("See Recently Filed");
            content.buttonPlace = FilesPlace::recent();
        }
        return content;
    }
    case Case::notSure:
        return {QStringLiteral("checkmark.circle"), QStringLiteral("Nothing to Check"),
                QStringLiteral("Every file was clear enough to name."), std::nullopt, std::nullopt};
    case Case::comingUp:
        return {QStringLiteral("calendar"), QStringLiteral("Nothing Coming Up"),
                QStringLiteral("Bills with a due date and IDs with an end date show here."), std::nullopt, std::nullopt};
    case Case::cleanUp:
        return {QStringLiteral("sparkles"), QStringLiteral("Nothing to Clean Up"),
                QStringLiteral("No copies or leftover installers."), std::nullopt, std::nullopt};
    case Case::recent:
        // The library has read files already: what this place waits for is a filing.
        return {QStringLiteral("doc"), QStringLiteral("No Files"), QStringLiteral("Files show here once they are filed."),
                std::nullopt, std::nullopt};
    default: {
        const QString description = folders.isEmpty()
            ? QStringLiteral("Tallowin watches no folder for documents. Choose its folders in Settings, under Files.")
            : QStringLiteral("Files in ") + named + QStringLiteral(" show here once they are read.");
        return {QStringLiteral("doc"), QStringLiteral("No Files"), description, std::nullopt, std::nullopt};
    }
    }
}

// Until the first load the busy page stays, even if a search is already set. The empty content is
// worked out just before its page is shown, so its text fits the current query, place and counts.
void FileList::refresh()
{
    if (!m_model.loaded()) {
        m_pages->setCurrentIndex(int(Showing::loading));
    } else if (!m_model.visible().isEmpty()) {
        m_pages->setCurrentIndex(int(Showing::list));
    } else {
        m_empty->setContent(emptyContent(m_model, AppSettings::shared()));
        m_pages->setCurrentIndex(int(Showing::empty));
    }
    // The toast is a sibling of the pages in the same widget, so it is raised again to stay above
    // the page just shown.
    m_toast->raise();
}

void FileList::rowsReset()
{
    // A reset takes the header row's widget away with it.
    m_header = new Header(m_model);
    m_header->setFixedWidth(m_view->viewport()->width());
    // Row 0 is the header row. The view takes ownership of the widget and deletes it at the next
    // reset, which is why m_header is a QPointer. The width is fixed first so that the delegate
    // can ask for the height at that width.
    m_view->setIndexWidget(m_rows->index(0), m_header);
    // The reset also cleared the view's selection without a selectionChanged signal, so the model
    // still holds the old one and it is put back here.
    selectFromModel();
}

void FileList::selectFromModel()
{
    if (m_syncing)
        return;
    // Selecting in the view below emits selectionChanged, which would call selectionToModel.
    // Without the flag, selected identifiers that have no row here would be lost from the model:
    // with A and B selected and just A listed, the model would be left with A alone.
    m_syncing = true;
    QItemSelection selection;
    for (const QString &identifier : m_model.selection()) {
        const int row = m_rows->rowOf(identifier);
        if (row >= 0)
            selection.select(m_rows->index(row), m_rows->index(row));
    }
    m_view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
    // The delegate shows review buttons by the model's selection, so the rows are repainted even
    // where the view's own selection did not change.
    m_view->viewport()->update();
}

void FileList::selectionToModel()
{
    if (m_syncing)
        return;
    // The model answers setSelection with its own selectionChanged; the flag keeps that from
    // selecting the same rows in the view again.
    m_syncing = true;
    const QStringList identifiers = selectedIdentifiers();
    m_model.setSelection(QSet<QString>(identifiers.cbegin(), identifiers.cend()));
    m_syncing = false;
}

QStringList FileList::selectedIdentifiers() const
{
    QModelIndexList indexes = m_view->selectionModel()->selectedIndexes();
    // selectedIndexes promises no order. Sorting by row makes openSelected go from top to bottom
    // and makes toggleQuickLook's first entry the topmost selected document.
    std::sort(indexes.begin(), indexes.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList identifiers;
    for (const QModelIndex &index : indexes) {
        const QString identifier = index.data(DocumentListModel::IdentifierRole).toString();
        // Rows without an identifier are left out, so a range selected across a section title
        // passes on just its documents.
        if (!identifier.isEmpty())
            identifiers.append(identifier);
    }
    return identifiers;
}

QStringList FileList::contextIdentifiers(const QPoint &viewportPoint) const
{
    const QModelIndex index = m_view->indexAt(viewportPoint);
    if (!index.isValid() || m_rows->kindAt(index.row()) != DocumentListModel::RowKind::document)
        return {};
    const QString identifier = index.data(DocumentListModel::IdentifierRole).toString();
    if (m_view->selectionModel()->isSelected(index))
        return selectedIdentifiers();
    return {identifier};
}

QList<FileListMenu::Entry> FileList::menuEntries(const QStringList &identifiers)
{
    FileListMenu::ListHooks hooks;
    hooks.quickLook = [this](const DocumentRow &row) { showQuickLook(row); };
    hooks.explain = [this](const DocumentRow &row) { showWhy(row); };
    hooks.rename = [this](const DocumentRow &row) { showRename(row); };
    // The hooks capture this list, so entries made here must not be run after it is gone. Menus
    // built with the list as parent meet that, as they are deleted with it.
    return FileListMenu::entries(m_model, identifiers, m_files, hooks);
}

// Keys are found by the entry's exact title, so renaming an entry in the menu silently drops its
// hint unless this is changed too. The pattern takes "Move to Trash" and "Move 3 to Trash" but,
// being anchored at both ends, no longer title.
QKeySequence FileList::shortcutHint(const QString &title, Surface surface)
{
    // Enter opens in the list only; Space and Delete act on the selection in both, and a
    // right-click selects the row it lands on. Enter, not Return: the name on the key here.
    if (title == QStringLiteral("Open"))
        return surface == Surface::list ? QKeySequence(Qt::Key_Enter) : QKeySequence();
    if (title == QStringLiteral("Preview"))
        return QKeySequence(Qt::Key_Space);
    static const QRegularExpression trash(QStringLiteral("^Move (\\d+ )?to Trash$"));
    if (trash.match(title).hasMatch())
        return QKeySequence(Qt::Key_Delete);
    return {};
}

namespace {

// Space in an open menu chooses the highlighted entry, as menus do, rather than the entry
// whose hint it is.
class MenuKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    // Qt sends ShortcutOverride before it tries shortcuts. Accepting it makes Space arrive as an
    // ordinary key press, which QMenu takes as choosing the highlighted entry.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}

// Calls itself for submenus, passing the surface on so that hints agree at every depth. Each
// submenu, action and key filter is a child of its menu, so deleting the outermost menu frees them
// all.
QMenu *FileList::buildMenu(const QList<FileListMenu::Entry> &entries, QWidget *parent, Surface surface)
{
    auto *menu = new QMenu(parent);
    menu->installEventFilter(new MenuKeys(menu));
    menu->setFont(DocumentsFonts::body());
    for (const FileListMenu::Entry &entry : entries) {
        if (entry.isSeparator()) {
            menu->addSeparator();
        } else if (!entry.submenu.isEmpty()) {
            QMenu *submenu = buildMenu(entry.submenu, menu, surface);
            submenu->setTitle(entry.title);
            menu->addMenu(submenu);
        } else {
            QAction *action = menu->addAction(entry.title, menu, entry.action);
            // The hint is drawn beside the title; the key itself is the window's and the list's.
            if (const QKeySequence hint = shortcutHint(entry.title, surface); !hint.isEmpty()) {
                action->setShortcut(hint);
                // The window-wide default could make the hint's key compete with the window's own
                // action for the same key; this context confines it to the menu.
                action->setShortcutContext(Qt::WidgetShortcut);
            }
        }
    }
    return menu;
}

void FileList::openSelected()
{
    for (const QString &identifier : selectedIdentifiers()) {
        // A document may have left the model since the identifiers were read; it is skipped and
        // the others still open.
        if (const std::optional<DocumentRow> row = m_model.row(identifier))
            m_files.open((*row)->item.filePath);
    }
}

// Looks for a document before looking at the open panel, so with nothing selected the answer is
// false even while a preview is open. With a selection, an open panel is closed, whichever
// document it shows.
bool FileList::toggleQuickLook()
{
    const QStringList selected = selectedIdentifiers();
    const std::optional<DocumentRow> row = selected.isEmpty() ? std::nullopt : m_model.row(selected.first());
    if (!row)
        return false;
    if (m_quickLook) {
        m_quickLook->close();
        return true;
    }
    showQuickLook(*row);
    return true;
}

// Keeps one panel at a time: the earlier one is closed, and deletes itself, before m_quickLook
// turns to the new one.
void FileList::showQuickLook(const DocumentRow &row)
{
    if (m_quickLook)
        m_quickLook->close();
    m_quickLook = new PreviewPanel(row->item.filePath, m_files);
    m_quickLook->setAttribute(Qt::WA_DeleteOnClose);
    m_quickLook->show();
}

void FileList::showWhy(const DocumentRow &row)
{
    auto *sheet = new WhySheet(row, window(), m_model.timers().now());
    sheet->open();
    emit sheetShown(sheet);
}

void FileList::showRename(const DocumentRow &row)
{
    // open() returns while the sheet is still up, so the callback holds the row by value: it runs
    // later, when this function's argument may be gone.
    auto *sheet = new RenameSheet(row, [this, row](const QString &name) { m_model.rename(row, name); }, window());
    sheet->open();
    emit sheetShown(sheet);
}

bool FileList::eventFilter(QObject *watched, QEvent *event)
{
    // The header row keeps the list's width, so its action stays in view when the inspector
    // narrows the list, and its height follows its line's wrapping.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize && m_header
        && m_header->width() != m_view->viewport()->width()) {
        m_header->setFixedWidth(m_view->viewport()->width());
        // The new width may change how the header's line wraps, so the rows are laid out again and
        // the delegate asks for its height anew. The width test above skips this when just the
        // height changed.
        m_view->doItemsLayout();
    }
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier
            && !selectedIdentifiers().isEmpty()) {
            openSelected();
            return true;
        }
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            if (toggleQuickLook())
                return true;
            // Not the list's key without a document: it goes on to the window.
            if (QWidget *parent = parentWidget())
                QCoreApplication::sendEvent(parent, event);
            // Stops the key here even if the parent made nothing of it; otherwise the view would
            // apply its own Space handling and select the current row.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
