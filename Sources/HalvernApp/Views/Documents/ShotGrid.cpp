/*
 * Shows the model's screenshots on one of three stacked pages and turns clicks, keys and menu
 * choices into calls on the model or the file actions. Four model signals lead to refresh, which
 * sets the header, picks the page and decides about focus; the list and the selection stay in the
 * model. Tile signals carry an index into visibleShots(), so the tile area and that list must stay
 * in step. Space reaches toggleQuickLook through an event filter on the tiles, which is why select
 * and showEvent give the tiles the keyboard.
 */
#include "HalvernApp/Views/Documents/ShotGrid.h"

#include "HalvernApp/Views/Documents/FileList.h"
#include "HalvernApp/Platform/Clipboard.h"
#include "HalvernApp/Presentation/LabelPresentation.h"
#include "HalvernApp/Views/Documents/ShotTileArea.h"
#include "HalvernApp/Views/Controls/BusyIndicator.h"
#include "HalvernCore/Support/HomePath.h"
#include "HalvernCore/Support/StoredForms.h"
#include "HalvernApp/Views/Documents/Toast.h"
#include "HalvernApp/Views/PreviewPanel.h"

#include <QClipboard>
#include <QDir>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

ShotGrid::ShotGrid(DocumentsModel &model, QWidget *parent, FileActions &files)
    : QWidget(parent)
    , m_model(model)
    , m_files(files)
{
    auto *loading = new QWidget;
    (new QVBoxLayout(loading))->addWidget(new BusyIndicator(18), 0, Qt::AlignCenter);
    m_tiles = new ShotTileArea(m_model);
    m_tiles->installEventFilter(this);
    m_empty = new EmptyState;
    connect(m_empty, &EmptyState::buttonClicked, this, [this] {
        // Content without a place, such as the plain "No Screenshots" view, leaves the button with
        // nothing to do.
        if (const std::optional<FilesPlace> place = m_empty->content().buttonPlace)
            m_model.setPlace(*place);
    });

    m_pages = new QStackedLayout(this);
    // The pages are added in the order of the Showing values: showing() casts the page index to
    // Showing and refresh() casts back, so a new page needs its value at the same position.
    m_pages->addWidget(loading);
    m_pages->addWidget(m_tiles);
    m_pages->addWidget(m_empty);
    m_toast = new Toast(m_model, this);
    setFocusProxy(m_tiles);

    connect(m_tiles, &ShotTileArea::tileClicked, this, [this](int index, Qt::KeyboardModifiers modifiers) {
        select(m_model.visibleShots().at(index), modifiers);
    });
    connect(m_tiles, &ShotTileArea::emptyClicked, this, [this] { m_model.setSelection({}); });
    connect(m_tiles, &ShotTileArea::tileDoubleClicked, this,
            [this](int index) { m_files.open(m_model.visibleShots().at(index).filePath); });
    connect(m_tiles, &ShotTileArea::tileMenuRequested, this, [this](int index, const QPoint &position) {
        QMenu *shown = menu(m_model.visibleShots().at(index), this);
        // popup() returns at once and the caller owns what menu() builds, so the menu has to
        // delete itself when it closes.
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->popup(position);
        emit menuShown(shown);
    });
    // The list deduces one type for all four, so a signal added here needs the same signature as
    // the others.
    for (auto changed : {&DocumentsModel::loadedChanged, &DocumentsModel::visibleShotsChanged,
                         &DocumentsModel::queryChanged, &DocumentsModel::placeChanged})
        connect(&m_model, changed, this, &ShotGrid::refresh);
    // The model may have loaded before this grid existed, so the first state is read here instead
    // of waiting for a signal.
    refresh();
}

ShotGrid::~ShotGrid()
{
    // The panel is made without the grid as parent, so it would outlive the grid. The QPointer is
    // null when the panel has already deleted itself.
    if (m_quickLook)
        m_quickLook->deleteLater();
}

ShotGrid::Showing ShotGrid::showing() const
{
    return static_cast<Showing>(m_pages->currentIndex());
}

QString ShotGrid::title() const
{
    const std::optional<FilesPlace> place = m_model.place();
    return place ? place->title() : QStringLiteral("Screenshots");
}

QString ShotGrid::line(qsizetype count, qsizetype labelled, bool organising, const QString &query)
{
    const QString counted = count == 1 ? QStringLiteral("1 screenshot")
                                       : QLocale().toString(count) + QStringLiteral(" screenshots");
    // The order of the cases matters: a search hides the label count, and the sentence about
    // filing needs both every shot labelled and organising on. With organising off, 12 of 12 gives
    // "12 screenshots, 12 labelled."
    if (!query.isEmpty())
        return counted + QStringLiteral(" match");
    if (labelled >= count && organising)
        return counted + QStringLiteral(". Each one is labelled and filed as you take it.");
    if (labelled < 1)
        return counted + QStringLiteral(", none labelled yet.");
    return counted + QStringLiteral(", ") + QLocale().toString(labelled) + QStringLiteral(" labelled.");
}

EmptyState::Content ShotGrid::emptyContent(const QString &query, const std::optional<FilesPlace> &place,
                                           const AppSettings &settings)
{
    const FilesPlace searched = place.value_or(FilesPlace::shots());
    if (!query.isEmpty()) {
        // A search over all screenshots has nowhere wider to go, so only a narrower place gets the
        // button that leads to all of them.
        if (searched == FilesPlace::shots())
            return EmptyState::searchContent(query, searched.title());
        return EmptyState::searchContent(query, searched.title(), FilesPlace::shots(),
                                         QStringLiteral("All Screenshots"));
    }
    // Each folder once, however it is written in the settings.
    QStringList folders;
    // The set finds repeats while the list keeps the order of the settings. "~/Pictures" and
    // "~/Pictures/" come to the same cleaned path, so the second is dropped.
    QSet<QString> seen;
    for (const QString &folder : settings.watchedFolders) {
        const QString full = QDir::cleanPath(AppSettings::expandingTilde(folder));
        if (!seen.contains(full)) {
            seen.insert(full);
            folders.append(HomePath::abbreviated(full));
        }
    }
    // None, one and several folders each get their own wording; three read as "A, B and C", with
    // the last one held back from the join.
    QString description;
    if (folders.isEmpty())
        description = QStringLiteral("Tallowin looks in no folder for screenshots. Add one in Settings, under Capture.");
    else if (folders.size() == 1)
        description = QStringLiteral("Tallowin looks for new screenshots in ") + folders.front()
            + QStringLiteral(". Screenshots saved there will appear here.");
    else
        description = QStringLiteral("Tallowin looks for new screenshots in ")
            + folders.mid(0, folders.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
            + folders.back() + QStringLiteral(". Screenshots saved there will appear here.");
    return {QStringLiteral("camera.viewfinder"), QStringLiteral("No Screenshots"), description, std::nullopt,
            std::nullopt};
}

void ShotGrid::refresh()
{
    const QList<ListedRecord> &shots = m_model.visibleShots();
    const qsizetype labelled = std::count_if(shots.begin(), shots.end(), [](const ListedRecord &shot) {
        return shot.category != Screenshot::Category::unknown;
    });
    m_tiles->setHeader(title(), line(shots.size(), labelled, AppSettings::shared().organizeEnabled, m_model.query()));
    // Read before the page changes below: focus moves only on a change to the grid, not on each
    // refresh while it already shows.
    const Showing before = showing();
    Showing now = Showing::grid;
    if (!m_model.loaded()) {
        now = Showing::loading;
    } else if (shots.isEmpty()) {
        now = Showing::empty;
        m_empty->setContent(emptyContent(m_model.query(), m_model.place(), AppSettings::shared()));
    }
    m_pages->setCurrentIndex(int(now));
    // The tiles take the keyboard when they come back, but never from the search field or
    // another control the person is typing in: a search's results arrive while they type.
    const QWidget *focused = QApplication::focusWidget();
    const bool focusHere = !focused || focused == this || isAncestorOf(focused);
    if (now == Showing::grid && before != Showing::grid && isVisible() && focusHere)
        m_tiles->setFocus();
    // Bringing a page forward can put it over the toast, which shares the same parent, so the
    // toast goes back on top last.
    m_toast->raise();
}

void ShotGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // refresh() leaves focus alone while the grid is hidden, so a grid filled before it was shown
    // takes the keyboard here.
    if (showing() == Showing::grid)
        m_tiles->setFocus();
}

void ShotGrid::select(const ListedRecord &shot, Qt::KeyboardModifiers modifiers)
{
    m_tiles->setFocus();
    // The identifier is copied out before the selection changes, so nothing below depends on shot
    // still being in the model's list.
    const QString identifier = StoredForms::uuidText(shot.uuid);
    if (!(modifiers & Qt::ControlModifier)) {
        m_model.setSelection({identifier});
        return;
    }
    QSet<QString> selection = m_model.selection();
    // remove() returns false when the identifier was not in the set; that is the case where the
    // click adds it.
    if (!selection.remove(identifier))
        selection.insert(identifier);
    m_model.setSelection(selection);
}

QList<FileListMenu::Entry> ShotGrid::menuEntries(const ListedRecord &shot, const QSet<QString> &selection)
{
    const QString identifier = StoredForms::uuidText(shot.uuid);
    // With three selected, a right-click on one of them trashes all three; a right-click on a
    // fourth trashes only that one and leaves the selection as it is.
    const QSet<QString> targets = selection.contains(identifier) ? selection : QSet<QString>{identifier};
    // The entries run later, when the list may have changed, so they capture copies of the path,
    // uuid and text and never shot itself.
    const QString path = shot.filePath;
    QList<FileListMenu::Entry> entries{
        {QStringLiteral("Open"), [this, path] { m_files.open(path); }, {}},
        {QStringLiteral("Preview"), [this, path] { showQuickLook(path); }, {}},
        {QStringLiteral("Show in File Manager"), [this, path] { m_files.reveal({path}); }, {}},
        {},
        {QStringLiteral("Copy Image"), [path] { copyImage(path); }, {}},
    };
    // The grid holds its screenshots without their text: the record as stored has it. Text
    // of only spaces is still text the person may want.
    std::optional<QString> text = shot.ocrText;
    // Only a missing text is looked up. One that is present but empty counts as known and gives no
    // "Copy Text" entry.
    if (!text) {
        if (const std::optional<Screenshot> whole = m_model.wholeShot(identifier))
            text = whole->ocrText;
    }
    if (text && !text->isEmpty())
        entries.append({QStringLiteral("Copy Text"), [text = *text] { QGuiApplication::clipboard()->setText(text); }, {}});
    FileListMenu::Entry labels{QStringLiteral("Label As"), {}, {}};
    for (const Screenshot::Category label : labelOrder())
        labels.submenu.append({shortName(label), [this, uuid = shot.uuid, label] { m_model.label(uuid, label); }, {}});
    entries.append(labels);
    entries.append(FileListMenu::Entry{});
    const QString trash = targets.size() == 1 ? QStringLiteral("Move to Trash")
                                              : QStringLiteral("Move %1 to Trash").arg(targets.size());
    entries.append({trash, [this, targets] { m_model.trash(targets); }, {}});
    return entries;
}

QMenu *ShotGrid::menu(const ListedRecord &shot, QWidget *parent)
{
    return FileList::buildMenu(menuEntries(shot, m_model.selection()), parent, FileList::Surface::grid);
}

std::optional<ListedRecord> ShotGrid::firstSelected() const
{
    // The set has no order of its own: take the one that comes first in the grid, else any
    // that is loaded (a search may hide it).
    std::optional<ListedRecord> first;
    // Keeps the lowest index seen so far, -1 meaning none yet: positions 7 and 2 give 2 whichever
    // the set yields first.
    int firstIndex = -1;
    for (const QString &identifier : m_model.selection()) {
        const int index = m_tiles->indexOf(identifier);
        if (index >= 0 && (firstIndex < 0 || index < firstIndex)) {
            firstIndex = index;
            first = m_model.visibleShots().at(index);
        }
    }
    if (first)
        return first;
    QStringList identifiers = m_model.selection().values();
    // Sorting makes the fallback give the same screenshot each time, since a QSet's order can
    // vary.
    identifiers.sort();
    for (const QString &identifier : identifiers) {
        if (const std::optional<ListedRecord> shot = m_model.shot(identifier))
            return shot;
    }
    return std::nullopt;
}

bool ShotGrid::toggleQuickLook()
{
    // Looked up before the panel is checked, so with no loaded screenshot selected the key is
    // passed on even while a panel is open.
    const std::optional<ListedRecord> shot = firstSelected();
    if (!shot)
        return false;
    if (m_quickLook && m_quickLook->isVisible()) {
        // It goes later; the next Space must already find it closed.
        m_quickLook->close();
        m_quickLook.clear();
    } else {
        showQuickLook(shot->filePath);
    }
    return true;
}

void ShotGrid::showQuickLook(const QString &path)
{
    // Only one panel is tracked at a time: the old one closes and deletes itself, then the pointer
    // moves to the new one.
    if (m_quickLook)
        m_quickLook->close();
    m_quickLook = new PreviewPanel(path, m_files);
    m_quickLook->setAttribute(Qt::WA_DeleteOnClose);
    m_quickLook->show();
}

bool ShotGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Without a loaded screenshot selected, Space is not the grid's: the scroll area ignores
    // it and it goes on to the window.
    if (watched == m_tiles && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // toggleQuickLook() comes last in the condition because it acts as well as answers; it
        // must run only for a plain Space, and only its true result consumes the key.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && toggleQuickLook())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
