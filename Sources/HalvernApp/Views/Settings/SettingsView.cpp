/*
 * Puts a sidebar of pages beside the one page that is shown. A click in the sidebar reaches
 * followSidebarSelection(), a notification reaches handlePageRequest(), and both lead to
 * showPage(), which builds the new page, swaps it for the old one and marks its row. m_page is the
 * reference that the sidebar's selection is brought into line with. A page is built when shown and
 * deleted when left, so what only its widgets hold does not survive a switch.
 */
#include "HalvernApp/Views/Settings/SettingsView.h"

#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/Settings/CaptureSettingsPage.h"
#include "HalvernApp/Views/Settings/DocumentsSettingsView.h"
#include "HalvernApp/Views/Settings/GeneralSettingsPage.h"
#include "HalvernApp/Views/Settings/LibrarySettingsPage.h"
#include "HalvernApp/Views/Settings/SettingsIcon.h"
#include "HalvernApp/Views/Settings/SettingsPageForm.h"
#include "HalvernApp/Views/Settings/SettingsSidebarDelegate.h"
#include "HalvernApp/Views/Settings/SortingSettingsPage.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"
#include "HalvernApp/Views/PrimaryMenuButton.h"

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The places list, its first row clear of the window's top edge.
class SidebarList : public QListWidget
{
public:
    // setViewportMargins() is protected in QAbstractScrollArea, hence the subclass.
    SidebarList() { setViewportMargins(0, 8, 0, 0); }
};


// Holds the SettingsPage as an int; the section header has no such data, which tells it from a
// page.
constexpr int pageRole = Qt::UserRole + 1;

// The sidebar's order: a section without header, then "Screenshots".
constexpr SettingsPage firstSection[] = {SettingsPage::general, SettingsPage::files};
constexpr SettingsPage screenshotsSection[] = {SettingsPage::capture, SettingsPage::sorting, SettingsPage::library};

// A page still to come: its header and a line saying so.
QWidget *placeholderPage(SettingsPage page)
{
    auto *form = new SettingsPageForm(page);
    form->addSection()->addRow(new ToneLabel(QStringLiteral("These settings are not available in this version yet."),
                                             ToneLabel::Tone::secondary));
    return form;
}

QListWidgetItem *pageItem(SettingsPage page, qreal devicePixelRatio)
{
    auto *item = new QListWidgetItem(QIcon(SettingsIcon::pixmap(symbol(page), standardColor(tint(page)), 22,
                                                                devicePixelRatio)),
                                     title(page));
    item->setData(pageRole, static_cast<int>(page));
    item->setSizeHint(QSize(0, 32));
    return item;
}

}

SettingsView::SettingsView(SettingsPage page, QWidget *parent)
    : SettingsView(page, SettingsStore::shared(), nullptr, parent)
{
}

SettingsView::SettingsView(SettingsPage page, SettingsStore &store, PageFactory factory, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_store(store)
    , m_factory(std::move(factory))
{
    // A factory passed in must return a new widget on each call, since showPage() deletes the one
    // it replaces.
    if (!m_factory)
        m_factory = [this](SettingsPage shown) { return makePage(shown, m_store); };
    setMinimumSize(680, 500);
    resize(720, 580);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    layout->addWidget(m_splitter);

    m_sidebar = new SidebarList;
    m_sidebar->setMinimumWidth(200);
    m_sidebar->setMaximumWidth(240);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(22, 22));
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setItemDelegate(new SettingsSidebarDelegate(m_sidebar));
    m_sidebar->setMouseTracking(true);
    m_sidebar->setFocusPolicy(Qt::NoFocus);
    colourSidebar();
    const qreal ratio = devicePixelRatioF();
    for (SettingsPage entry : firstSection)
        m_sidebar->addItem(pageItem(entry, ratio));
    auto *header = new QListWidgetItem(QStringLiteral("Screenshots"));
    // Without flags the header cannot be selected, and the delegate knows it as a header by the
    // same sign.
    header->setFlags(Qt::NoItemFlags);
    header->setSizeHint(QSize(0, 30));
    m_sidebar->addItem(header);
    for (SettingsPage entry : screenshotsSection)
        m_sidebar->addItem(pageItem(entry, ratio));
    m_splitter->addWidget(m_sidebar);

    m_detail = new QWidget;
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(m_detail);
    // Extra width goes to the page. The sizes add up to the starting width, 215 + 505 = 720, and
    // 215 lies within the sidebar's limits of 200 and 240.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({215, 505});

    // Over the page's top right corner, which the centred page header leaves free.
    m_menuButton = new PrimaryMenuButton(this);

    m_pageView = m_factory(m_page);
    m_detailLayout->addWidget(m_pageView);
    setWindowTitle(windowTitleText(m_page));
    selectRowOf(m_page);
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, &SettingsView::followSidebarSelection);

    NotificationCenter::shared().observe(Notifications::showSettingsPage, this,
                                         [this](const QVariant &object) { handlePageRequest(object); });
}

QWidget *SettingsView::makePage(SettingsPage page, SettingsStore &store)
{
    switch (page) {
    case SettingsPage::general: return new GeneralSettingsPage(store);
    case SettingsPage::capture: return new CaptureSettingsPage(store);
    case SettingsPage::sorting: return new SortingSettingsPage(store);
    case SettingsPage::files: return new DocumentsSettingsView(store);
    case SettingsPage::library: return new LibrarySettingsPage;
    }
    // Reached only by a value without a case. The switch has no default, so a compiler can warn
    // when a new page is left out.
    return placeholderPage(page);
}

QString SettingsView::windowTitleText(SettingsPage page)
{
    return title(page) + QStringLiteral(" \u2014 Tallowin Settings");
}

void SettingsView::showPage(SettingsPage page)
{
    // Keeps a request for the present page from rebuilding it and losing what its widgets hold.
    if (page == m_page)
        return;
    m_page = page;
    QWidget *next = m_factory(page);
    m_detailLayout->replaceWidget(m_pageView, next);
    // The old page is out of the layout but still a child of m_detail, so it is hidden at once.
    // deleteLater() waits for the event loop, as one of the page's own signals may still be
    // running.
    m_pageView->hide();
    m_pageView->deleteLater();
    m_pageView = next;
    next->show();
    setWindowTitle(windowTitleText(page));
    selectRowOf(page);
    emit pageChanged(page);
}

void SettingsView::handlePageRequest(const QVariant &object)
{
    // toString() would also turn a number into text, so the type is checked first. A string such
    // as "library" is then looked up, and a name without a page changes nothing.
    if (object.metaType() != QMetaType::fromType<QString>())
        return;
    if (const std::optional<SettingsPage> page = fromRaw<SettingsPage>(object.toString()))
        showPage(*page);
}

// Keeps the button 8 px from the top and right edges: in a window 720 wide, a button 30 wide
// starts at 682. The constructor's resize() does not call this at once, because Qt holds the event
// back until a hidden widget is shown, and by then the button exists.
void SettingsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_menuButton->move(width() - m_menuButton->width() - 8, 8);
    m_menuButton->raise();
}

void SettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only the sidebar's palette is set in answer, not this widget's, so the change does not come
    // back here.
    if (event->type() == QEvent::PaletteChange)
        colourSidebar();
}

// The sidebar sits on a shade a little apart from the page.
void SettingsView::colourSidebar()
{
    const QPalette application = QApplication::palette();
    QPalette colours = m_sidebar->palette();
    const QColor window = application.color(QPalette::Window);
    const bool dark = AppPalette::appearanceOf(application) == AppPalette::Appearance::dark;
    // Base is the role a list fills its background with. lighter(118) multiplies the colour's
    // brightness by 1.18 and darker(104) divides it by 1.04, so 240 becomes about 231.
    colours.setColor(QPalette::Base, dark ? window.lighter(118) : window.darker(104));
    m_sidebar->setPalette(colours);
}

void SettingsView::selectRowOf(SettingsPage page)
{
    for (int row = 0; row < m_sidebar->count(); ++row) {
        QListWidgetItem *item = m_sidebar->item(row);
        // The header's missing data would read as 0, which is the value of SettingsPage::general,
        // so validity is checked before the number.
        if (item->data(pageRole).isValid() && item->data(pageRole).toInt() == static_cast<int>(page)) {
            // A Ctrl-click can leave the row current but no longer selected, so both states are
            // checked.
            if (!item->isSelected() || m_sidebar->currentItem() != item) {
                // Blocked so that itemSelectionChanged does not lead back into
                // followSidebarSelection().
                const QSignalBlocker blocker(m_sidebar);
                m_sidebar->setCurrentItem(item);
                item->setSelected(true);
            }
            m_sidebar->viewport()->update();
            return;
        }
    }
}

void SettingsView::followSidebarSelection()
{
    const QList<QListWidgetItem *> selected = m_sidebar->selectedItems();
    if (selected.isEmpty() || !selected.constFirst()->data(pageRole).isValid()) {
        // One row is always selected: a click that would leave none keeps the page's row.
        selectRowOf(m_page);
        return;
    }
    showPage(static_cast<SettingsPage>(selected.constFirst()->data(pageRole).toInt()));
}
