/*
 * Builds the tray panel from top to bottom once, then keeps it in step with the model it owns.
 * Clicks and the switch call the model; its changed signal runs refresh(), which shows or hides
 * whole sections, updates the card and fits the height. Becoming visible asks the model to load.
 * The recent rows are the only ones made after construction: showRecent() replaces them when what
 * they would say differs.
 */
#include "HalvernApp/Views/MenuBar/MenuBarView.h"

#include "HalvernApp/Views/MenuBar/FilesCard.h"
#include "HalvernApp/Views/MenuBar/Hairline.h"
#include "HalvernApp/Presentation/MenuBarTime.h"
#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/MenuBar/PanelSwitchRow.h"
#include "HalvernApp/Views/MenuRow.h"
#include "HalvernApp/Views/RecentScreenshotRow.h"
#include "HalvernApp/Views/MenuBar/WordmarkView.h"
#include "HalvernApp/Style/TextTone.h"

#include <QHBoxLayout>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// The shortcut hints: the application's own keys in the desktop's notation, shown only
// where the open panel has the keyboard. On X11 a popup grabs it, so the keys act there (and
// in every app window); a Wayland compositor gives a parentless popup no keyboard, so there a
// hint would name a key that does nothing.
std::optional<QString> hint(const QKeySequence &keys)
{
    if (QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")))
        return std::nullopt;
    // MenuBarManager reads this text back as NativeText to make the row's key work, so the format
    // must stay the same on both sides. A row without a hint gets no key there.
    return keys.toString(QKeySequence::NativeText);
}

QLabel *secondaryLabel(const QString &text, QFont font)
{
    auto *label = new QLabel(text);
    label->setFont(font);
    // Keeps a text that happens to look like markup from being rendered as such.
    label->setTextFormat(Qt::PlainText);
    TextTone::follow(label, TextTone::Tone::secondary);
    return label;
}

// A box of rows with the given insets and 1 between the rows.
QVBoxLayout *rowGroup(QVBoxLayout *panel, int left, int top, int right, int bottom)
{
    auto *group = new QVBoxLayout;
    group->setContentsMargins(left, top, right, bottom);
    group->setSpacing(1);
    // The panel's layout must already be set on its widget, so that rows added to the group get
    // that widget as their parent.
    panel->addLayout(group);
    return group;
}

}

// services is moved into the model, so the rest of the constructor reads from m_model. An empty
// clock falls back to the current UTC time.
MenuBarView::MenuBarView(MenuBarPanelModel::Services services, Clock now, QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(services))
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    setFixedWidth(panelWidth);
    setAutoFillBackground(false);
    auto *panel = new QVBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 14, 6);
    header->addWidget(new WordmarkView(14), 0, Qt::AlignBottom);
    header->addStretch(1);
    panel->addLayout(header);

    m_summary = secondaryLabel(m_model.summaryText(), AppFonts::system(11));
    m_summary->setContentsMargins(14, 0, 14, 8);
    panel->addWidget(m_summary);
    panel->addWidget(new Hairline);

    // Label, bar and the hairline under them share one widget, so hiding it leaves no stray
    // separator behind.
    m_update = new QWidget;
    auto *updateRow = new QVBoxLayout(m_update);
    updateRow->setContentsMargins(0, 0, 0, 0);
    updateRow->setSpacing(0);
    auto *update = new QVBoxLayout;
    update->setContentsMargins(14, 8, 14, 8);
    update->setSpacing(4);
    update->addWidget(secondaryLabel(MenuBarPanelModel::libraryUpdateText(), AppFonts::system(11)));
    m_updateBar = new QProgressBar;
    // Matches the percentage that refresh() sets.
    m_updateBar->setRange(0, 100);
    m_updateBar->setTextVisible(false);
    m_updateBar->setFixedHeight(4);
    // The bar shows no text, so its purpose is named here for screen readers.
    m_updateBar->setAccessibleName(MenuBarPanelModel::libraryUpdateText());
    update->addWidget(m_updateBar);
    updateRow->addLayout(update);
    updateRow->addWidget(new Hairline);
    panel->addWidget(m_update);

    m_card = new FilesCard(m_model);
    panel->addWidget(m_card);
    // Lies outside the card, so refresh() has to show and hide it together with the card.
    m_cardHairline = new Hairline;
    panel->addWidget(m_cardHairline);

    QVBoxLayout *commands = rowGroup(panel, 6, 6, 6, 6);
    const struct
    {
        const char *icon;
        QString title;
        std::optional<QString> shortcut;
        MenuBarPanelModel::Window window;
    } commandRows[] = {
        {"doc.on.doc", tr("Files"), hint(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)),
         MenuBarPanelModel::Window::files},
        {"photo.on.rectangle.angled", tr("Screenshots"), hint(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)),
         MenuBarPanelModel::Window::screenshots},
        {"camera.viewfinder", tr("Take a Screenshot"), std::nullopt, MenuBarPanelModel::Window::capture},
    };
    for (const auto &command : commandRows) {
        auto *row = new MenuRow(QString::fromLatin1(command.icon), command.title, command.shortcut);
        // Copied for the lambda: commandRows is gone once the constructor returns, and a reference
        // into it would dangle by the time of a click.
        const MenuBarPanelModel::Window window = command.window;
        connect(row, &QAbstractButton::clicked, this, [this, window] { m_model.open(window); });
        commands->addWidget(row);
        m_commands.append(row);
    }
    m_switch = new PanelSwitchRow(QStringLiteral("wand.and.stars"), tr("File New Downloads"), tr("File new downloads"));
    connect(m_switch, &PanelSwitchRow::toggled, this, [this](bool on) { m_model.setAutoFileNewDocuments(on); });
    commands->addWidget(m_switch);

    // Holds its own hairline and caption, so the whole section goes when there are no recent
    // screenshots.
    m_recentSection = new QWidget;
    auto *recent = new QVBoxLayout(m_recentSection);
    recent->setContentsMargins(0, 0, 0, 0);
    recent->setSpacing(0);
    recent->addWidget(new Hairline);
    QLabel *caption = secondaryLabel(tr("Recent"), AppFonts::system(11, QFont::Medium));
    caption->setContentsMargins(14, 8, 14, 2);
    recent->addWidget(caption);
    m_recentColumn = new QVBoxLayout;
    m_recentColumn->setContentsMargins(6, 0, 6, 6);
    m_recentColumn->setSpacing(1);
    recent->addLayout(m_recentColumn);
    panel->addWidget(m_recentSection);

    panel->addWidget(new Hairline);
    auto *settings = new MenuRow(QStringLiteral("gearshape"), tr("Settings\u2026"),
                                 hint(QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    connect(settings, &QAbstractButton::clicked, this,
            [this] { m_model.open(MenuBarPanelModel::Window::settings); });
    // No margin below this group and none above the next, so Settings and Quit sit directly under
    // each other, with 10 left beneath Quit.
    rowGroup(panel, 6, 6, 6, 0)->addWidget(settings);
    auto *quit = new MenuRow(QStringLiteral("power"), tr("Quit Tallowin"), hint(QKeySequence(Qt::CTRL | Qt::Key_Q)));
    connect(quit, &QAbstractButton::clicked, this, [this] { m_model.quit(); });
    rowGroup(panel, 6, 0, 6, 10)->addWidget(quit);
    m_commands << settings << quit;

    // Connected and run only now, as refresh() touches the card, the update bar, the switch and
    // the recent column, all of which must exist.
    connect(&m_model, &MenuBarPanelModel::changed, this, &MenuBarView::refresh);
    refresh();
}

bool MenuBarView::showsCard() const
{
    // True as soon as refresh() has set it, even if the panel itself is not on screen.
    return !m_card->isHidden();
}

bool MenuBarView::showsRecent() const
{
    return !m_recentSection->isHidden();
}

void MenuBarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asked on each show, so a reopened panel does not rest on what it loaded before; what arrives
    // is displayed through refresh().
    m_model.loadData();
}

void MenuBarView::refresh()
{
    const bool card = m_model.showsCard();
    m_card->setVisible(card);
    m_cardHairline->setVisible(card);
    // Runs for a hidden card as well, so its count and symbol are current when it appears again.
    m_card->refresh();
    const auto update = m_model.libraryUpdate();
    // Without an update the bar keeps its last value, unseen, and gets a new one before it is next
    // painted.
    m_update->setVisible(update.has_value());
    if (update)
        m_updateBar->setValue(MenuBarPanelModel::libraryUpdatePercent(*update));
    m_switch->setOn(m_model.autoFileNewDocuments());
    m_summary->setText(m_model.summaryText());
    showRecent();
    // Its natural height; a popover shows what fits of it and scrolls the rest.
    resize(panelWidth, sizeHint().height());
}

void MenuBarView::showRecent()
{
    // mid() returns a shorter list whole, so fewer records than recentShown are fine.
    const QList<Screenshot> records = m_model.recentScreenshots().mid(0, MenuBarPanelModel::recentShown);
    m_recentSection->setVisible(!records.isEmpty());

    // Rows that would read the same stay, with their thumbnails and hover.
    const QDateTime now = m_now();
    // Different sizes end the check before the loop, which keeps the index within both lists.
    bool same = records.size() == m_recentRows.size();
    for (qsizetype index = 0; same && index < records.size(); ++index) {
        const RecentScreenshotRow *row = m_recentRows[index];
        // The detail line depends on the time as well, so an unchanged screenshot can still need a
        // new row. One difference among three rows rebuilds all three.
        same = row->screenshot() == records[index] && row->detail() == detailLine(records[index], now);
    }
    if (same)
        return;

    // Deleting a row also takes it out of m_recentColumn and drops its connection; the list must
    // then be cleared, as its pointers no longer lead to anything.
    qDeleteAll(m_recentRows);
    m_recentRows.clear();
    for (const Screenshot &record : records) {
        auto *row = new RecentScreenshotRow(record, now);
        // Whichever row is clicked, the screenshots window opens; the record itself is not passed
        // on.
        connect(row, &QAbstractButton::clicked, this,
                [this] { m_model.open(MenuBarPanelModel::Window::screenshots); });
        m_recentColumn->addWidget(row);
        // Same order as the records, which the comparison by index on the next call relies on.
        m_recentRows.append(row);
    }
}
